/*
 * Checks the BMP reader by decoding small images and comparing pixels, palettes, surface flags and
 * exact log text with what is expected. The first test takes its images from netpbm and
 * ImageMagick and its expected pixels from those tools' own decoders; the others build headers,
 * palettes and pixel bytes by hand to reach cases such tools do not write. Decode hands the file
 * to the query and read functions through the fixture, while the header test also calls both
 * directly. Files hold their bottom row first, so the first pixel bytes belong to the largest y.
 */
#include "media/bmp.h"

#include <memory>

#include "image_fixture.h"

using namespace imagetest;

namespace {

class BmpTest : public ImageTest {
 protected:
  // bpp is in bytes: tests passing 1 read 8-bit indices, and 24-bit files decoded with 2 give 565
  // pixels.
  std::unique_ptr<OwnedSurface> Decode(const std::string &data, i32 bpp, const char *name = "x.bmp") {
    return DecodeImage(ImageBMPQuery, ImageBMPRead, data, bpp, name);
  }
};

// Colours are 0xRRGGBB, and each channel changes at its own rate, so a swapped channel or shifted
// row shows up: Photo(1, 0) is 0x090005.
u32 Photo(int x, int y) { return (u32)(x * 9 % 256) << 16 | (u32)(y * 13 % 256) << 8 | (u32)((x + y) * 5 % 256); }
// Blocks of 4 by 2 pixels in five colours give RLE real runs and fit a palette without loss. At
// (4, 2) the index is (1 + 3) % 5 = 4, which is 0x445566.
u32 Flat(int x, int y) {
  static const u32 pal[5] = {0x102030, 0xFF00FF, 0xE0C0A0, 0x00FF00, 0x445566};
  return pal[((x / 4) + (y / 2) * 3) % 5];
}

TEST_F(BmpTest, ToolFilesDecodeLikeTheToolsOwnDecoder) {
  if (!HaveTool("ppmtobmp") || !HaveTool("convert")) GTEST_SKIP() << "netpbm or ImageMagick missing";
  struct Case {
    const char *name;
    int w, h;
    u32 (*color)(int, int);
    const char *make;    // in.ppm -> t.bmp
    const char *decode;  // t.bmp -> t.ppm
    u32 flags;
  };
  const Case cases[] = {
      // Width 3: rows of 9 bytes plus 3 of padding.
      {"24bit", 3, 5, Photo, "ppmtobmp -windows -bpp 24 in.ppm > t.bmp", "bmptoppm t.bmp > t.ppm",
       VIDEO_FLAG_CHROMAKEY},
      {"24wide", 37, 11, Photo, "ppmtobmp -windows -bpp 24 in.ppm > t.bmp",
       "convert t.bmp -depth 8 ppm:t.ppm", VIDEO_FLAG_CHROMAKEY},
      // ImageMagick pads RLE8 rows to a multiple of 4 pixels, which the wrapping
      // decoder would carry onto the next row: the width is a multiple of 4.
      {"rle8", 44, 13, Flat, "convert in.ppm -type Palette -compress RLE BMP3:t.bmp",
       "convert t.bmp -depth 8 ppm:t.ppm",
       VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_CHROMAKEY | VIDEO_FLAG_PALETTIZED},
  };
  for (const Case &c : cases) {
    WriteFile(Path("in.ppm"), MakePpm(c.w, c.h, c.color));
    ASSERT_EQ(Shell(c.make), 0) << c.name;
    ASSERT_EQ(Shell(c.decode), 0) << c.name;
    std::string file = ReadFile(Path("t.bmp"));
    Rgb want = ParsePnm(ReadFile(Path("t.ppm")));
    // Stops here if the tool's output did not parse or has another width, before its pixels are
    // used as the reference.
    ASSERT_EQ(want.w, c.w) << c.name;
    std::unique_ptr<OwnedSurface> s = Decode(file, 2);
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->s.vsFlags, c.flags) << c.name;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        // The encoder is free to number its palette as it likes, so indices are compared through
        // the palette, once as full RGB and once through the 565 copy in pal16.
        if (c.flags & VIDEO_FLAG_PALETTIZED) {
          ASSERT_EQ(s->PaletteRgb(s->Px8(x, y)), want.At(x, y)) << c.name << " " << x << "," << y;
          ASSERT_EQ(s->pal16[s->Px8(x, y)], Pixel565(want.At(x, y)));
        } else {
          ASSERT_EQ(s->Px16(x, y), Pixel565(want.At(x, y))) << c.name << " " << x << "," << y;
        }
      }
  }
}

