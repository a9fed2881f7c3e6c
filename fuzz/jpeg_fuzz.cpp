// JPEG files through libjpeg and the engine's memory source, error exit and
// colour handling, on 16-bit and 8-bit (quantised) displays.
#include <cstddef>
#include <cstdint>

#include "fuzz_fatal.h"
#include "fuzz_image.h"
#include "media/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    fuzzimage::UseDisplay(size & 1 ? 1 : 2);
    i32 w, h, rw, rh;
    u32 flags;
    if (!ImageJPGQuery(data, size, "fuzz.jpg", &w, &h, &flags)) return 0;
    if ((int64_t)w * h > fuzzimage::FUZZ_MAX_PIXELS / 4) return 0;
    fuzzimage::Surface s(w, h, flags, videoPrimary->vsBytesPerPixel);
    ImageJPGRead(data, size, "fuzz.jpg", &s.s, &rw, &rh);
    return 0;
  });
  return 0;
}
