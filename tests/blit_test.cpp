#include "media/blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "media/video.h"

namespace {

// The 5-6-5 colour tables that start-up builds before anything is drawn.
struct Lut565 : ::testing::Environment {
  void SetUp() override { VideoCreateLUT(0xF800, 0x07E0, 0x001F); }
};
::testing::Environment *const lut565 = ::testing::AddGlobalTestEnvironment(new Lut565);

// A surface over test-owned memory, with a full clip rectangle.
struct TestSurface {
  VideoSurface s = {};
  std::vector<u8> mem;
  TestSurface(i32 w, i32 h, i32 bpp, u32 flags = 0) {
    s.vsName = "test";
    s.vsWidth = w;
    s.vsHeight = h;
    s.vsBytesPerPixel = bpp;
    s.vsPitch = w * bpp;
    s.vsFlags = flags;
    mem.assign((size_t)s.vsPitch * h + 1, 0);
    s.vsPixels = mem.data();
    s.vsDataSize = s.vsPitch * h;
    s.vsClipX2 = w - 1;
    s.vsClipY2 = h - 1;
  }
  u8 Px8(int x, int y) const { return mem[(size_t)y * s.vsPitch + x]; }
  u16 Px16(int x, int y) const {
    u16 v;
    memcpy(&v, &mem[(size_t)y * s.vsPitch + 2 * x], 2);
    return v;
  }
};

// Palette whose entry `transparent` (if any) is 0xFF00FF and whose others are grey ramps.
struct TestPalette {
  u8 rgb[768];
  u16 pal16[256];
  explicit TestPalette(int transparent) {
    for (int i = 0; i < 256; i++) {
      rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = (u8)i;
      pal16[i] = (u16)(0x1000 + i);  // never the key 0xF81F
    }
    if (transparent >= 0) {
      rgb[3 * transparent] = 255;
      rgb[3 * transparent + 1] = 0;
      rgb[3 * transparent + 2] = 255;
      pal16[transparent] = 0xF81F;
    }
  }
};

std::vector<u8> Compress(const std::vector<u8> &px, i32 w, i32 h, int transparent,
                         u32 *flags = nullptr) {
  TestPalette pal(transparent);
  VideoSurface s = {};
  s.vsWidth = w;
  s.vsHeight = h;
  s.vsPitch = w;
  s.vsBytesPerPixel = 1;
  s.vsFlags = VIDEO_FLAG_PALETTIZED;
  s.vsPalette = pal.rgb;
  i32 n = VideoRLECompressPrimitive(&s, px.data(), nullptr);
  std::vector<u8> out(n);
  EXPECT_EQ(n, VideoRLECompressPrimitive(&s, px.data(), out.data()));
  if (flags) *flags = s.vsFlags;
  return out;
}

// A run-length source over a stream, with both palettes of pal.
VideoSurface RleSurface(std::vector<u8> &rle, i32 w, i32 h, TestPalette &pal, u32 flags = 0) {
  VideoSurface src = {};
  src.vsWidth = w;
  src.vsHeight = h;
  src.vsPitch = w;
  src.vsBytesPerPixel = 1;
  src.vsFlags = VIDEO_FLAG_RLE | flags;
  src.vsPalette = pal.rgb;
  src.vsPalette16 = pal.pal16;
  src.vsPixels = rle.data();
  src.vsDataSize = (i32)rle.size();
  return src;
}

TEST(BlitRLE, CompressorRunsMatchTheFormat) {
  struct Case {
    i32 w, h;
    std::vector<u8> px;
    std::vector<u8> rle;
  };
  std::vector<u8> wide(130, 9);
  std::vector<u8> wideRle = {0x7F, 9, 0x83, 9, 9, 9};
  const Case cases[] = {
      {4, 1, {5, 5, 5, 5}, {0x04, 5}},
      {3, 1, {1, 2, 3}, {0x83, 1, 2, 3}},
      {130, 1, wide, wideRle},
      {4, 2, {7, 7, 7, 7, 7, 7, 7, 7}, {0x04, 7, 0x04, 7}},
      {10, 1, {1, 2, 3, 3, 3, 3, 3, 3, 3, 3}, {0x82, 1, 2, 0x08, 3}},
      // A lone transparent index (200) ends the literal run and fills on its own.
      {5, 1, {1, 2, 200, 3, 4}, {0x82, 1, 2, 0x01, 200, 0x82, 3, 4}},
      // Seven equal pixels stay in the literal run; the row end cuts runs.
      {3, 2, {1, 1, 2, 3, 3, 3}, {0x83, 1, 1, 2, 0x83, 3, 3, 3}},
  };
  for (const Case &c : cases) {
    u32 flags = 0;
    EXPECT_EQ(Compress(c.px, c.w, c.h, 200, &flags), c.rle) << c.w << "x" << c.h;
    EXPECT_TRUE(flags & VIDEO_FLAG_CHROMAKEY);
  }
  u32 flags = VIDEO_FLAG_CHROMAKEY;
  Compress({1, 2, 3}, 3, 1, -1, &flags);
  EXPECT_FALSE(flags & VIDEO_FLAG_CHROMAKEY);
}

// Reference: the source rectangle copied with transparent index t left out.
template <typename Pixel>
void ReferenceBlit(const std::vector<u8> &px, i32 w, int t, const u16 *pal16, int sx, int sy,
                   int bw, int bh, TestSurface *dst, int dx, int dy) {
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      u8 i = px[(size_t)(sy + y) * w + sx + x];
      if (i == t) continue;
      u8 *d = &dst->mem[(size_t)(dy + y) * dst->s.vsPitch + (dx + x) * sizeof(Pixel)];
      if (sizeof(Pixel) == 1) {
        *d = i;
      } else {
        memcpy(d, &pal16[i], 2);
      }
    }
}

