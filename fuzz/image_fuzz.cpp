// Image cache files: the input is the only file an Image can load from, so the
// header checks, the raw and run-length readers, the 8-bit palette remap of
// run-length data, hit tests and draws all meet what the file claims.
#include <cstdint>
#include <vector>

#include "fuzz_res.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/video.h"

namespace {

VideoSurface display;
std::vector<u8> displayPixels(64 * 32 * 2), displayPalette(768);

void UseDisplay(int bpp) {
  static bool lut = (VideoCreateLUT(0xF800, 0x07E0, 0x001F), true);
  (void)lut;
  for (int i = 0; i < 256; i++)
    displayPalette[3 * i] = (u8)(i & 0xE0), displayPalette[3 * i + 1] = (u8)((i << 3) & 0xE0),
                       displayPalette[3 * i + 2] = (u8)(i << 6);
  display = {};
  display.vsWidth = 64;
  display.vsHeight = 32;
  display.vsBytesPerPixel = bpp;
  display.vsPitch = 64 * bpp;
  display.vsPixels = displayPixels.data();
  display.vsPalette = bpp == 1 ? displayPalette.data() : nullptr;
  display.vsClipX2 = 63;
  display.vsClipY2 = 31;
  videoPrimary = &display;
  videoTransparentKey = bpp == 1 ? 7 : 0xF81F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (FuzzResStart("image_fuzz"), ImageTypeID(), true);
  (void)started;
  FuzzResReset();
  const int bpp = size > 14 && data[14] == 1 ? 1 : 2;
  UseDisplay(bpp);
  FuzzResPut(bpp == 1 ? "in.im2" : "in.im1", data, size);
  unlink(bpp == 1 ? "in.im1" : "in.im2");
  FuzzFatalRun([&]() -> int {
    Image *image = (Image *)ResByName("in.pcx", RES_LOAD_MAY_FAIL);
    if (!image || !image->Surface) return 0;
    const i32 w = image->Width < 48 ? image->Width : 48, h = image->Height < 48 ? image->Height : 48;
    for (i32 y = -1; y <= h; y++)
      for (i32 x = -1; x <= w; x++) ImageIsTransparentAt(image, x, y, w, h);
    ResDraw(&image->res, -3, -2, -1, -1);
    ResDraw(&image->res, 40, 20, -1, -1);
    return 0;
  });
  return 0;
}
