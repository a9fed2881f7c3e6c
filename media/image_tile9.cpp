// Nine-patch images: two vertical and two horizontal control lines cut an Image
// into corners, edges and a middle; drawn at a requested size, the corners come
// once and the edges and middle repeat whole as often as fit.
#include "core/log.h"
#include "core/system.h"
#include "media/blit.h"
#include "media/image.h"

namespace {

// A middle column and row of at least one pixel: tiling divides by them.
void CheckControlPoints(const Image *image, bool columns, bool rows, const char *who) {
  if ((columns && (i64)image->X2 - image->X1 < 1) || (rows && (i64)image->Y2 - image->Y1 < 1)) {
    Log(LOG_ERROR, "%s: Invalid control points!\n", who);
    SysExit(SYSEXIT_FATAL);
  }
}

// The repeat count of the middle for a requested size: (m + want - size) / m.
i64 Repeats(i64 m, i64 size, i64 want) { return (m + want - size) / m; }

// One axis of a nine-patch: edges first and last, the middle count times between.
struct Axis {
  i64 first, m, last, count;  // first edge, middle, last edge, repeats
  Axis(i32 p1, i32 p2, i32 size, i32 want)
      : first(p1), m((i64)p2 - p1), last((i64)size - p2), count(Repeats(m, size, want)) {}
  i64 Drawn() const { return first + last + count * m; }
  // Point on the drawn nine-patch -> point of the source image.
  i64 Map(i64 v) const {
    if (v >= first + count * m) return v - (count - 1) * m;
    if (v >= first) return first + (v - first) % m;
    return v;
  }
  // The middle pieces starting at origin + first + i m that can meet [lo, hi]:
  // pieces wholly outside the clip draw nothing, so a huge count costs nothing.
  void Visible(i64 origin, i64 lo, i64 hi, i64 *from, i64 *to) const {
    const i64 start = origin + first;
    i64 a = lo - start - m + 1, b = hi - start;
    *from = a <= 0 ? 0 : (a + m - 1) / m;
    *to = b < 0 ? -1 : b / m;
    if (*to > count - 1) *to = count - 1;
  }
};

i32 Snap(i32 p1, i32 p2, i32 size, i32 want) {
  const Axis a(p1, p2, size, want);
  const i64 k = a.count > 1 ? a.count : 1;
  return (i32)(a.first + a.last + k * a.m);
}

void Blit(VideoSurface *src, i64 sx, i64 sy, i64 w, i64 h, VideoSurface *dst, i64 dx, i64 dy) {
  // Positions beyond the 32-bit range lie outside every clip rectangle.
  if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return;
  VideoBlitClipped(src, (i32)sx, (i32)sy, (i32)w, (i32)h, dst, (i32)dx, (i32)dy);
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
  if (image->Type == IMAGE_NORMAL) *out = image->Width;
  else if (image->Type == IMAGE_TILE9) ImageSnapWidthTile9(image, w, out);
}

void ImageSnapHeight(Image *image, i32 h, i32 *out) {
  if (!image) return;
  if (image->Type == IMAGE_NORMAL) *out = image->Height;
  else if (image->Type == IMAGE_TILE9) ImageSnapHeightTile9(image, h, out);
}

i32 ImageTile9CheckPoints(Image *image) {
  // Points that leave no middle are the draw's own fatal stop, at first use.
  if ((i64)image->X2 - image->X1 < 1 || (i64)image->Y2 - image->Y1 < 1) return 1;
  if (image->X1 >= 0 && image->Y1 >= 0 && image->X2 <= image->Width &&
      image->Y2 <= image->Height)
    return 1;
  Log(LOG_ERROR,
      "ImageLoadedProc: %s has nine-patch points outside its %dx%d pixels (X1 %d, Y1 %d, X2 %d, "
      "Y2 %d); it is drawn as a plain image\n",
      image->res.rName ? image->res.rName : "", image->Width, image->Height, image->X1,
      image->Y1, image->X2, image->Y2);
  image->Type = IMAGE_NORMAL;
  return 0;
}

void ImageDrawTile9(Image *image, VideoSurface *dst, i32 x, i32 y, i32 w, i32 h) {
  CheckControlPoints(image, true, true, "ImageDrawTile9");
  VideoSurface *src = image->Surface;
  if (!src || !dst) return;
  const Axis ax(image->X1, image->X2, image->Width, w), ay(image->Y1, image->Y2, image->Height, h);
  i64 fromX, toX, fromY, toY;
  ax.Visible(x, dst->vsClipX1, dst->vsClipX2, &fromX, &toX);
  ay.Visible(y, dst->vsClipY1, dst->vsClipY2, &fromY, &toY);
  const i64 right = x + ax.first + ax.count * ax.m;
  // One band of pieces from source rows sy..sy+sh-1: left edge, the middle pieces
  // (unless left out), right edge.
  auto band = [&](i64 sy, i64 sh, i64 dy, bool middle) {
    Blit(src, 0, sy, ax.first, sh, dst, x, dy);
    if (middle)
      for (i64 i = fromX; i <= toX; i++)
        Blit(src, ax.first, sy, ax.m, sh, dst, x + ax.first + i * ax.m, dy);
    Blit(src, image->X2, sy, ax.last, sh, dst, right, dy);
  };
  band(0, ay.first, y, true);
  for (i64 j = fromY; j <= toY; j++)
    band(ay.first, ay.m, y + ay.first + j * ay.m, !image->SkipMiddle);
  band(image->Y2, ay.last, y + ay.first + ay.count * ay.m, true);
}

i32 ImageTile9IsTransparent(Image *image, const void *pixels, i32 x, i32 y, i32 w, i32 h) {
  CheckControlPoints(image, true, true, "ImageTile9IsTransparent");
  const Axis ax(image->X1, image->X2, image->Width, w), ay(image->Y1, image->Y2, image->Height, h);
  if (x < 0 || y < 0 || x >= ax.Drawn() || y >= ay.Drawn()) return 1;
  if (image->SkipMiddle && x > ax.first && x < ax.first + ax.count * ax.m && y > ay.first &&
      y < ay.first + ay.count * ay.m)
    return 1;
  const i64 sx = ax.Map(x), sy = ay.Map(y);
  const VideoSurface *s = image->Surface;
  if (!s || !pixels || sx < 0 || sy < 0 || sx >= s->vsWidth || sy >= s->vsHeight) return 1;
  return ImagePixelIsTransparent(s, (const u8 *)pixels, (i32)sx, (i32)sy);
}
