// Image property files: nine-patch points, offsets, collision masks and
// "PreservePalette", read for images of the demo game on an 8-bit display that takes
// its palette from "default_palette.pcx"; each image is then drawn at its own size and
// stretched, and its transparency asked for over and around it.
#include <cstdint>

#include "fuzz_engine.h"
#include "media/image.h"
#include "res/res.h"
#include "res/restype.h"

namespace {

std::string Palette() {
  for (const auto &f : fuzzengine::Game())
    if (f.first == "images/background.pcx") return f.second;
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started =
      (fuzzengine::ReadTree(std::string(BRUME_SOURCE_DIR) + "/demo", "", fuzzengine::Game()),
       fuzzengine::Start("imageprop_fuzz", "",
                         {{"autoexec.cfg", "set SCREEN_BYTES_PER_PIXEL 1\n"},
                          {"default_palette.pcx", Palette()}}),
       true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(
      data, size,
      {"fz.pcx.p", "fz.pcx", "fz.bmp.p", "fz.bmp", "fz_mask.pcx", "images/button_up.pcx.p",
       "default_palette.pcx", "fz.jpg", "fz.jpg.p"});
  if (files.empty()) return 0;
  fuzzengine::Run(files, [] {
    for (const char *name : {"fz.pcx", "fz.bmp", "fz.jpg", "images/button_up.pcx"}) {
      Image *image = (Image *)ResByName(name, RES_LOAD_MAY_FAIL);
      if (!image || !ResTypeIsA(image->res.rTypeID, ImageTypeID())) continue;
      const i32 w = image->Width < 40 ? image->Width : 40, h = image->Height < 40 ? image->Height : 40;
      for (i32 y = -1; y <= h; y += 3)
        for (i32 x = -1; x <= w; x += 3) ImageIsTransparentAt(image, x, y, w + 5, h + 5);
      for (i32 s : {-1, 0, 1, 3, 97})
        ResDraw(&image->res, s - 2, s, s < 0 ? -1 : s * 2, s < 0 ? -1 : s + 1);
      ResDraw(&image->res, 630, 470, 40, 40);
    }
  }, 1);
  return 0;
}
