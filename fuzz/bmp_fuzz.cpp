// BMP files: header checks, 24-bit rows and the RLE8 decoder with its escapes.
#include <cstddef>
#include <cstdint>

#include "fuzz_fatal.h"
#include "fuzz_image.h"
#include "media/bmp.h"

namespace {

u32 Le32(const uint8_t *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

// A delta escape is a fatal stop by design; it returns to the target past the
// surface's destructor, so every such file would leak a surface. Walk the pairs the
// way the decoder consumes them and leave such files out.
bool DecoderMeetsDelta(const uint8_t *data, size_t size, i32 w, i32 h) {
  u32 colours = Le32(data + 46);
  int64_t entries = colours == 0 ? 256 : colours;
  int64_t start = 54 + 4 * entries;
  if (start > (int64_t)size) return false;
  const uint8_t *p = data + start, *end = data + size;
  int64_t x = 0, row = h - 1;
  auto step = [&]() {
    if (++x == w) x = 0, row--;
  };
  while (row >= 0 && end - p >= 2) {
    uint8_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (int k = 0; k < count && row >= 0; k++) step();
    } else if (value == 2) {
      return true;
    } else if (value >= 3) {
      for (int k = 0; k < value && row >= 0 && p < end; k++, p++) step();
      if ((value & 1) && p < end) p++;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = FuzzFatalInstall();
  (void)installed;
  if (FUZZ_FATAL_STOPPED()) return 0;
  fuzzimage::UseDisplay(size & 1 ? 1 : 2);
  i32 w, h, rw, rh;
  u32 flags;
  if (!ImageBMPQuery(data, size, "fuzz.bmp", &w, &h, &flags)) return 0;
  if ((int64_t)w * h > fuzzimage::FUZZ_MAX_PIXELS) return 0;
  if ((flags & VIDEO_FLAG_PALETTIZED) && DecoderMeetsDelta(data, size, w, h)) return 0;
  fuzzimage::Surface s(w, h, flags, videoPrimary->vsBytesPerPixel);
  ImageBMPRead(data, size, "fuzz.bmp", &s.s, &rw, &rh);
  return 0;
}