TEST(BlitRLE, BlitOfCompressedImageEqualsCropOfOriginal) {
  std::mt19937 rng(7);
  const int t = 200;
  TestPalette pal(t);
  for (int round = 0; round < 60; round++) {
    i32 w = 1 + rng() % 300, h = 1 + rng() % 12;
    std::vector<u8> px((size_t)w * h);
    // Runs of random lengths, some transparent, so that every run kind appears.
    for (size_t i = 0; i < px.size();) {
      int len = 1 + rng() % 20, kind = rng() % 3;
      u8 v = kind == 0 ? t : (u8)(rng() % 8);
      for (int k = 0; k < len && i < px.size(); k++, i++) px[i] = kind == 2 ? (u8)(rng() % 8) : v;
    }
    std::vector<u8> rle = Compress(px, w, h, t);
    VideoSurface src = RleSurface(rle, w, h, pal, VIDEO_FLAG_CHROMAKEY);
    int sx = rng() % w, sy = rng() % h;
    int bw = 1 + rng() % (w - sx), bh = 1 + rng() % (h - sy);
    for (int bpp = 1; bpp <= 2; bpp++) {
      // The key is an index on 8-bit destinations and a colour on 16-bit ones.
      videoTransparentKey = bpp == 1 ? t : 0xF81F;
      TestSurface got(w + 4, h + 4, bpp), want(w + 4, h + 4, bpp);
      for (size_t i = 0; i < got.mem.size(); i++) got.mem[i] = want.mem[i] = (u8)(i * 31);
      VideoBlit(&src, sx, sy, bw, bh, &got.s, 2, 3);
      if (bpp == 1)
        ReferenceBlit<u8>(px, w, t, pal.pal16, sx, sy, bw, bh, &want, 2, 3);
      else
        ReferenceBlit<u16>(px, w, t, pal.pal16, sx, sy, bw, bh, &want, 2, 3);
      ASSERT_EQ(got.mem, want.mem) << "round " << round << " bpp " << bpp << " " << w << "x"
                                   << h << " rect " << sx << "," << sy << " " << bw << "x" << bh;
    }
  }
}

TEST(BlitRLE, EntersLiteralRunAtOffsetAndCutsFillRun) {
  // Row: literal 10 (indices 0..9) then fill 6 of 50.
  std::vector<u8> rle = {0x8A, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x06, 50};
  TestPalette pal(-1);
  VideoSurface src = RleSurface(rle, 16, 1, pal);
  TestSurface dst(16, 1, 1);
  VideoBlit(&src, 3, 0, 9, 1, &dst.s, 0, 0);
  std::vector<u8> want = {3, 4, 5, 6, 7, 8, 9, 50, 50, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<u8>(dst.mem.begin(), dst.mem.begin() + 16), want);
}

TEST(BlitRLE, SkippedRowsEndingInsideARunAreFatal) {
  // Width 4, but the first run spans 6 pixels: row 1 starts inside it.
  std::vector<u8> rle = {0x06, 1, 0x02, 2};
  TestPalette pal(-1);
  VideoSurface src = RleSurface(rle, 4, 2, pal);
  TestSurface dst(4, 2, 1);
  EXPECT_EXIT(VideoBlit(&src, 0, 1, 4, 1, &dst.s, 0, 0), testing::ExitedWithCode(666 & 255), "");
}

TEST(BlitRLE, TruncatedOrZeroLengthRunsNeverReadPastTheStream) {
  // Zero-length runs, then a literal run that claims more bytes than remain.
  std::vector<u8> rle = {0x00, 7, 0x80, 0x85, 1, 2};
  TestPalette pal(-1);
  VideoSurface src = RleSurface(rle, 5, 2, pal);
  TestSurface dst(5, 2, 2);
  VideoBlit(&src, 0, 0, 5, 2, &dst.s, 0, 0);
  EXPECT_EQ(dst.Px16(0, 0), pal.pal16[1]);
  EXPECT_EQ(dst.Px16(1, 0), pal.pal16[2]);
  EXPECT_EQ(dst.Px16(2, 0), 0);
}

TEST(Blit, ChromaKeyAndPlainRowsAt16And8Bits) {
  videoTransparentKey = 0xF81F;
  TestSurface src(37, 3, 2, VIDEO_FLAG_CHROMAKEY);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 37; x++) {
      u16 v = (x % 3 == 0) ? 0xF81F : (u16)(x + 100 * y);
      memcpy(&src.mem[(size_t)y * src.s.vsPitch + 2 * x], &v, 2);
    }
  TestSurface dst(40, 4, 2);
  for (size_t i = 0; i < dst.mem.size(); i++) dst.mem[i] = 0x55;
  VideoBlit(&src.s, 1, 0, 36, 3, &dst.s, 2, 1);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 36; x++) {
      int sxp = x + 1;
      u16 want = (sxp % 3 == 0) ? 0x5555 : (u16)(sxp + 100 * y);
      ASSERT_EQ(dst.Px16(x + 2, y + 1), want) << x << "," << y;
    }
  EXPECT_EQ(dst.Px16(0, 1), 0x5555);
  EXPECT_EQ(dst.Px16(38, 1), 0x5555);
  // Without the flag the key colour is copied like any other.
  src.s.vsFlags = 0;
  VideoBlit(&src.s, 0, 0, 1, 1, &dst.s, 0, 0);
  EXPECT_EQ(dst.Px16(0, 0), 0xF81F);
  // 8 bits: the key is a palette index.
  videoTransparentKey = 9;
  TestSurface s8(4, 1, 1, VIDEO_FLAG_CHROMAKEY), d8(4, 1, 1);
  u8 row[4] = {1, 9, 3, 9};
  memcpy(s8.mem.data(), row, 4);
  memset(d8.mem.data(), 7, 4);
  VideoBlit(&s8.s, 0, 0, 4, 1, &d8.s, 0, 0);
  EXPECT_EQ(std::vector<u8>(d8.mem.begin(), d8.mem.begin() + 4), (std::vector<u8>{1, 7, 3, 7}));
}

