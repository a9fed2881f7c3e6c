// Stand-in for nine-patch images until their own module lands: the snap rule, the
// tiled draw and the hit test of TILE9 images.
#include "core/log.h"
#include "core/system.h"
#include "media/blit.h"
#include "media/image.h"

namespace {

// Control points that leave no middle column or row cannot tile.
void CheckControlPoints(const Image *image, bool columns, bool rows, const char *who) {
  // The tiling code divides by the middle's size, so each entry point that tiles checks the axes
  // it uses first.
  if ((columns && image->X2 - image->X1 < 1) || (rows && image->Y2 - image->Y1 < 1)) {
    Log(LOG_ERROR, "%s: Invalid control points!\n", who);
    SysExit(SYSEXIT_FATAL);
  }
}

// Rounds a wanted size down to both edges plus whole middles, with at least one middle. For
// control points 10 and 30 in a size of 40, the middle is 20: 95 gives 20 + 3 * 20 = 80, and 5
// gives 40.
i32 Snap(i32 first, i32 second, i32 size, i32 want) {
  const i32 m = second - first, edge = size - second;
  i32 k = (m + want - size) / m;
  return first + edge + (k > 1 ? k : 1) * m;
}

// Point on the drawn nine-patch -> point of the source image along one axis.
i32 MapAxis(i32 v, i32 first, i32 m, i32 count) {
  // With first 10, m 20 and count 4, the far edge starts at 90: 95 maps to 95 - 60 = 35, and 55
  // falls in a middle and maps to 10 + 45 % 20 = 15.
  if (v >= first + count * m) return v - (count - 1) * m;
  if (v >= first) return first + (v - first) % m;
  return v;
}

}  // namespace

void ImageSnapWidthTile9(Image *image, i32 w, i32 *out) {
  CheckControlPoints(image, true, false, "ImageSnapWidthTile9");
  *out = Snap(image->X1, image->X2, image->Width, w);
}

void ImageSnapHeightTile9(Image *image, i32 h, i32 *out) {
  CheckControlPoints(image, false, true, "ImageSnapHeightTile9");
  *out = Snap(image->Y1, image->Y2, image->Height, h);
}

void ImageSnapWidth(Image *image, i32 w, i32 *out) {
  if (!image) return;
  // A normal image cannot stretch, so it answers its own width. A null image or another type
  // leaves *out untouched, so the caller must set it beforehand.
  if (image->Type == IMAGE_NORMAL) *out = image->Width;
  else if (image->Type == IMAGE_TILE9) ImageSnapWidthTile9(image, w, out);
}

void ImageSnapHeight(Image *image, i32 h, i32 *out) {
  if (!image) return;
  if (image->Type == IMAGE_NORMAL) *out = image->Height;
  else if (image->Type == IMAGE_TILE9) ImageSnapHeightTile9(image, h, out);
}

void ImageDrawTile9(Image *image, VideoSurface *dst, i32 x, i32 y, i32 w, i32 h) {
  CheckControlPoints(image, true, true, "ImageDrawTile9");
  VideoSurface *src = image->Surface;
  if (!src) return;
  const i32 x1 = image->X1, y1 = image->Y1, x2 = image->X2, y2 = image->Y2;
  const i32 m = x2 - x1, n = y2 - y1, r = image->Width - x2, b = image->Height - y2;
  // Only whole middles are drawn, so the result can be smaller than w by h; sizes from the snap
  // functions are filled exactly. Unlike Snap, this allows no middle at all.
  const i32 nx = (m + w - image->Width) / m, ny = (n + h - image->Height) / n;
  const i32 right = x + x1 + nx * m;
  // One band of pieces: left edge, nx middle pieces (unless skipped), right edge.
  auto band = [&](i32 sy, i32 sh, i32 dy, bool middle) {
    VideoBlitClipped(src, 0, sy, x1, sh, dst, x, dy);
    if (middle)
      for (i32 i = 0; i < nx; i++) VideoBlitClipped(src, x1, sy, m, sh, dst, x + x1 + i * m, dy);
    VideoBlitClipped(src, x2, sy, r, sh, dst, right, dy);
  };
  band(0, y1, y, true);
  // SkipMiddle hollows only these rows; the top and bottom bands keep their middle pieces.
  for (i32 j = 0; j < ny; j++) band(y1, n, y + y1 + j * n, !image->SkipMiddle);
  band(y2, b, y + y1 + ny * n, true);
}

i32 ImageTile9IsTransparent(Image *image, const void *pixels, i32 x, i32 y, i32 w, i32 h) {
  CheckControlPoints(image, true, true, "ImageTile9IsTransparent");
  const i32 x1 = image->X1, y1 = image->Y1;
  const i32 m = image->X2 - x1, n = image->Y2 - y1;
  // The same counts as in ImageDrawTile9: change both together, or hits stop matching what is
  // drawn.
  const i32 nx = (m + w - image->Width) / m, ny = (n + h - image->Height) / n;
  const i32 drawnW = x1 + (image->Width - image->X2) + nx * m;
  const i32 drawnH = y1 + (image->Height - image->Y2) + ny * n;
  if (x < 0 || y < 0 || x >= drawnW || y >= drawnH) return 1;
  if (image->SkipMiddle && x > x1 && x < x1 + nx * m && y > y1 && y < y1 + ny * n) return 1;
  const i32 sx = MapAxis(x, x1, m, nx), sy = MapAxis(y, y1, n, ny);
  const VideoSurface *s = image->Surface;
  // Tested against the surface's own size, since that is what the pixel read goes by; a point with
  // nothing to read counts as transparent.
  if (!s || !pixels || sx < 0 || sy < 0 || sx >= s->vsWidth || sy >= s->vsHeight) return 1;
  return ImagePixelIsTransparent(s, (const u8 *)pixels, sx, sy);
}
