// PCX files: header checks, the run decoder and bit-plane packing, into paletted
// surfaces and into collision masks of a size the file does not choose.
#include <cstddef>
#include <cstdint>

#include "fuzz_fatal.h"
#include "fuzz_image.h"
#include "media/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    fuzzimage::UseDisplay(size & 1 ? 1 : 2);
    i32 w, h, rw, rh;
    u32 flags;
    if (ImagePCXQuery(data, size, "fuzz.pcx", &w, &h, &flags) && (int64_t)w * h <= fuzzimage::FUZZ_MAX_PIXELS) {
      fuzzimage::Surface s(w, h, flags, videoPrimary->vsBytesPerPixel);
      ImagePCXRead(data, size, "fuzz.pcx", &s.s, &rw, &rh);
    }
    // A mask surface made from another image's size.
    fuzzimage::Surface mask(1 + (int)(size % 37), 1 + (int)(size % 11), VIDEO_FLAG_BITMASK, 1);
    ImagePCXRead(data, size, "fuzz.pcx", &mask.s, &rw, &rh);
    return 0;
  });
  return 0;
}
