// Shared by the image reader tests: a private working directory (so the log files
// are the test's own), third-party tools run on files made by the test, PNM parsing
// surfaces over test-owned memory, and 8-bit PCX files made to order.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "media/video.h"
#include "res/respool.h"

namespace imagetest {

inline int HaveTool(const char *name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string &path, const std::string &data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

inline int Shell(const std::string &cmd) { return system((cmd + " 2>/dev/null").c_str()); }

// A decoded P5/P6 (maxval 255) image, always as RGB.
struct Rgb {
  int w = 0, h = 0;
  std::vector<u8> px;  // w * h * 3
  u32 At(int x, int y) const {
    const u8 *p = &px[((size_t)y * w + x) * 3];
    return (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
  }
};

inline Rgb ParsePnm(const std::string &data) {
  Rgb img;
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  in.get();
  if ((magic != "P5" && magic != "P6") || maxval != 255) return Rgb();
  int ch = magic == "P6" ? 3 : 1;
  std::vector<u8> raw((size_t)img.w * img.h * ch);
  in.read((char *)raw.data(), (std::streamsize)raw.size());
  img.px.resize((size_t)img.w * img.h * 3);
  for (size_t i = 0; i < (size_t)img.w * img.h; i++)
    for (int c = 0; c < 3; c++) img.px[i * 3 + c] = raw[i * ch + (ch == 3 ? c : 0)];
  return img;
}

inline std::string MakePpm(int w, int h, u32 (*color)(int x, int y)) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      u32 c = color(x, y);
      s += (char)(c >> 16);
      s += (char)(c >> 8);
      s += (char)c;
    }
  return s;
}

// Runs each test in a fresh directory of its own.
class ImageTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // Decoded pixels come from the resource pool; started before the move so its
    // log lines stay out of the test's own logs.
    ResInit(RES_POOL_MAIN_SIZE);
    char tmpl[] = "/tmp/brume_image_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
  }
  void TearDown() override {
    ResUnInit();
    if (chdir("/") == 0) Shell("rm -rf '" + dir + "'");
  }
  std::string Path(const std::string &name) const { return dir + "/" + name; }
  std::string Log(const char *file) const { return ReadFile(Path(file)); }
};

// A surface over test-owned memory, laid out as VideoCreate lays it out.
struct OwnedSurface {
  VideoSurface s = {};
  std::vector<u8> mem;
  std::vector<u16> pal16;
  OwnedSurface(i32 w, i32 h, u32 flags, i32 bpp, bool withPal16 = false) {
    s.vsName = "test";
    s.vsWidth = w;
    s.vsHeight = h;
    s.vsFlags = flags;
    s.vsBytesPerPixel = (flags & (VIDEO_FLAG_PALETTIZED | VIDEO_FLAG_BITMASK)) ? 1 : bpp;
    s.vsPitch = (flags & VIDEO_FLAG_BITMASK) ? (w + 7) / 8 : w * s.vsBytesPerPixel;
    mem.assign((size_t)s.vsPitch * h, 0xCD);
    s.vsPixels = mem.data();
    s.vsDataSize = (i32)mem.size();
    s.vsClipX2 = w - 1;
    s.vsClipY2 = h - 1;
    if (withPal16) {
      pal16.assign(256, 0);
      s.vsPalette16 = pal16.data();
    }
  }
  u8 Px8(int x, int y) const { return mem[(size_t)y * s.vsPitch + x]; }
  u16 Px16(int x, int y) const {
    u16 v;
    memcpy(&v, &mem[(size_t)y * s.vsPitch + 2 * x], 2);
    return v;
  }
  u32 PaletteRgb(int i) const {
    const u8 *e = s.vsPalette + 3 * i;
    return (u32)e[0] << 16 | (u32)e[1] << 8 | e[2];
  }
};

// A display of the given depth that readers consult (palette for 8 bits).
struct FakeDisplay {
  VideoSurface s = {};
  std::vector<u8> palette;
  explicit FakeDisplay(i32 bpp, const std::vector<u8> &pal = {}) {
    s.vsWidth = 640;
    s.vsHeight = 480;
    s.vsBytesPerPixel = bpp;
    palette = pal;
    if (!palette.empty()) s.vsPalette = palette.data();
    videoPrimary = &s;
  }
  ~FakeDisplay() { videoPrimary = nullptr; }
};

typedef int (*ImageQueryFn)(const u8 *, size_t, const char *, i32 *, i32 *, u32 *);
typedef int (*ImageReadFn)(const u8 *, size_t, const char *, VideoSurface *, i32 *, i32 *);

// The loader's order: query, a surface laid out from its answer (display-format
// rows padded to 8 bytes as lasting surfaces are), then the reader. NULL when
// either refuses.
inline std::unique_ptr<OwnedSurface> DecodeImage(ImageQueryFn query, ImageReadFn read,
                                                 const std::string &data, i32 bpp,
                                                 const char *name) {
  i32 w = 0, h = 0, rw = 0, rh = 0;
  u32 flags = 0;
  if (!query((const u8 *)data.data(), data.size(), name, &w, &h, &flags)) return nullptr;
  std::unique_ptr<OwnedSurface> s(new OwnedSurface(w, h, flags, bpp, bpp == 2));
  if (!(flags & (VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED | VIDEO_FLAG_BITMASK))) {
    s->s.vsPitch = (w * bpp + 7) & ~7;
    s->mem.assign((size_t)s->s.vsPitch * h, 0xCD);
    s->s.vsPixels = s->mem.data();
    s->s.vsDataSize = (i32)s->mem.size();
  }
  if (!read((const u8 *)data.data(), data.size(), name, &s->s, &rw, &rh)) return nullptr;
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  return s;
}

// An 8-bit PCX whose pixel (x, y) is px(x, y) and whose palette entry i is pal[i].
inline std::string MakePcx8(int w, int h, const std::vector<u8> &pixels, const std::vector<u32> &pal) {
  return E2EPcx8(w, h, pixels, std::vector<unsigned>(pal.begin(), pal.end()));
}

// Palette of the fixtures: 0 magenta (the transparent colour), 1 red, 2 green, 3 blue.
const std::vector<u32> kPal = {0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF};

inline u16 Pixel565(u32 rgb) {
  return (u16)(((rgb >> 16 & 255) * 0xF800u / 255 & 0xF800) |
               ((rgb >> 8 & 255) * 0x07E0u / 255 & 0x07E0) | ((rgb & 255) * 0x1Fu / 255));
}

}  // namespace imagetest
