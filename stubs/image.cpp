// Small stand-in for the image module until it lands: the 2 x 2 dither entry
// against the display palette, which the 24-bit BMP reader needs on 8-bit displays.
#include "media/image.h"

#include "media/video.h"

namespace {

// Approximates a colour on a palette display by a 2 x 2 group of palette indexes.
// ImageNearestColor has Nearest make up to four picks, each aimed to cancel the error of those
// before it, and arranges them in the group. Without a palette the group is all zeros; a first
// pick equal to the transparent key fills it and returns 1.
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
  if ((u32)c[0] == videoTransparentKey) {
    out[0] = out[1] = out[2] = out[3] = (u8)c[0];
    return 1;
  }
  for (int k = 1; k < 4; k++) {
    for (int ch = 0; ch < 3; ch++) {
      sum[ch] += pal[3 * c[k - 1] + ch];
      // With a channel of 100 and a first pick of 80, the next target is 2 * 100 - 80 = 120, which
      // brings the pair's average to 100.
      t[ch] = Clamp((k + 1) * rgb[ch] - sum[ch]);
    }
    c[k] = Nearest(pal, t, start);
  }
  if (c[2] == c[0]) {
    out[0] = (u8)c[0], out[1] = (u8)c[1], out[2] = (u8)c[3], out[3] = (u8)c[0];
  } else if (c[1] == c[0]) {
    out[0] = (u8)c[0], out[1] = (u8)c[0], out[2] = (u8)c[2], out[3] = (u8)c[0];
  } else {
    out[0] = (u8)c[0], out[1] = (u8)c[1], out[2] = (u8)c[2], out[3] = (u8)c[3];
  }
  return 0;
}