// What a keyed blit draws, row after row from the top: every source pixel that is not
// the key, as the memory holds it when its row is drawn (a surface blitted onto itself
// reads, in lower rows, what the rows above it wrote).
void KeyedReference(const std::vector<u8> *from, std::vector<u8> *to, i32 spitch, i32 dpitch,
                    i32 b, i32 sx, i32 sy, i32 w, i32 h, i32 dx, i32 dy, u32 key) {
  for (i32 y = 0; y < h; y++)
    for (i32 x = 0; x < w; x++) {
      u32 v = 0;
      memcpy(&v, &(*from)[(size_t)(sy + y) * spitch + (size_t)(sx + x) * b], (size_t)b);
      if (v != key) memcpy(&(*to)[(size_t)(dy + y) * dpitch + (size_t)(dx + x) * b], &v, (size_t)b);
    }
}

TEST(Blit, KeyedRowsOfEveryWidthDrawWhatThePixelRuleGives) {
  std::mt19937 rng(21);
  for (i32 b = 1; b <= 2; b++) {
    const u32 key = b == 1 ? 9 : 0xF81F;
    videoTransparentKey = key;
    const i32 group = 16 / b, sw = 3 * group + 8, dw = 3 * group + 11, h = 3;
    // Where the rectangle lies: at the left of both; against the source's right edge;
    // against the destination's right edge; on one surface a row lower, or in its own
    // rows two pixels to the left (the rows' memory overlaps: a row reads what it
    // read before anything was written, and lower rows what the rows above wrote); on
    // one surface below its own rows. The rectangles end at the surfaces' last rows, so
    // that a group read or written past a row is out of bounds.
    enum { LEFT, SOURCE_EDGE, DEST_EDGE, ROW_LOWER, LEFT_IN_ROW, BELOW, PLACES };
    for (i32 w = 1; w <= 3 * group + 3; w++)
      for (int place = 0; place < PLACES; place++) {
        const bool one = place == ROW_LOWER || place == LEFT_IN_ROW || place == BELOW;
        const i32 sy = place == SOURCE_EDGE ? 2 : 0;
        const i32 dy = place == ROW_LOWER ? 1 : place == BELOW ? h : place == LEFT_IN_ROW ? 0 : 2;
        TestSurface src(sw, one ? dy + h : sy + h, b, VIDEO_FLAG_CHROMAKEY), dst(dw, dy + h, b);
        for (TestSurface *t : {&src, &dst})
          for (i32 i = 0; i < t->s.vsWidth * t->s.vsHeight; i++) {
            const u32 v = rng() % 3 == 0 ? key : (u32)(rng() % 200 + 10);
            memcpy(&t->mem[(size_t)i * b], &v, (size_t)b);
          }
        TestSurface *to = one ? &src : &dst;
        const i32 sx = place == SOURCE_EDGE ? sw - w : place == LEFT_IN_ROW ? 3 : 1;
        const i32 dx = place == DEST_EDGE ? dw - w : place == LEFT_IN_ROW ? 1 : one ? sx : 0;
        if (sx + w > sw) continue;
        std::vector<u8> want = to->mem;
        const std::vector<u8> before = src.mem;
        KeyedReference(place == ROW_LOWER ? &want : &before, &want, src.s.vsPitch, to->s.vsPitch, b,
                       sx, sy, w, h, dx, dy, key);
        VideoBlit(&src.s, sx, sy, w, h, &to->s, dx, dy);
        ASSERT_EQ(to->mem, want) << b << " bytes, width " << w << ", place " << place;
      }
  }
}

TEST(Blit, ClippedBlitClipsBothSidesIncludingNegativeSourceOffsets) {
  struct Case {
    i32 sx, sy, w, h, dx, dy;
    i32 clip[4];
    i32 wantX, wantY, wantW, wantH, wantSx, wantSy;  // wantW 0: nothing drawn
  };
  const Case cases[] = {
      {0, 0, 8, 8, 2, 2, {0, 0, 19, 19}, 2, 2, 8, 8, 0, 0},
      {0, 0, 8, 8, -3, -2, {0, 0, 19, 19}, 0, 0, 5, 6, 3, 2},
      {-2, -3, 8, 8, 5, 5, {0, 0, 19, 19}, 7, 8, 6, 5, 0, 0},
      {0, 0, 8, 8, 15, 15, {4, 4, 17, 16}, 15, 15, 3, 2, 0, 0},
      {0, 0, 100, 100, 0, 0, {0, 0, 19, 19}, 0, 0, 8, 8, 0, 0},
      {6, 6, 8, 8, 0, 0, {0, 0, 19, 19}, 0, 0, 2, 2, 6, 6},
      {0, 0, 8, 8, 20, 0, {0, 0, 19, 19}, 0, 0, 0, 0, 0, 0},
      {0, 0, 8, 8, 2, 2, {5, 5, 4, 4}, 0, 0, 0, 0, 0, 0},
      {0, 0, 8, 8, INT32_MIN, INT32_MAX, {0, 0, 19, 19}, 0, 0, 0, 0, 0, 0},
      {INT32_MAX, 0, INT32_MAX, 8, 0, 0, {0, 0, 19, 19}, 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    TestSurface src(8, 8, 1), dst(20, 20, 1);
    for (int i = 0; i < 64; i++) src.mem[i] = (u8)(i + 1);
    dst.s.vsClipX1 = c.clip[0];
    dst.s.vsClipY1 = c.clip[1];
    dst.s.vsClipX2 = c.clip[2];
    dst.s.vsClipY2 = c.clip[3];
    videoBlitCount = 0;
    VideoBlitClipped(&src.s, c.sx, c.sy, c.w, c.h, &dst.s, c.dx, c.dy);
    EXPECT_EQ(videoBlitCount, c.wantW ? 1u : 0u) << c.sx << " " << c.dx;
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 20; x++) {
        int in = x >= c.wantX && x < c.wantX + c.wantW && y >= c.wantY && y < c.wantY + c.wantH;
        u8 want = in ? (u8)((c.wantSy + y - c.wantY) * 8 + c.wantSx + x - c.wantX + 1) : 0;
        ASSERT_EQ(dst.Px8(x, y), want) << "case dx " << c.dx << " at " << x << "," << y;
      }
  }
}