// A bitmap with a 40-byte info header, then palette and pixel bytes.
std::string MakeBmp(i32 w, i32 h, int bits, u32 compression, u32 colours,
                    const std::string &tail) {
  // 54 bytes are the 14-byte file header and the 40-byte info header. What is not set below stays
  // zero, including the pixel offset at byte 10, so the reader has to place the pixels from the
  // header size and colour count.
  std::string f(54, '\0');
  // Stores little-endian whatever the host's byte order. Negative sizes pass through the cast: a
  // height of -2 becomes FE FF FF FF.
  auto put32 = [&](int at, u32 v) {
    for (int i = 0; i < 4; i++) f[at + i] = (char)(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put32(14, 40);
  put32(18, (u32)w);
  put32(22, (u32)h);
  f[26] = 1;
  f[28] = (char)bits;
  put32(30, compression);
  put32(46, colours);
  return f + tail;
}

// n palette entries: entry i is (i, 2i, 3i) as blue, green, red, reserved.
std::string Quads(int n) {
  std::string s;
  // The braced list keeps the zero reserved byte, which a C string would lose. Values wrap at 8
  // bits: entry 3 is 09 06 03 00 and reads back as 0x030609, entry 255 as 0xFFFEFD.
  for (int i = 0; i < n; i++) s += std::string{(char)(3 * i), (char)(2 * i), (char)i, '\0'};
  return s;
}

TEST_F(BmpTest, Rle8RunsWrapUpwardAndAreClippedToTheImage) {
  // 8 x 3: a run of 10 starting 4 pixels before the bottom row's end puts 6 on the
  // row above; a run of 255 then overflows the image and is cut at the top.
  std::string body = std::string("\x04\x01\x0A\x02\xFF\x03", 6) + std::string(40, '\0');
  // The 24 pixels fill as 4 of index 1, 10 of index 2, then 10 of the 255 asked for. The image is
  // then full, so the 40 zero bytes are never taken as escapes and are only counted in the log.
  std::unique_ptr<OwnedSurface> s = Decode(MakeBmp(8, 3, 8, 1, 4, Quads(4) + body), 1);
  ASSERT_TRUE(s);
  std::vector<u8> bottom = {1, 1, 1, 1, 2, 2, 2, 2}, middle = {2, 2, 2, 2, 2, 2, 3, 3};
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(s->Px8(x, 2), bottom[x]) << x;
    EXPECT_EQ(s->Px8(x, 1), middle[x]) << x;
    EXPECT_EQ(s->Px8(x, 0), 3) << x;
  }
  EXPECT_EQ(s->PaletteRgb(3), 0x030609u);
  EXPECT_EQ(Log("error.log"), "err: ImageBMPRead: Error too much pixel data (40 bytes left unread)\n");
}

TEST_F(BmpTest, Rle8EscapesAndTheEndOfTheData) {
  // End of line in mid-row, end of bitmap, an absolute run of 3 with its pad byte,
  // then the data simply stops: decoding ends there.
  std::string body = std::string("\x02\x01\x00\x00\x00\x01\x00\x03\x05\x06\x07\x09\x00\x00\x00\x00", 16);
  std::unique_ptr<OwnedSurface> s = Decode(MakeBmp(4, 4, 8, 1, 10, Quads(10) + body), 1);
  ASSERT_TRUE(s);
  std::vector<u8> bottom = {1, 1, 5, 6}, next = {7, 0, 0, 0};
  for (int x = 0; x < 4; x++) {
    EXPECT_EQ(s->Px8(x, 3), bottom[x]);
    EXPECT_EQ(s->Px8(x, 2), next[x]);
    EXPECT_EQ(s->Px8(x, 0), 0);
  }
  EXPECT_EQ(Log("error.log"),
            "err: ImageBMPRead: EOLN marker not at end of line, corrupt file or something\n"
            "err: ImageBMPRead: End of Bitmap marker @ 2, 3 - shouldnt get these\n"
            "err: ImageBMPRead: EOLN marker not at end of line, corrupt file or something\n"
            "err: ImageBMPRead: EOLN marker not at end of line, corrupt file or something\n");
  EXPECT_EQ(Log("debug.log"), "dbg: ImageBMPRead: Single pixel grouping has non-zero alignment byte\n");
}

TEST_F(BmpTest, Rle8PaletteIsCappedAndZeroMeansAll256) {
  // 1000 colours claimed: 256 are kept, and the pixels start after all 1000.
  std::string f = MakeBmp(2, 1, 8, 1, 1000, Quads(256) + std::string(744 * 4, '\x01') + "\x02\x07");
  std::unique_ptr<OwnedSurface> s = Decode(f, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Px8(1, 0), 7);
  EXPECT_EQ(s->PaletteRgb(255), 0xFFFEFDu);
  s = Decode(MakeBmp(2, 1, 8, 1, 0, Quads(256) + "\x02\x09"), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Px8(0, 0), 9);
  // A palette that runs past the end of the file leaves the image empty.
  s = Decode(MakeBmp(2, 1, 8, 1, 50, Quads(3)), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Px8(0, 0), 0);
}

TEST_F(BmpTest, Rle8DeltaEscapeIsFatal) {
  std::string f = MakeBmp(4, 2, 8, 1, 1, Quads(1) + std::string("\x00\x02\x01\x01", 4));
  // The exit ends only the death test's child process. An exit status keeps its low 8 bits, so 314
  // arrives as 58.
  EXPECT_EXIT(Decode(f, 1), testing::ExitedWithCode(314 & 255), "");
}

TEST_F(BmpTest, TwentyFourBitsOnAnEightBitDisplayDitherToTheDisplayPalette) {
  std::vector<u8> pal(768, 0);
  pal[3 * 40] = 0x11, pal[3 * 40 + 1] = 0x22, pal[3 * 40 + 2] = 0x33;
  pal[3 * 77] = 255, pal[3 * 77 + 2] = 255;
  FakeDisplay display(1, pal);
  videoTransparentKey = 77;
  // Pixels are stored blue, green, red: 0x112233 and 0xFF00FF, both exact entries of the display
  // palette, at 40 and 77. Two zero bytes pad the 6-byte row to 8.
  std::string px = std::string("\x33\x22\x11\xFF\x00\xFF", 6) + std::string(2, '\0');
  std::unique_ptr<OwnedSurface> s = Decode(MakeBmp(2, 1, 24, 0, 0, px), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Px8(0, 0), 40);
  EXPECT_EQ(s->Px8(1, 0), 77);
  EXPECT_TRUE(s->s.vsFlags & VIDEO_FLAG_CHROMAKEY);
  EXPECT_EQ(memcmp(s->s.vsPalette, pal.data(), 768), 0);
  EXPECT_EQ(Log("warning.log"),
            "wrn: ImageBMPQuery: x.bmp - Its inadvisable to load 24 bit formats in an 8bit gfx modes\n");
}

TEST_F(BmpTest, BrokenHeadersAreRefusedWithALogLine) {
  std::string v4 = MakeBmp(2, 2, 24, 0, 0, std::string(16, '\0'));
  // Byte 14 is the low byte of the info header's size, so this file differs from an acceptable one
  // in that field alone.
  v4[14] = 108;
  std::string v5 = MakeBmp(2, 2, 32, 3, 0, std::string(16, '\0'));  // what ImageMagick writes
  v5[14] = 124;
  std::string core = MakeBmp(2, 2, 0, 0, 0, std::string(16, '\0'));
  core[14] = 12;
  // A 12-byte header keeps its bit count at byte 24, not 28, and the message expected below
  // reports this 8.
  core[24] = 8;
  std::string huge = MakeBmp(16385, 1, 24, 0, 0, "");
  struct Case {
    const char *name;
    std::string file;
    const char *message;
  };
  // Exact messages also pin the order of the checks: "bitfields" has a wrong bit count too, yet
  // compression is reported. In "product", 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so
  // testing the product alone would miss it.
  const Case cases[] = {
      {"short", MakeBmp(2, 2, 24, 0, 0, "").substr(0, 53), "err: ImageBMPQuery: short - File too short for a BMP header (53 bytes)\n"},
      {"v4", v4, "err: ImageBMPQuery: v4 - info header of 108 bytes (bit count 24, compression 0); the reader "
                 "takes a 40-byte header with 24 bits uncompressed or 8 bits RLE8\n"},
      {"v5", v5, "err: ImageBMPQuery: v5 - info header of 124 bytes (bit count 32, compression 3); the reader "
                 "takes a 40-byte header with 24 bits uncompressed or 8 bits RLE8\n"},
      {"core", core, "err: ImageBMPQuery: core - info header of 12 bytes (bit count 8, compression 0); the reader "
                     "takes a 40-byte header with 24 bits uncompressed or 8 bits RLE8\n"},
      {"bitfields", MakeBmp(2, 2, 16, 3, 0, ""), "err: ImageBMPQuery: bitfields - compression != RGB or RLE8\n"},
      {"four", MakeBmp(2, 2, 4, 0, 16, ""), "err: ImageBMPQuery: four - Bitcount != 8 or 24\n"},
      {"eight", MakeBmp(2, 2, 8, 0, 16, ""), "err: ImageBMPQuery: eight - Bitcount == 8 and non RLE format\n"},
      {"rle24", MakeBmp(2, 2, 24, 1, 0, ""), "err: ImageBMPQuery: rle24 - Bitcount == 24 and RLE format\n"},
      {"zero", MakeBmp(0, 2, 24, 0, 0, ""), "err: ImageBMPQuery: zero - Invalid image size 0x2\n"},
      {"topdown", MakeBmp(2, -2, 24, 0, 0, ""), "err: ImageBMPQuery: topdown - Invalid image size 2x-2\n"},
      {"huge", huge, "err: ImageBMPQuery: huge - Invalid image size 16385x1\n"},
      {"product", MakeBmp(0x10000, 0x10000, 8, 1, 0, ""), "err: ImageBMPQuery: product - Invalid image size 65536x65536\n"},
  };
  for (const Case &c : cases) {
    // Without this, the log would still hold the previous case's line and the exact comparison
    // would fail.
    remove(Path("error.log").c_str());
    // The -7 shows that a refused query leaves the caller's width unwritten.
    i32 w = -7, h = -7;
    u32 flags = 99;
    EXPECT_FALSE(ImageBMPQuery((const u8 *)c.file.data(), c.file.size(), c.name, &w, &h, &flags))
        << c.name;
    EXPECT_EQ(w, -7);
    EXPECT_EQ(Log("error.log"), c.message);
  }
  // The reader makes the same checks and also refuses a surface too small for the header.
  OwnedSurface small(1, 1, VIDEO_FLAG_CHROMAKEY, 2);
  i32 w, h;
  EXPECT_FALSE(ImageBMPRead((const u8 *)huge.data(), huge.size(), "huge", &small.s, &w, &h));
  std::string ok = MakeBmp(4, 4, 24, 0, 0, std::string(64, '\x10'));
  // A row of four 16-bit pixels needs 8 bytes, far more than this pitch.
  small.s.vsPitch = 1;
  EXPECT_FALSE(ImageBMPRead((const u8 *)ok.data(), ok.size(), "ok", &small.s, &w, &h));
  // A file cut short keeps the rows it has; the rest stay black.
  std::unique_ptr<OwnedSurface> s = Decode(ok.substr(0, 54 + 16 + 5), 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Px16(0, 3), Pixel565(0x101010));
  EXPECT_EQ(s->Px16(0, 2), 0);
}

}  // namespace
