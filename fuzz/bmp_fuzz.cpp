// BMP files: header checks, 24-bit rows and the RLE8 decoder with its escapes.
#include <cstddef>
#include <cstdint>

#include "fuzz_fatal.h"
#include "fuzz_image.h"
#include "media/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    fuzzimage::UseDisplay(size & 1 ? 1 : 2);
    i32 w, h, rw, rh;
    u32 flags;
    if (!ImageBMPQuery(data, size, "fuzz.bmp", &w, &h, &flags)) return 0;
    if ((int64_t)w * h > fuzzimage::FUZZ_MAX_PIXELS) return 0;
    fuzzimage::Surface s(w, h, flags, videoPrimary->vsBytesPerPixel);
    ImageBMPRead(data, size, "fuzz.bmp", &s.s, &rw, &rh);
    return 0;
  });
  return 0;
}