TEST(Blit, NoPixelAddressDrawsNothing) {
  TestSurface src(4, 4, 2), dst(4, 4, 2);
  src.s.vsPixels = nullptr;
  VideoBlit(&src.s, 0, 0, 4, 4, &dst.s, 0, 0);
  EXPECT_EQ(dst.s.vsLockCount, 0);
  VideoSurface none = dst.s;
  none.vsPixels = nullptr;
  src.s.vsPixels = src.mem.data();
  VideoBlit(&src.s, 0, 0, 4, 4, &none, 0, 0);
  EXPECT_EQ(src.s.vsLockCount, 0);
}

TEST(Clip, SetClipResetAndGuard) {
  TestSurface s(30, 20, 2);
  i32 save[4];
  VideoSetClip(&s.s, -5, -5, 10000, 10000, save);
  EXPECT_EQ(s.s.vsClipX1, 0);
  EXPECT_EQ(s.s.vsClipY1, 0);
  EXPECT_EQ(s.s.vsClipX2, 29);
  EXPECT_EQ(s.s.vsClipY2, 19);
  VideoSetClip(&s.s, 3, 4, 12, 15, nullptr);
  VideoClipGuard g;
  VideoClipGuardBegin(&g, &s.s, 0, 6, 20, 30, 1);
  EXPECT_EQ(g.cgSurface, &s.s);
  EXPECT_EQ(s.s.vsClipX1, 3);
  EXPECT_EQ(s.s.vsClipY1, 6);
  EXPECT_EQ(s.s.vsClipX2, 12);
  EXPECT_EQ(s.s.vsClipY2, 15);
  VideoSetClipRect(&s.s, g.cgClip, nullptr);
  EXPECT_EQ(s.s.vsClipY1, 4);
  // An empty rectangle is kept as given and blits nothing.
  VideoSetClip(&s.s, 10, 10, 5, 5, nullptr);
  EXPECT_EQ(s.s.vsClipX1, 10);
  EXPECT_EQ(s.s.vsClipX2, 5);
}

// Counts the pixels of a 16-bit surface that differ from 0.
int Painted(const TestSurface &t) {
  int n = 0;
  for (int y = 0; y < t.s.vsHeight; y++)
    for (int x = 0; x < t.s.vsWidth; x++) n += t.Px16(x, y) != 0;
  return n;
}

TEST(Draw, LineEdgeCases) {
  videoTransparentKey = 0xF81F;
  TestSurface s(20, 10, 2);
  VideoDrawLine(&s.s, 0, 0, 0, 0, 0xFFFFFF);
  EXPECT_EQ(Painted(s), 1);
  EXPECT_EQ(s.Px16(0, 0), 0xFFFF);
  VideoDrawLine(&s.s, 2, 2, 15, 7, 0xFF00FF);
  EXPECT_EQ(Painted(s), 1);
  VideoSetClip(&s.s, 5, 0, 19, 9, nullptr);
  VideoDrawLine(&s.s, 0, 0, 4, 9, 0xFFFFFF);
  EXPECT_EQ(Painted(s), 1);
  // Bresenham inside the clip: x only grows, one pixel per column or row.
  TestSurface t(20, 10, 2);
  VideoDrawLine(&t.s, 9, 0, 0, 3, 0x00FF00);
  EXPECT_EQ(Painted(t), 10);
  EXPECT_NE(t.Px16(0, 3), 0);
  EXPECT_NE(t.Px16(9, 0), 0);
  TestSurface v(20, 10, 2);
  VideoDrawLine(&v.s, 4, 9, 4, 1, 0x0000FF);
  EXPECT_EQ(Painted(v), 9);
}

TEST(Draw, ClippedLinesStayInsideTheClip) {
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; i++) {
    TestSurface s(40, 30, 2);
    VideoSetClip(&s.s, 5, 4, 30, 22, nullptr);
    auto coord = [&](int range) {
      int k = rng() % 10;
      if (k == 0) return (i32)(rng() % 2 ? INT32_MAX - rng() % 3 : INT32_MIN + rng() % 3);
      if (k == 1) return (i32)(rng() % 200000) - 100000;
      return (i32)(rng() % (range + 20)) - 10;
    };
    i32 x1 = coord(40), y1 = coord(30), x2 = coord(40), y2 = coord(30);
    VideoDrawLine(&s.s, x1, y1, x2, y2, 0xFFFFFF);
    for (int y = 0; y < 30; y++) {
      for (int x = 0; x < 40; x++) {
        if (!s.Px16(x, y)) continue;
        ASSERT_TRUE(x >= 5 && x <= 30 && y >= 4 && y <= 22)
            << x1 << "," << y1 << " " << x2 << "," << y2 << " wrote " << x << "," << y;
      }
    }
    // A segment with both ends inside draws its full length.
    if (x1 >= 5 && x1 <= 30 && x2 >= 5 && x2 <= 30 && y1 >= 4 && y1 <= 22 && y2 >= 4 && y2 <= 22) {
      int len = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
      ASSERT_EQ(Painted(s), len);
    }
  }
}

