// Palette remapping for 8-bit displays: every image is rewritten to display
// palette indices when it loads, freshly read ones through a 2 x 2 ordered dither,
// lasting ones (cache files, run-length streams) by plain nearest colour. The
// nearest-entry search runs once per palette entry, never per pixel; pixels are
// then rewritten through a 256-entry table.
#include <cstring>

#include "core/log.h"
#include "core/system.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/video.h"

namespace {

// The display entry nearest rgb by squared distance, searched from start up to 255
// and on from 0: an entry as near as the best so far replaces it, so the last of
// equally near entries wins, and an exact match ends the search. Starting at an
// image entry's own index keeps an image whose palette is the display's as it is.
int Nearest(const u8 *pal, const int *rgb, int start) {
  int best = start, bestDist = 0x7fffffff;
  for (int k = 0; k < VIDEO_PALETTE_ENTRIES; k++) {
    const int i = (start + k) & 255;
    const u8 *e = pal + 3 * i;
    const int dr = e[0] - rgb[0], dg = e[1] - rgb[1], db = e[2] - rgb[2];
    const int dist = dr * dr + dg * dg + db * db;
    if (dist <= bestDist) {
      best = i;
      bestDist = dist;
      if (dist == 0) break;
    }
  }
  return best;
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The display palette, on an 8-bit display only.
const u8 *DisplayPalette(void) {
  return videoPrimary && videoPrimary->vsBytesPerPixel == 1 ? videoPrimary->vsPalette : nullptr;
}

bool Remappable(const VideoSurface *s) {
  return s && s->vsPalette && s->vsPixels && s->vsBytesPerPixel == 1 && DisplayPalette();
}

void SetChromakey(VideoSurface *s, bool on) {
  if (on) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
  else s->vsFlags &= ~(u32)VIDEO_FLAG_CHROMAKEY;
}

// Rewrites every pixel of raw rows through map (its 4 entries per index picked by the
// pixel's place in its 2 x 2 block when dithered); true when one became the key.
bool RemapRows(VideoSurface *s, const u8 (*map)[4], bool dithered) {
  bool key = false;
  u8 *pixels = (u8 *)s->vsPixels;
  for (i32 y = 0; y < s->vsHeight; y++) {
    u8 *row = pixels + (i64)y * s->vsPitch;
    const int band = 2 * (y & 1);
    for (i32 x = 0; x < s->vsWidth; x++) {
      row[x] = map[row[x]][dithered ? (x & 1) + band : 0];
      key |= row[x] == videoTransparentKey;
    }
  }
  return key;
}

// Rewrites the indices of a run-length stream through map over exactly width x
// height pixels; returns the pixels left over (negative when the runs overshoot).
i64 RemapRuns(VideoSurface *s, const u8 (*map)[4]) {
  u8 *p = (u8 *)s->vsPixels;
  u8 *end = p + (s->vsDataSize > 0 ? s->vsDataSize : 0);
  i64 left = (i64)s->vsWidth * s->vsHeight;
  while (left > 0 && p < end) {
    const u8 c = *p++;
    const i64 len = c & 127;
    if (c & 128) {
      for (i64 k = 0; k < len && p < end; k++, p++) *p = map[*p][0];
    } else if (p < end) {
      *p = map[*p][0];
      p++;
    }
    left -= len;
  }
  return left;
}

}  // namespace

int ImageNearestColor(const u8 *rgb, u8 *out, int start) {
  const u8 *pal = DisplayPalette();
  if (!pal) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return 0;
  }
  start &= 255;
  int c[4], target[3] = {rgb[0], rgb[1], rgb[2]}, sum[3] = {0, 0, 0};
  c[0] = Nearest(pal, target, start);
  if ((u32)c[0] == videoTransparentKey) {
    out[0] = out[1] = out[2] = out[3] = (u8)c[0];
    return 1;
  }
  // Each further entry aims at what the block still lacks: (k + 1) times the colour
  // less the entries chosen so far.
  for (int k = 1; k < 4; k++) {
    for (int ch = 0; ch < 3; ch++) {
      sum[ch] += pal[3 * c[k - 1] + ch];
      target[ch] = Clamp((k + 1) * rgb[ch] - sum[ch]);
    }
    c[k] = Nearest(pal, target, start);
  }
  // A repeated entry moves so that equal indices sit diagonally in the block.
  if (c[2] == c[0]) {
    out[0] = (u8)c[0], out[1] = (u8)c[1], out[2] = (u8)c[3], out[3] = (u8)c[0];
  } else if (c[1] == c[0]) {
    out[0] = (u8)c[0], out[1] = (u8)c[0], out[2] = (u8)c[2], out[3] = (u8)c[0];
  } else {
    out[0] = (u8)c[0], out[1] = (u8)c[1], out[2] = (u8)c[2], out[3] = (u8)c[3];
  }
  return 0;
}

void ImageRemapPalette(Image *, VideoSurface *s) {
  if (!Remappable(s) || (s->vsFlags & VIDEO_FLAG_RLE)) return;
  // The image palette is quantised to what a 5-bit channel can tell apart first.
  for (int i = 0; i < VIDEO_PALETTE_BYTES; i++) {
    const u8 v = s->vsPalette[i];
    s->vsPalette[i] = v > 127 ? (u8)(v | 7) : (u8)(v & 0xF8);
  }
  u8 dither[VIDEO_PALETTE_ENTRIES][4];
  for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++)
    ImageNearestColor(s->vsPalette + 3 * i, dither[i], i);
  SetChromakey(s, RemapRows(s, dither, true));
  memcpy(s->vsPalette, DisplayPalette(), VIDEO_PALETTE_BYTES);
}

void ImageToPrimaryIndex(Image *image, VideoSurface *s) {
  if (!Remappable(s)) return;
  const u8 *display = DisplayPalette();
  u8 map[VIDEO_PALETTE_ENTRIES][4];
  bool key = false;
  for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++) {
    const int rgb[3] = {s->vsPalette[3 * i], s->vsPalette[3 * i + 1], s->vsPalette[3 * i + 2]};
    map[i][0] = (u8)Nearest(display, rgb, i);
    key |= map[i][0] == videoTransparentKey;
  }
  if (s->vsFlags & VIDEO_FLAG_RLE) {
    // A run-length stream may hold the key wherever an entry maps to it.
    SetChromakey(s, key);
    VideoReadyRelease(s);  // the stream is rewritten in place
    const i64 left = RemapRuns(s, map);
    if (left < 0) {
      Log(LOG_ERROR,
          "ImageToPrimaryIndex: Palette remapping for %s failed - RLE data corrupt (%d leftover "
          "bytes)!\n",
          image && image->res.rName ? image->res.rName : "", (int)left);
      SysExit(SYSEXIT_FATAL);
    }
  } else {
    SetChromakey(s, RemapRows(s, map, false));
  }
  memcpy(s->vsPalette, display, VIDEO_PALETTE_BYTES);
}
