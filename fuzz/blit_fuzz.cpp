// The run-length compressor and every blit, line and rectangle: an image made of
// the input is compressed, its stream checked against the format's rules, and
// blitted through the clipping rule at positions and clip rectangles the input
// chooses; each run-length blit must equal a plain copy of the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_fatal.h"
#include "fuzz_image.h"
#include "media/blit.h"

namespace {

struct Input {
  const uint8_t *p, *end;
  u8 Byte() { return p < end ? *p++ : 0; }
  i32 Coord() {
    u8 k = Byte();
    i32 v = (i32)(int8_t)Byte() * 2;
    if (k == 0xFF) return INT32_MAX - Byte();
    if (k == 0xFE) return INT32_MIN + Byte();
    return v;
  }
};

// Every rule of RLE8PALETTE that blits rely on.
void CheckStream(const std::vector<u8> &rle, const std::vector<u8> &px, i32 w, int t) {
  size_t i = 0, pos = 0;
  while (i < rle.size()) {
    u8 c = rle[i++];
    size_t len = c & 127;
    if (len == 0 || pos % w + len > (size_t)w) abort();
    for (size_t k = 0; k < len; k++) {
      u8 v = (c & 128) ? rle[i + k] : rle[i];
      if (px[pos + k] != v || ((c & 128) && v == t)) abort();
    }
    i += (c & 128) ? len : 1;
    pos += len;
  }
  if (pos != px.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    Input in = {data, data + size};
    int bpp = 1 + (in.Byte() & 1);
    fuzzimage::UseDisplay(bpp);
    i32 w = 1 + in.Byte() % 64, h = 1 + in.Byte() % 16;
    int t = in.Byte();
    fuzzimage::Surface img(w, h, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED, bpp);
    for (int i = 0; i < 256; i++) {
      img.palette[3 * i] = (u8)i;
      if (bpp == 2) img.pal16[i] = (u16)(0x0100 + i);
    }
    img.palette[3 * t] = 255, img.palette[3 * t + 1] = 0, img.palette[3 * t + 2] = 255;
    if (bpp == 2) img.pal16[t] = 0xF81F;
    u8 mode = in.Byte();
    for (size_t i = 0; i < img.mem.size(); i++) {
      u8 b = in.Byte();
      img.mem[i] = (mode & 1) ? (u8)(b & 3) : b;  // few values make long runs
    }
    i32 n = VideoRLECompressPrimitive(&img.s, img.mem.data(), nullptr);
    std::vector<u8> rle((size_t)n);
    if (VideoRLECompressPrimitive(&img.s, img.mem.data(), rle.data()) != n) abort();
    int key = (img.s.vsFlags & VIDEO_FLAG_CHROMAKEY) ? t : -1;
    CheckStream(rle, img.mem, w, key);

    VideoSurface rs = img.s;
    rs.vsFlags = VIDEO_FLAG_RLE | (img.s.vsFlags & VIDEO_FLAG_CHROMAKEY);
    rs.vsPixels = rle.data();
    rs.vsDataSize = n;
    // The same pixels in display format, as a chroma-key surface.
    fuzzimage::Surface plain(w, h, VIDEO_FLAG_CHROMAKEY, bpp);
    for (i32 y = 0; y < h; y++)
      for (i32 x = 0; x < w; x++) {
        u8 i = img.mem[(size_t)y * w + x];
        if (bpp == 1)
          plain.mem[(size_t)y * plain.s.vsPitch + x] = i;
        else
          memcpy(&plain.mem[(size_t)y * plain.s.vsPitch + 2 * x], &img.pal16[i], 2);
      }
    if (bpp == 1) videoTransparentKey = key >= 0 ? (u32)key : 0x100;

    fuzzimage::Surface a(80, 24, 0, bpp), b(80, 24, 0, bpp);
    for (int round = 0; round < 4 && in.p < in.end; round++) {
      i32 clip[4] = {in.Coord(), in.Coord(), in.Coord(), in.Coord()};
      VideoSetClipRect(&a.s, clip, nullptr);
      VideoSetClipRect(&b.s, clip, nullptr);
      i32 sx = in.Coord(), sy = in.Coord(), bw = in.Coord(), bh = in.Coord();
      i32 dx = in.Coord(), dy = in.Coord();
      VideoBlitClipped(&rs, sx, sy, bw, bh, &a.s, dx, dy);
      VideoBlitClipped(&plain.s, sx, sy, bw, bh, &b.s, dx, dy);
      if (a.mem != b.mem) abort();
      u32 colour = (u32)in.Byte() << 16 | (u32)in.Byte() << 8 | in.Byte();
      i32 x1 = in.Coord(), y1 = in.Coord(), x2 = in.Coord(), y2 = in.Coord();
      VideoDrawLine(&a.s, x1, y1, x2, y2, colour);
      VideoDrawRect(&b.s, x1, y1, x2, y2, colour, colour ^ 0xFFFFFF, (int8_t)in.Byte());
      VideoBlitClipped(&a.s, sx, sy, bw, bh, &b.s, dx, dy);
      memcpy(a.mem.data(), b.mem.data(), a.mem.size());
    }
    return 0;
  });
  return 0;
}