TEST(Draw, RectBordersFillAndClipping) {
  videoTransparentKey = 0xF81F;
  const u16 B = 0xFFFF, F = 0x001F;  // white border, blue fill
  auto check = [&](const TestSurface &s, int x0, int y0, const char *rows[]) {
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        char c = rows[y][x];
        u16 want = c == 'B' ? B : c == 'F' ? F : 0;
        ASSERT_EQ(s.Px16(x0 + x, y0 + y), want) << "at " << x << "," << y;
      }
  };
  const char *full[] = {"BBBBBBBBBB", "BBBBBBBBBB", "BBFFFFFFBB", "BBFFFFFFBB", "BBFFFFFFBB",
                        "BBFFFFFFBB", "BBFFFFFFBB", "BBFFFFFFBB", "BBBBBBBBBB", "BBBBBBBBBB"};
  TestSurface s(20, 20, 2);
  VideoDrawRect(&s.s, 5, 5, 14, 14, 0xFFFFFF, 0x0000FF, 2);
  check(s, 5, 5, full);
  // Half outside the clip on the left: the left border goes, the right one stays.
  const char *half[] = {".....BBBBB", ".....BBBBB", ".....FFFBB", ".....FFFBB", ".....FFFBB",
                        ".....FFFBB", ".....FFFBB", ".....FFFBB", ".....BBBBB", ".....BBBBB"};
  TestSurface h(20, 20, 2);
  VideoSetClip(&h.s, 10, 0, 19, 19, nullptr);
  VideoDrawRect(&h.s, 5, 5, 14, 14, 0xFFFFFF, 0x0000FF, 2);
  check(h, 5, 5, half);
  // Transparent fill gives a frame; transparent border an inset fill.
  const char *frame[] = {"BBBBBBBBBB", "BBBBBBBBBB", "BB......BB", "BB......BB", "BB......BB",
                         "BB......BB", "BB......BB", "BB......BB", "BBBBBBBBBB", "BBBBBBBBBB"};
  TestSurface f(20, 20, 2);
  VideoDrawRect(&f.s, 5, 5, 14, 14, 0xFFFFFF, 0xFF00FF, 2);
  check(f, 5, 5, frame);
  TestSurface e(20, 20, 2);
  VideoDrawRect(&e.s, 5, 5, 5, 14, 0xFFFFFF, 0x0000FF, 2);
  VideoDrawRect(&e.s, 5, 5, 14, 14, 0xFF00FF, 0xFF00FF, 2);
  VideoDrawRect(&e.s, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFFFFFF, 0x0000FF, INT32_MAX);
  // A border wider than the whole rectangle is cut to it: all border, nothing outside.
  EXPECT_EQ(Painted(e), 400);
  EXPECT_EQ(e.Px16(10, 10), B);
}

TEST(Draw, EightBitSurfacesUseTheNearestDisplayEntry) {
  TestSurface display(4, 4, 1);
  u8 pal[768] = {};
  pal[3 * 10] = 200;   // 10: reddish
  pal[3 * 20] = 200;   // 20: same colour, found later
  pal[3 * 30 + 2] = 255;
  display.s.vsPalette = pal;
  videoPrimary = &display.s;
  videoTransparentKey = 250;
  TestSurface s(12, 12, 1);
  VideoDrawRect8(&s.s, 0, 0, 11, 11, 0xC00000, 0x0000FF, 1);
  EXPECT_EQ(s.Px8(0, 0), 20);
  VideoDrawRect8(&s.s, 0, 0, 11, 11, 0xC80000, 0x0000FF, 1);
  EXPECT_EQ(s.Px8(0, 0), 10);  // an exact match ends the search
  EXPECT_EQ(s.Px8(5, 5), 30);
  VideoDrawLine(&s.s, 0, 5, 11, 5, 0x0000FE);
  EXPECT_EQ(s.Px8(0, 5), 30);
  videoPrimary = nullptr;
}

// ---- run-length blits pinned pixel by pixel ----
//
// What a run-length blit draws, from the stream's own runs: a fill whose colour is the
// key leaves the destination, every other pixel (literal pixels always) is written in
// the destination's format. Where the blit lands comes from the clipping rule alone,
// found by blitting a plain surface of pixel numbers with the same arguments.

struct Runs {
  std::vector<u8> index;  // per pixel, row by row
  std::vector<bool> fill;
};

Runs ReadRuns(const std::vector<u8> &rle) {
  Runs r;
  for (size_t i = 0; i < rle.size();) {
    const u8 c = rle[i++];
    const size_t len = c & 127;
    for (size_t k = 0; k < len; k++) {
      r.index.push_back((c & 128) ? rle[i + k] : rle[i]);
      r.fill.push_back(!(c & 128));
    }
    i += (c & 128) ? len : 1;
  }
  return r;
}

