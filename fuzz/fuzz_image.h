// Shared by the image reader fuzz targets: a fake display of either depth and a
// surface laid out as the loader lays it out, both over plain heap memory.
#pragma once

#include <cstring>
#include <vector>

#include "media/video.h"

namespace fuzzimage {

// Past this many pixels a decode only costs fuzzing time; the readers' own limit
// (16384 per side) is tested by the unit tests.
enum { FUZZ_MAX_PIXELS = 1 << 20 };

inline void UseDisplay(int bpp) {
  static VideoSurface display;
  static u8 palette[768];
  static int ready = 0;
  if (!ready) {
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    for (int i = 0; i < 256; i++) {
      palette[3 * i] = (u8)(i & 0xE0), palette[3 * i + 1] = (u8)((i << 3) & 0xE0),
      palette[3 * i + 2] = (u8)(i << 6);
    }
    palette[3 * 7] = 255, palette[3 * 7 + 1] = 0, palette[3 * 7 + 2] = 255;
    ready = 1;
  }
  display.vsWidth = 640;
  display.vsHeight = 480;
  display.vsBytesPerPixel = bpp;
  display.vsPalette = bpp == 1 ? palette : nullptr;
  videoPrimary = &display;
  videoTransparentKey = bpp == 1 ? 7 : 0xF81F;
}

struct Surface {
  VideoSurface s = {};
  std::vector<u8> mem, palette;
  std::vector<u16> pal16;
  Surface(i32 w, i32 h, u32 flags, i32 bpp) {
    s.vsWidth = w;
    s.vsHeight = h;
    s.vsFlags = flags;
    s.vsBytesPerPixel = (flags & (VIDEO_FLAG_PALETTIZED | VIDEO_FLAG_BITMASK)) ? 1 : bpp;
    s.vsPitch = (flags & VIDEO_FLAG_BITMASK) ? (w + 7) / 8
                : (flags & VIDEO_FLAG_PALETTIZED) ? w
                                                  : (w * s.vsBytesPerPixel + 7) & ~7;
    mem.assign((size_t)s.vsPitch * h, 0);
    s.vsPixels = mem.data();
    s.vsDataSize = (i32)mem.size();
    palette.assign(768, 0);
    s.vsPalette = palette.data();
    if (bpp == 2) {
      pal16.assign(256, 0);
      s.vsPalette16 = pal16.data();
    }
  }
};

}  // namespace fuzzimage
