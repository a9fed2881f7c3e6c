// Stand-in for the 8-bit palette remapping of images until its own module lands:
// the 2 x 2 dither entry, the dithered remap of freshly read paletted surfaces and
// the nearest-colour remap of lasting ones, all against the display palette.
#include <cstring>

#include "core/log.h"
#include "core/system.h"
#include "media/image.h"
#include "media/video.h"

namespace {

// Searched from start round to start - 1; the last of equally near entries wins and
// an exact match ends the search.
int Nearest(const u8 *pal, const int *rgb, int start) {
  int best = start, bestDist = 0x7fffffff;
  for (int k = 0; k < 256; k++) {
    int i = (start + k) & 255;
    const u8 *e = pal + 3 * i;
    int dr = e[0] - rgb[0], dg = e[1] - rgb[1], db = e[2] - rgb[2];
    int dist = dr * dr + dg * dg + db * db;
    if (dist <= bestDist) {
      best = i;
      bestDist = dist;
      if (dist == 0) break;
    }
  }
  return best;
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Null unless the display is 8-bit, which turns both remaps below into no-ops on deeper displays.
const u8 *DisplayPalette(void) {
  return videoPrimary && videoPrimary->vsBytesPerPixel == 1 ? videoPrimary->vsPalette : nullptr;
}

}  // namespace

int ImageNearestColor(const u8 *rgb, u8 *out, int start) {
  const u8 *pal = videoPrimary ? videoPrimary->vsPalette : nullptr;
  if (!pal) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return 0;
  }
  start &= 255;
  int c[4], t[3], sum[3] = {0, 0, 0};
  t[0] = rgb[0], t[1] = rgb[1], t[2] = rgb[2];
  c[0] = Nearest(pal, t, start);
  // A colour that lands on the transparent key fills the whole entry with it, so it is not
  // dithered into a mix of clear and opaque pixels.
  if ((u32)c[0] == videoTransparentKey) {
    out[0] = out[1] = out[2] = out[3] = (u8)c[0];
    return 1;
  }
  for (int k = 1; k < 4; k++) {
    for (int ch = 0; ch < 3; ch++) {
      sum[ch] += pal[3 * c[k - 1] + ch];
      // Aims at what the picks so far still lack. With only black and white in the palette and a
      // grey of 100, the targets are 100, 200, 45 and 145, and the picks 0, 255, 0 and 255.
      t[ch] = Clamp((k + 1) * rgb[ch] - sum[ch]);
    }
    c[k] = Nearest(pal, t, start);
  }
  // A third pick equal to the first goes to opposite corners: the picks above become 0, 255 over
  // 255, 0, a checkerboard instead of stripes.
  if (c[2] == c[0]) {
    out[0] = (u8)c[0], out[1] = (u8)c[1], out[2] = (u8)c[3], out[3] = (u8)c[0];
  } else if (c[1] == c[0]) {
    out[0] = (u8)c[0], out[1] = (u8)c[0], out[2] = (u8)c[2], out[3] = (u8)c[0];
  } else {
    out[0] = (u8)c[0], out[1] = (u8)c[1], out[2] = (u8)c[2], out[3] = (u8)c[3];
  }
  return 0;
}

// Rewrites the pixels in place as display indexes. The index chosen depends on a pixel's position,
// so run-length data, where one byte can stand for many pixels, is refused.
void ImageRemapPalette(Image *, VideoSurface *s) {
  const u8 *display = DisplayPalette();
  if (!s || !display || !s->vsPalette || !s->vsPixels || (s->vsFlags & VIDEO_FLAG_RLE) ||
      s->vsBytesPerPixel != 1)
    return;
  for (int i = 0; i < VIDEO_PALETTE_BYTES; i++) {
    u8 v = s->vsPalette[i];
    // Drops each channel to its top five bits, rounding the upper half up and the lower half down:
    // 130 becomes 135 and 100 becomes 96, while 0 and 255 stay.
    s->vsPalette[i] = v > 127 ? (u8)(v | 7) : (u8)(v & 0xF8);
  }
  u8 dither[VIDEO_PALETTE_ENTRIES][4];
  // The searches run once per palette entry, not per pixel. Starting at i lets an exact match at
  // the same index win at once.
  for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++) ImageNearestColor(s->vsPalette + 3 * i, dither[i], i);
  bool key = false;
  u8 *pixels = (u8 *)s->vsPixels;
  for (i32 y = 0; y < s->vsHeight; y++) {
    u8 *row = pixels + (int64_t)y * s->vsPitch;
    for (i32 x = 0; x < s->vsWidth; x++) {
      // The low bits of x and y choose the corner: pixel (5, 3) takes 1 + 2 = 3.
      row[x] = dither[row[x]][(x & 1) + 2 * (y & 1)];
      key = key || row[x] == videoTransparentKey;
    }
  }
  if (key) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
  else s->vsFlags &= ~(u32)VIDEO_FLAG_CHROMAKEY;
  // Must come last: the table is built from the surface's old colours, and only now do its pixels
  // index the display's.
  memcpy(s->vsPalette, display, VIDEO_PALETTE_BYTES);
}

// Maps each index to a single other one whatever its position, so run-length data can be changed
// in place without moving a byte.
void ImageToPrimaryIndex(Image *image, VideoSurface *s) {
  const u8 *display = DisplayPalette();
  if (!s || !display || !s->vsPalette || !s->vsPixels || s->vsBytesPerPixel != 1) return;
  u8 map[VIDEO_PALETTE_ENTRIES];
  s->vsFlags &= ~(u32)VIDEO_FLAG_CHROMAKEY;
  for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++) {
    const int rgb[3] = {s->vsPalette[3 * i], s->vsPalette[3 * i + 1], s->vsPalette[3 * i + 2]};
    map[i] = (u8)Nearest(display, rgb, i);
    // For run-length data this flag stands, set if any palette entry maps to the key, used or not;
    // the plain path below decides again from the pixels themselves.
    if (map[i] == videoTransparentKey) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
  }
  u8 *p = (u8 *)s->vsPixels;
  if (s->vsFlags & VIDEO_FLAG_RLE) {
    u8 *end = p + (s->vsDataSize > 0 ? s->vsDataSize : 0);
    int64_t left = (int64_t)s->vsWidth * s->vsHeight;
    while (left > 0 && p < end) {
      const u8 c = *p++;
      const int64_t len = c & 127;
      // The high bit marks literal pixels, the low seven bits a count: 131 is followed by three
      // indexes, 5 by one index repeated five times. Both lower left by the count.
      if (c & 128) {
        for (int64_t k = 0; k < len && p < end; k++, p++) *p = map[*p];
      } else if (p < end) {
        *p = map[*p];
        p++;
      }
      left -= len;
    }
    if (left < 0) {
      Log(LOG_ERROR,
          "ImageToPrimaryIndex: Palette remapping for %s failed - RLE data corrupt (%d leftover bytes)!\n",
          image && image->res.rName ? image->res.rName : "", (int)left);
      SysExit(SYSEXIT_FATAL);
    }
  } else {
    bool key = false;
    for (i32 y = 0; y < s->vsHeight; y++) {
      u8 *row = p + (int64_t)y * s->vsPitch;
      for (i32 x = 0; x < s->vsWidth; x++) {
        row[x] = map[row[x]];
        key = key || row[x] == videoTransparentKey;
      }
    }
    if (key) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
    else s->vsFlags &= ~(u32)VIDEO_FLAG_CHROMAKEY;
  }
  memcpy(s->vsPalette, display, VIDEO_PALETTE_BYTES);
}