// One blit of src onto dst through VideoBlitClipped, against the runs' pixels.
void ExpectBlitDrawsRuns(VideoSurface *src, const std::vector<u8> &rle, i32 sx, i32 sy, i32 w,
                         i32 h, TestSurface *dst, i32 dx, i32 dy, const std::string &what) {
  const i32 sw = src->vsWidth, sh = src->vsHeight;
  TestSurface numbers(sw, sh, 2), where(dst->s.vsWidth, dst->s.vsHeight, 2);
  for (i32 i = 0; i < sw * sh; i++) {
    const u16 v = (u16)(i + 1);
    memcpy(&numbers.mem[2 * (size_t)i], &v, 2);
  }
  VideoSetClip(&where.s, dst->s.vsClipX1, dst->s.vsClipY1, dst->s.vsClipX2, dst->s.vsClipY2,
               nullptr);
  VideoBlitClipped(&numbers.s, sx, sy, w, h, &where.s, dx, dy);

  const Runs runs = ReadRuns(rle);
  const int b = dst->s.vsBytesPerPixel;
  std::vector<u8> want = dst->mem;
  for (i32 y = 0; y < dst->s.vsHeight; y++)
    for (i32 x = 0; x < dst->s.vsWidth; x++) {
      const u16 n = where.Px16(x, y);
      if (!n) continue;
      const u8 i = runs.index[n - 1u];
      const u32 colour = b == 1 ? i : src->vsPalette16[i];
      if (runs.fill[n - 1u] && colour == videoTransparentKey) continue;
      memcpy(&want[(size_t)y * dst->s.vsPitch + (size_t)x * b], &colour, (size_t)b);
    }
  VideoBlitClipped(src, sx, sy, w, h, &dst->s, dx, dy);
  ASSERT_EQ(dst->mem, want) << what << " rect " << sx << "," << sy << " " << w << "x" << h
                            << " at " << dx << "," << dy;
}

// Images as games have them: tiles without the transparent index, sprites on it, and
// noise of every run kind.
std::vector<u8> MakeImage(std::mt19937 &rng, int kind, i32 w, i32 h, int t) {
  std::vector<u8> px((size_t)w * h);
  for (i32 y = 0; y < h; y++)
    for (i32 x = 0; x < w;) {
      const int len = 1 + (int)(rng() % 9);
      const u8 v = (u8)(rng() % 256 == (u32)t ? 1 : rng() % 256);
      for (int k = 0; k < len && x < w; k++, x++) {
        const int cx = 2 * x - w + 1, cy = 2 * y - h + 1;
        u8 &p = px[(size_t)y * w + x];
        if (kind == 0) p = v == t ? 1 : v;                                    // tile
        else if (kind == 1) p = cx * cx + cy * cy <= (w - 2) * (w - 2) ? (u8)(v == t ? 2 : v) : t;  // disc
        else p = rng() % 3 == 0 ? t : (u8)(rng() % 5);                        // noise
      }
    }
  return px;
}

TEST(BlitRLE, DrawsItsRunsAtEveryEdgeOfTheClipAndAtBothDepths) {
  std::mt19937 rng(11);
  const int t = 200;
  for (int bpp = 1; bpp <= 2; bpp++) {
    videoTransparentKey = bpp == 1 ? t : 0xF81F;
    for (int kind = 0; kind < 3; kind++) {
      const i32 w = kind == 0 ? 32 : kind == 1 ? 9 : 13, h = kind == 0 ? 32 : kind == 1 ? 7 : 6;
      TestPalette pal(t);
      std::vector<u8> rle = Compress(MakeImage(rng, kind, w, h, t), w, h, t);
      VideoSurface src = RleSurface(rle, w, h, pal, VIDEO_FLAG_CHROMAKEY);
      TestSurface dst(w + 30, h + 20, bpp);
      for (size_t i = 0; i < dst.mem.size(); i++) dst.mem[i] = (u8)(i * 37 + 5);
      VideoSetClip(&dst.s, 6, 4, w + 21, h + 13, nullptr);
      const std::string what = "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind);
      // Every place across the clip rectangle's edges, the whole image...
      for (i32 dy = -h - 1; dy <= h + 15; dy += kind == 0 ? 3 : 1)
        for (i32 dx = -w - 1; dx <= w + 23; dx += kind == 0 ? 3 : 1)
          ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, dx, dy, what);
      // ...and parts of it, some reaching outside the image.
      for (int round = 0; round < 400; round++) {
        const i32 sx = (i32)(rng() % (w + 6)) - 3, sy = (i32)(rng() % (h + 6)) - 3;
        const i32 bw = (i32)(rng() % (w + 4)), bh = (i32)(rng() % (h + 4));
        const i32 dx = (i32)(rng() % (w + 40)) - w, dy = (i32)(rng() % (h + 30)) - h;
        ExpectBlitDrawsRuns(&src, rle, sx, sy, bw, bh, &dst, dx, dy, what);
      }
    }
  }
}

TEST(BlitRLE, AFormDrawnAtAnotherPitchDrawsItsRunsThere) {
  std::mt19937 rng(14);
  const int t = 200;
  const i32 w = 13, h = 9;
  TestPalette pal(t);
  std::vector<u8> rle = Compress(MakeImage(rng, 1, w, h, t), w, h, t);
  VideoSurface src = RleSurface(rle, w, h, pal, VIDEO_FLAG_CHROMAKEY);
  for (int bpp = 1; bpp <= 2; bpp++) {
    videoTransparentKey = bpp == 1 ? t : 0xF81F;
    TestSurface narrow(w + 7, h + 4, bpp), wide(w + 40, h + 2, bpp);
    for (int round = 0; round < 2; round++)
      for (TestSurface *d : {&narrow, &wide, &narrow}) {
        const std::string what = "bpp " + std::to_string(bpp) + " width " + std::to_string(d->s.vsWidth);
        ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, d, 3, 1, what);
        ExpectBlitDrawsRuns(&src, rle, 0, 3, w, 4, d, 1, 0, what + ", rows 3 to 6");
        ExpectBlitDrawsRuns(&src, rle, 0, -2, w, h, d, 2, 0, what + ", cut at the top");
      }
  }
}

