// Palette remapping to the display palette of an 8-bit display: the dither entry
// of a table of colours against a brute-force search written here, the dithered
// remap of fresh surfaces, the nearest-colour remap of raw and run-length ones,
// and the 16-bit display where nothing changes.
#include <memory>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "image_fixture.h"
#include "media/image.h"

namespace {

// A display palette with near neighbours, exact duplicates and entries at equal
// distances from the colours below: 0 is the transparent colour.
std::vector<unsigned> DisplayPaletteForTests() {
  std::vector<unsigned> pal(256);
  u32 seed = 12345;
  for (int i = 0; i < 256; i++) {
    seed = seed * 1103515245u + 12345u;
    pal[i] = (seed >> 8) & 0xFFFFFF;
  }
  pal[0] = 0xFF00FF;
  pal[1] = 0x000000, pal[2] = 0xFFFFFF, pal[3] = 0x878787;
  pal[10] = 0x102030, pal[200] = 0x102030;  // the same colour twice
  pal[20] = 0x400000, pal[21] = 0x600000;   // 0x500000 lies halfway
  pal[30] = 0x800000, pal[31] = 0x870000;   // for the image palette quantisation
  pal[250] = 0xF000F0;                       // near the transparent colour
  return pal;
}

struct Rgb {
  int r, g, b;
};
Rgb At(const std::vector<unsigned> &pal, int i) {
  return {(int)(pal[i] >> 16 & 255), (int)(pal[i] >> 8 & 255), (int)(pal[i] & 255)};
}

// Brute force: every entry's distance first, then the rule picks among the nearest:
// the first exact match in search order (start, start + 1, ..., wrapping), else the
// last of the equally near ones in that order.
int BruteNearest(const std::vector<unsigned> &pal, Rgb c, int start) {
  long dist[256], best = -1;
  for (int i = 0; i < 256; i++) {
    Rgb e = At(pal, i);
    dist[i] = (long)(e.r - c.r) * (e.r - c.r) + (long)(e.g - c.g) * (e.g - c.g) +
              (long)(e.b - c.b) * (e.b - c.b);
    if (best < 0 || dist[i] < best) best = dist[i];
  }
  int pick = -1;
  for (int k = 0; k < 256; k++) {
    int i = (start + k) % 256;
    if (dist[i] != best) continue;
    if (best == 0) return i;
    pick = i;
  }
  return pick;
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

class PaletteTest : public DisplayTest {
 protected:
  std::vector<unsigned> pal = DisplayPaletteForTests();
  void SetUp() override {
    DisplayTest::SetUp();
    UseDisplay(1, 16, 8, pal);
  }
  // The dither entry as the brute force gives it.
  std::vector<int> BruteDither(Rgb c, int start, int *transparent) const {
    int k[4];
    k[0] = BruteNearest(pal, c, start);
    *transparent = k[0] == 0;
    if (*transparent) return {0, 0, 0, 0};
    Rgb sum = {0, 0, 0};
    for (int n = 1; n < 4; n++) {
      Rgb e = At(pal, k[n - 1]);
      sum = {sum.r + e.r, sum.g + e.g, sum.b + e.b};
      k[n] = BruteNearest(pal, {Clamp((n + 1) * c.r - sum.r), Clamp((n + 1) * c.g - sum.g),
                                Clamp((n + 1) * c.b - sum.b)},
                          start);
    }
    if (k[2] == k[0]) return {k[0], k[1], k[3], k[0]};
    if (k[1] == k[0]) return {k[0], k[0], k[2], k[0]};
    return {k[0], k[1], k[2], k[3]};
  }
  // A fresh paletted surface of w x h indices with the given palette.
  std::unique_ptr<imagetest::OwnedSurface> Surface(int w, int h, const std::vector<u8> &px,
                                                   const std::vector<unsigned> &colors, u32 flags) {
    std::unique_ptr<imagetest::OwnedSurface> s(new imagetest::OwnedSurface(w, h, flags, 1));
    s->mem = px;
    s->s.vsPixels = s->mem.data();
    s->s.vsDataSize = (i32)px.size();
    palettes.emplace_back(768, 0);
    std::vector<u8> &bytes = palettes.back();
    for (size_t i = 0; i < colors.size(); i++) {
      bytes[3 * i] = (u8)(colors[i] >> 16), bytes[3 * i + 1] = (u8)(colors[i] >> 8),
                bytes[3 * i + 2] = (u8)colors[i];
    }
    s->s.vsPalette = bytes.data();
    return s;
  }
  // Each surface's own palette; the buffers stay put as more are added.
  std::vector<std::vector<u8>> palettes;
};

TEST_F(PaletteTest, DitherEntriesMatchABruteForceSearch) {
  const Rgb colors[] = {
      {0, 0, 0},       {255, 255, 255}, {0x87, 0x87, 0x87}, {0x10, 0x20, 0x30}, {0x50, 0, 0},
      {0x83, 0, 0},    {0xF8, 0, 0xF8}, {255, 0, 255},   {12, 200, 77},      {99, 99, 1},
      {250, 10, 128},  {1, 254, 3},     {64, 64, 192},   {200, 150, 100},    {0x48, 0, 0},
  };
  const int starts[] = {0, 5, 10, 21, 128, 200, 255};
  for (const Rgb &c : colors)
    for (int start : starts) {
      int transparent = 0;
      const std::vector<int> want = BruteDither(c, start, &transparent);
      const u8 rgb[3] = {(u8)c.r, (u8)c.g, (u8)c.b};
      u8 out[4] = {1, 1, 1, 1};
      EXPECT_EQ(ImageNearestColor(rgb, out, start), transparent) << c.r << " " << c.g << " " << c.b;
      EXPECT_EQ(std::vector<int>(out, out + 4), want)
          << "colour " << c.r << " " << c.g << " " << c.b << " from " << start;
    }
  // A colour of the palette fills its whole block; the same colour twice is found
  // at the first of its entries in search order.
  const u8 grey[3] = {0x87, 0x87, 0x87}, twice[3] = {0x10, 0x20, 0x30};
  u8 out[4];
  ImageNearestColor(grey, out, 0);
  EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(4, 3));
  ImageNearestColor(twice, out, 100);
  EXPECT_EQ(out[0], 200);
}

TEST_F(PaletteTest, DitheredRemapFillsEachBlockAndTakesTheDisplayPalette) {
  // Two 2 x 2 blocks of one colour halfway between two entries, then a block of the
  // quantised colour 0x81 (read as 0x87) and one of a colour near the transparent one.
  std::vector<u8> px = {1, 1, 2, 2, 3, 3, 4, 4,
                        1, 1, 2, 2, 3, 3, 4, 4};
  auto s = Surface(8, 2, px, {0, 0x500000, 0x500000, 0x810000, 0xF800F8},
                   VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED);
  int transparent;
  const std::vector<int> half = BruteDither({0x50, 0, 0}, 1, &transparent);
  ASSERT_NE(half[0], half[1]);  // a real dither, not a flat block
  ImageRemapPalette(nullptr, &s->s);
  for (int block = 0; block < 2; block++) {
    const int x = 2 * block;
    EXPECT_EQ(std::vector<int>({s->Px8(x, 0), s->Px8(x + 1, 0), s->Px8(x, 1), s->Px8(x + 1, 1)}),
              block == 0 ? half : BruteDither({0x50, 0, 0}, 2, &transparent));
  }
  EXPECT_EQ(s->Px8(4, 0), 31);  // 0x81 quantised to 0x87, an exact entry
  for (int x = 6; x < 8; x++)
    for (int y = 0; y < 2; y++) EXPECT_EQ(s->Px8(x, y), 0);  // nearest is the key: all four
  EXPECT_TRUE(s->s.vsFlags & VIDEO_FLAG_CHROMAKEY);
  for (int i = 0; i < 256; i++) EXPECT_EQ(s->PaletteRgb(i), pal[i]) << i;

  // Without a key colour among the new pixels the flag ends cleared.
  auto plain = Surface(2, 1, {1, 1}, {0, 0x878787}, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED |
                                                        VIDEO_FLAG_CHROMAKEY);
  ImageRemapPalette(nullptr, &plain->s);
  EXPECT_EQ(plain->Px8(0, 0), 3);
  EXPECT_FALSE(plain->s.vsFlags & VIDEO_FLAG_CHROMAKEY);
}

TEST_F(PaletteTest, NearestColourRemapOfRawRowsAndRunLengthStreams) {
  std::vector<unsigned> own(256);
  for (int i = 0; i < 256; i++) own[i] = (u32)(i * 0x010305) & 0xFFFFFF;
  std::vector<u8> px;
  for (int i = 0; i < 16; i++) px.push_back((u8)(i * 17));
  auto raw = Surface(4, 4, px, own, VIDEO_FLAG_PALETTIZED);
  ImageToPrimaryIndex(nullptr, &raw->s);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(raw->mem[i], BruteNearest(pal, At(own, px[i]), px[i])) << i;
  for (int i = 0; i < 256; i++) EXPECT_EQ(raw->PaletteRgb(i), pal[i]);

  // The display's own palette leaves every index as it is; pixel 0 is the key.
  auto same = Surface(4, 4, px, pal, VIDEO_FLAG_PALETTIZED);
  ImageToPrimaryIndex(nullptr, &same->s);
  EXPECT_EQ(same->mem, px);
  EXPECT_TRUE(same->s.vsFlags & VIDEO_FLAG_CHROMAKEY);

  // 5 x 2 as runs: a fill of 3 and a literal of 2 per row. Fill indices and literal
  // bytes are remapped, control bytes not; an entry mapping to the key sets the flag.
  std::vector<u8> runs = {3, 7, 0x82, 7, 9, 3, 9, 0x82, 8, 7};
  std::vector<unsigned> colors(256, 0x808080);
  colors[7] = 0x000000, colors[8] = 0xFFFFFF, colors[9] = 0x400000, colors[40] = 0xFF00FF;
  auto rle = Surface(5, 2, runs, colors, VIDEO_FLAG_RLE);
  ImageToPrimaryIndex(nullptr, &rle->s);
  EXPECT_EQ(rle->mem, std::vector<u8>({3, 1, 0x82, 1, 20, 3, 20, 0x82, 2, 1}));
  EXPECT_TRUE(rle->s.vsFlags & VIDEO_FLAG_CHROMAKEY);
}

TEST_F(PaletteTest, RunsBeyondTheImageAreFatal) {
  auto rle = Surface(5, 1, {6, 1}, {0, 0x808080}, VIDEO_FLAG_RLE);
  Image image = {};
  image.res.rName = const_cast<char *>("broken.pcx");
  EXPECT_EXIT(ImageToPrimaryIndex(&image, &rle->s), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ImageToPrimaryIndex: Palette remapping for broken.pcx "
                                  "failed - RLE data corrupt (-1 leftover bytes)!\n"))
      << ReadFile("error.log");
}

TEST_F(PaletteTest, SixteenBitDisplayLeavesImagesAlone) {
  UseDisplay(2, 16, 8);
  std::vector<u8> px = {1, 2, 3, 4};
  auto fresh = Surface(2, 2, px, {0, 0x500000, 0x810000, 0x123456, 0xABCDEF},
                       VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED);
  const std::vector<u8> before = palettes.back();
  ImageRemapPalette(nullptr, &fresh->s);
  ImageToPrimaryIndex(nullptr, &fresh->s);
  EXPECT_EQ(fresh->mem, px);
  EXPECT_EQ(palettes.back(), before);
}

}  // namespace