TEST(BlitRLE, EveryColourOfAFewColourSpriteIsCheckedAtEveryDraw) {
  // Indices at every place of their block of eight, literal and filled, beside the key.
  const int t = 200;
  const std::vector<u8> used = {0, 7, 9, 14, 18, 21, 27, 28};
  const i32 w = 16, h = 2;
  std::vector<u8> px = {0, 7, 9, 14, 18, 21, 27, 28, t, t, 7, 7, 7, 7, 7, 28,
                        28, 28, 28, 28, 14, 14, 14, 14, t, 0, 0, 0, 0, 21, 9, 18};
  std::vector<u8> rle = Compress(px, w, h, t);
  TestPalette pal(t);
  VideoSurface src = RleSurface(rle, w, h, pal, VIDEO_FLAG_CHROMAKEY);
  videoTransparentKey = 0xF81F;
  TestSurface dst(w + 2, h + 2, 2);
  ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, 1, 1, "first draw");
  for (u8 i : used)
    for (u16 change : {0x00FF, 0xFF00}) {
      const std::string what = "index " + std::to_string(i) + " ^ " + std::to_string(change);
      pal.pal16[i] ^= change;
      ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, 1, 1, what);
      pal.pal16[i] ^= change;
      ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, 1, 1, what + " and back");
    }
}

TEST(Blit, ABatchDrawsAndCountsWhatItsBlitsOneByOneWould) {
  std::mt19937 rng(15);
  const int t = 200;
  TestPalette pal(t);
  videoTransparentKey = 0xF81F;
  const i32 w = 12, h = 10;
  std::vector<u8> sprite = Compress(MakeImage(rng, 1, w, h, t), w, h, t);
  // A stream that ends two rows in: it is walked, not made ready.
  std::vector<u8> damaged = {0x8C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x05, 3, 0x87, 1, 2, 3, 4, 5, 6, 7};
  TestSurface keyed(w, h, 2, VIDEO_FLAG_CHROMAKEY), plain(w, h, 2);
  for (TestSurface *s : {&keyed, &plain})
    for (i32 i = 0; i < w * h; i++) {
      const u16 v = rng() % 3 == 0 ? 0xF81F : (u16)(rng() % 5000 + 1);
      memcpy(&s->mem[2 * (size_t)i], &v, 2);
    }
  VideoSurface ready = RleSurface(sprite, w, h, pal, VIDEO_FLAG_CHROMAKEY);
  VideoSurface walked = RleSurface(damaged, w, h, pal, VIDEO_FLAG_CHROMAKEY);
  VideoSurface none = plain.s;
  none.vsPixels = nullptr;
  // Inside; cut by each edge of the clip; outside it; a negative source offset; a part
  // of the source; one over another.
  const VideoBlitRect rects[] = {{0, 0, w, h, 8, 6},  {0, 0, w, h, -3, 7},  {0, 0, w, h, 9, -4},
                                 {0, 0, w, h, 26, 8}, {0, 0, w, h, 12, 19}, {0, 0, w, h, 40, 0},
                                 {-2, -3, w, h, 4, 4}, {3, 2, 5, 4, 1, 1},   {0, 0, w, h, 10, 8}};
  const i32 n = (i32)(sizeof rects / sizeof rects[0]);
  for (VideoSurface *src : {&ready, &walked, &keyed.s, &plain.s, &none})
    for (int inPass = 0; inPass < 2; inPass++) {
      TestSurface one(32, 24, 2), many(32, 24, 2);
      for (TestSurface *d : {&one, &many}) {
        for (size_t i = 0; i < d->mem.size(); i++) d->mem[i] = (u8)(i * 7);
        VideoSetClip(&d->s, 2, 1, 29, 21, nullptr);
      }
      const u32 count0 = videoBlitCount;
      const double pixels0 = videoBlitPixels;
      for (const VideoBlitRect &r : rects) VideoBlitClipped(src, r.sx, r.sy, r.w, r.h, &one.s, r.dx, r.dy);
      const u32 count1 = videoBlitCount;
      const double pixels1 = videoBlitPixels;
      if (inPass) {
        VideoBlitPass pass;
        VideoBlitClippedMany(src, rects, n, &many.s);
      } else {
        VideoBlitClippedMany(src, rects, n, &many.s);
      }
      EXPECT_EQ(many.mem, one.mem) << "source " << src->vsName << " " << src->vsFlags;
      EXPECT_EQ(videoBlitCount - count1, count1 - count0);
      EXPECT_EQ(videoBlitPixels - pixels1, pixels1 - pixels0);
      EXPECT_EQ(src->vsLockCount, 0);
      EXPECT_EQ(many.s.vsLockCount, 0);
    }
}

TEST(BlitRLE, ColoursAndKeyChangedAfterADrawAreDrawnNextTime) {
  std::mt19937 rng(12);
  const int t = 200;
  videoTransparentKey = 0xF81F;
  // A tile of many colours and a sprite of few: both ways of noticing a change.
  for (int kind = 0; kind < 2; kind++) {
    const i32 w = kind == 0 ? 32 : 12, h = kind == 0 ? 32 : 10;
    std::vector<u8> px = kind == 0 ? MakeImage(rng, 0, w, h, t) : MakeImage(rng, 2, w, h, t);
    std::vector<u8> rle = Compress(px, w, h, t);
    const Runs runs = ReadRuns(rle);
    TestPalette pal(t);
    VideoSurface src = RleSurface(rle, w, h, pal, VIDEO_FLAG_CHROMAKEY);
    TestSurface dst(w + 4, h + 4, 2);
    const auto draw = [&](const std::string &what) {
      for (size_t i = 0; i < dst.mem.size(); i++) dst.mem[i] = (u8)(i * 13);
      ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, 2, 2, what);
      ExpectBlitDrawsRuns(&src, rle, 3, 1, w - 5, h - 3, &dst, 1, 0, what + ", a part");
    };
    draw("first draw");
    const u8 literal = runs.index[std::find(runs.fill.begin(), runs.fill.end(), false) - runs.fill.begin()];
    const u8 filled = runs.index[std::find(runs.fill.begin(), runs.fill.end(), true) - runs.fill.begin()];
    pal.pal16[literal] = 0x1234;
    draw("a literal's colour changed");
    pal.pal16[filled] = 0x4321;
    draw("a fill's colour changed");
    pal.pal16[filled] = 0xF81F;
    draw("a fill's colour made the key");
    pal.pal16[literal] = 0xF81F;
    draw("a literal's colour made the key");
    pal.pal16[t] = 0x0F0F;
    draw("the transparent index given a colour");
    pal.pal16[t] = 0xF81F;
    videoTransparentKey = 0x1234;
    draw("another key");
    videoTransparentKey = 0xF81F;
    pal.pal16[255] ^= 0xFFFF;
    draw("an unused colour changed");
    // Another palette entirely, and the same one at 8 bits.
    TestPalette other(t);
    for (u16 &c : other.pal16)
      if (c != 0xF81F) c ^= 0x00FF;
    src.vsPalette16 = other.pal16;
    draw("another palette");
    TestSurface d8(w + 4, h + 4, 1);
    videoTransparentKey = t;
    ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &d8, 1, 1, "8 bits after 16");
    videoTransparentKey = 0xF81F;
    draw("16 bits after 8");
  }
}

TEST(BlitRLE, CopiesAndRemadeStreamsDrawTheirOwnPixels) {
  std::mt19937 rng(13);
  const int t = 200;
  videoTransparentKey = 0xF81F;
  const i32 w = 16, h = 8;
  TestPalette pal(t), other(t);
  for (u16 &c : other.pal16)
    if (c != 0xF81F) c = (u16)(c * 3);
  std::vector<u8> rle = Compress(MakeImage(rng, 2, w, h, t), w, h, t);
  VideoSurface src = RleSurface(rle, w, h, pal, VIDEO_FLAG_CHROMAKEY);
  TestSurface dst(w, h, 2);
  ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, 0, 0, "the original");
  // A copy of the record shares nothing it draws with the original.
  VideoSurface copy = src;
  copy.vsPalette16 = other.pal16;
  ExpectBlitDrawsRuns(&copy, rle, 0, 0, w, h, &dst, 0, 0, "the copy");
  ExpectBlitDrawsRuns(&src, rle, 0, 0, w, h, &dst, 0, 0, "the original again");
  // A stream of the same size in another buffer, then rewritten in place once the
  // surface's form is let go of.
  std::vector<u8> next = Compress(MakeImage(rng, 2, w, h, t), w, h, t);
  next.resize(rle.size(), 0);
  src.vsPixels = next.data();
  src.vsDataSize = (i32)next.size();
  ExpectBlitDrawsRuns(&src, next, 0, 0, w, h, &dst, 0, 0, "a new stream");
  std::vector<u8> again = Compress(MakeImage(rng, 2, w, h, t), w, h, t);
  again.resize(next.size(), 0);
  VideoReadyRelease(&src);
  memcpy(next.data(), again.data(), next.size());
  ExpectBlitDrawsRuns(&src, next, 0, 0, w, h, &dst, 0, 0, "rewritten in place");
}

TEST(BlitRLE, FormsLetGoForRoomAreMadeAgain) {
  const int t = 200;
  videoTransparentKey = 0xF81F;
  TestPalette pal(t);
  std::vector<std::vector<u8>> streams;
  std::vector<VideoSurface> sources;
  const int n = 70000;  // more surfaces than forms are kept for
  for (int i = 0; i < n; i++) streams.push_back(Compress({(u8)(i % 199), (u8)(i % 7)}, 2, 1, t));
  for (int i = 0; i < n; i++) sources.push_back(RleSurface(streams[i], 2, 1, pal, VIDEO_FLAG_CHROMAKEY));
  TestSurface dst(2, 1, 2);
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < n; i += round ? 997 : 1) {
      VideoBlit(&sources[i], 0, 0, 2, 1, &dst.s, 0, 0);
      ASSERT_EQ(dst.Px16(0, 0), pal.pal16[i % 199]) << i;
      ASSERT_EQ(dst.Px16(1, 0), pal.pal16[i % 7]) << i;
    }
}

TEST(BlitRLE, DamagedStreamsDrawAsTheyAlwaysDid) {
  TestPalette pal(-1);
  videoTransparentKey = 0xF81F;
  // A run across the row end, drawn whole; then a stream that ends a row early.
  std::vector<u8> across = {0x06, 1, 0x02, 2};
  VideoSurface a = RleSurface(across, 4, 2, pal);
  TestSurface d(4, 2, 2);
  VideoBlit(&a, 0, 0, 4, 2, &d.s, 0, 0);
  VideoBlit(&a, 0, 0, 4, 2, &d.s, 0, 0);
  const u16 one = pal.pal16[1], two = pal.pal16[2];
  EXPECT_EQ(std::vector<u16>({d.Px16(0, 0), d.Px16(3, 0), d.Px16(0, 1), d.Px16(1, 1), d.Px16(2, 1),
                              d.Px16(3, 1)}),
            std::vector<u16>({one, one, one, one, two, two}));
  std::vector<u8> shortRow = {0x83, 1, 2, 1};
  VideoSurface s = RleSurface(shortRow, 4, 2, pal);
  TestSurface e(4, 2, 2);
  VideoBlit(&s, 0, 0, 4, 2, &e.s, 0, 0);
  VideoBlit(&s, 0, 0, 4, 2, &e.s, 0, 0);
  EXPECT_EQ(std::vector<u16>({e.Px16(0, 0), e.Px16(1, 0), e.Px16(2, 0), e.Px16(3, 0), e.Px16(0, 1)}),
            std::vector<u16>({one, two, one, 0, 0}));
}

}  // namespace
