#include "media/pcx.h"

#include <memory>

#include "image_fixture.h"
#include "media/blit.h"

using namespace imagetest;

namespace {

class PcxTest : public ImageTest {
 protected:
  // Decodes file into a fresh surface as the image loader would.
  void Decode(const std::string &data, OwnedSurface **out, bool pal16 = false) {
    i32 w = 0, h = 0, rw = 0, rh = 0;
    u32 flags = 0;
    ASSERT_TRUE(ImagePCXQuery((const u8 *)data.data(), data.size(), "x.pcx", &w, &h, &flags));
    EXPECT_EQ(flags, (u32)(VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED));
    *out = new OwnedSurface(w, h, flags, 1, pal16);
    ASSERT_TRUE(ImagePCXRead((const u8 *)data.data(), data.size(), "x.pcx", &(*out)->s, &rw, &rh));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
  }
};

// Colours avoid 248..254, which the reader rounds up to 255.
u32 Colours256(int x, int y) {
  u32 i = (u32)(x * 7 + y * 3) % 240;
  return i << 16 | (239 - i) << 8 | (i * 3 % 240);
}
u32 Colours16(int x, int y) {
  static const u32 pal[16] = {0x000000, 0xFFFFFF, 0x800000, 0x008000, 0x000080, 0x808000,
                              0x800080, 0x008080, 0xC0C0C0, 0x404040, 0xFF0000, 0x00FF00,
                              0x0000FF, 0xFFFF00, 0x00FFFF, 0x102030};
  return pal[(x / 3 + y) % 16];
}
u32 Colours2(int x, int y) { return ((x * x + y) % 7) < 3 ? 0xFFFFFF : 0x000000; }

TEST_F(PcxTest, ToolFilesDecodeLikeTheToolsOwnDecoder) {
  if (!HaveTool("ppmtopcx") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "netpbm missing";
  struct Case {
    const char *name;
    int w, h;
    u32 (*color)(int, int);
    const char *options;
  };
  const Case cases[] = {
      {"eight", 61, 23, Colours256, "-8bit"},
      {"planes4", 29, 9, Colours16, ""},
      {"plane1", 13, 7, Colours2, ""},
  };
  for (const Case &c : cases) {
    WriteFile(Path("in.ppm"), MakePpm(c.w, c.h, c.color));
    ASSERT_EQ(Shell(std::string("ppmtopcx ") + c.options + " in.ppm > t.pcx"), 0) << c.name;
    ASSERT_EQ(Shell("pcxtoppm t.pcx > t.ppm"), 0);
    std::string file = ReadFile(Path("t.pcx"));
    Rgb want = ParsePnm(ReadFile(Path("t.ppm")));
    ASSERT_EQ(want.w, c.w);
    OwnedSurface *s = nullptr;
    Decode(file, &s, true);
    std::unique_ptr<OwnedSurface> keep(s);
    if (!s) return;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        u32 got = s->PaletteRgb(s->Px8(x, y));
        // A 1-bit, 1-plane file shows its 0 pixels in the transparent colour.
        u32 expect = want.At(x, y);
        if (std::string(c.name) == "plane1" && expect == 0) expect = 0xFF00FF;
        ASSERT_EQ(got, expect) << c.name << " at " << x << "," << y;
      }
    EXPECT_EQ(s->pal16[1], Pixel565(s->PaletteRgb(1))) << c.name;
  }
}

// A minimal run-length PCX: header, body, and (8 bits) separator and palette.
std::string MakePcx(int bits, int planes, int w, int h, int bpl, const std::string &body,
                    bool palette = true) {
  std::string f(128, '\0');
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = (char)bits;
  f[8] = (char)((w - 1) & 255), f[9] = (char)((w - 1) >> 8);
  f[10] = (char)((h - 1) & 255), f[11] = (char)((h - 1) >> 8);
  f[65] = (char)planes;
  f[66] = (char)(bpl & 255), f[67] = (char)(bpl >> 8);
  f += body;
  if (bits == 8 && palette) {
    f += '\x0c';
    for (int i = 0; i < 256; i++) f += std::string{(char)i, (char)i, (char)250};
  }
  return f;
}

TEST_F(PcxTest, RunsNeverLeaveTheRowAndPaletteBytesRoundUp) {
  // Width 3, 4 bytes per line: the first run (5 sevens) fills row 0's scanline and
  // its fifth byte is dropped; row 1 is literal bytes.
  std::string f = MakePcx(8, 1, 3, 2, 4, std::string("\xC5\x07\x01\x02\x03\x04", 6));
  OwnedSurface *s = nullptr;
  Decode(f, &s);
  std::unique_ptr<OwnedSurface> keep(s);
  EXPECT_EQ(s->Px8(0, 0), 7);
  EXPECT_EQ(s->Px8(2, 0), 7);
  EXPECT_EQ(s->Px8(0, 1), 1);
  EXPECT_EQ(s->Px8(2, 1), 3);
  EXPECT_EQ(s->PaletteRgb(9), 0x0909FFu);  // 250 became 255
  // Data that ends early leaves the remaining rows empty instead of reading on.
  std::string shortBody = MakePcx(8, 1, 3, 3, 4, "\x05\x06");
  Decode(shortBody, &s);
  keep.reset(s);
  EXPECT_EQ(s->Px8(0, 0), 0);
  EXPECT_EQ(s->Px8(2, 2), 0);
}

TEST_F(PcxTest, MasksPackPixelsIntoBits) {
  // 12 pixels wide, 1 bit, 1 plane: 2 bytes of file per row; the mask row is the
  // first byte's pixels 0..7 and then pixels 8..11 in the top four bits.
  std::string f = MakePcx(1, 1, 12, 2, 2, std::string("\xA5\xC1\xF3\x0F\xC1\xF0", 6));
  OwnedSurface mask(12, 2, VIDEO_FLAG_BITMASK, 1);
  i32 w = 0, h = 0;
  ASSERT_TRUE(ImagePCXRead((const u8 *)f.data(), f.size(), "m.pcx", &mask.s, &w, &h));
  EXPECT_EQ(mask.s.vsPitch, 2);
  EXPECT_EQ(mask.Px8(0, 0), 0xA5);
  EXPECT_EQ(mask.Px8(1, 0), 0xF0);
  EXPECT_EQ(mask.Px8(0, 1), 0x0F);
  EXPECT_EQ(mask.Px8(1, 1), 0xF0);
  EXPECT_EQ(mask.s.vsPalette, nullptr);
  // A mask file wider than the image is cut to the mask surface's width.
  OwnedSurface small(5, 2, VIDEO_FLAG_BITMASK, 1);
  ASSERT_TRUE(ImagePCXRead((const u8 *)f.data(), f.size(), "m.pcx", &small.s, &w, &h));
  EXPECT_EQ(small.Px8(0, 0), 0xA0);
  EXPECT_EQ(small.Px8(0, 1), 0x08);
  // One with more rows than the mask has would write past its last row.
  OwnedSurface shortMask(12, 1, VIDEO_FLAG_BITMASK, 1);
  EXPECT_EXIT(ImagePCXRead((const u8 *)f.data(), f.size(), "m.pcx", &shortMask.s, &w, &h),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
  EXPECT_EQ(Log("error.log"),
            "err: ImagePCXRead: image buffer overrun (read 4, buffer was only 2)\n"
            "err: SysSDLExit: Exiting with error level 314\n");
  // Rows the data does not hold are no overrun: a short file leaves the rest empty.
  std::string oneRow = MakePcx(1, 1, 12, 2, 2, std::string("\xA5\xC1\xF3", 3));
  ASSERT_TRUE(ImagePCXRead((const u8 *)oneRow.data(), oneRow.size(), "m.pcx", &shortMask.s, &w, &h));
  EXPECT_EQ(shortMask.Px8(0, 0), 0xA5);
}

// Long runs (past the 63 a PCX run holds), bytes with both top bits set, odd widths
// (scanlines padded to an even length) and the palette, back through both readers.
TEST_F(PcxTest, WrittenFilesReadBackThroughOurReaderAndTheToolsOwn) {
  FakeDisplay display(2);
  struct Case {
    int w, h;
    bool rle;
  };
  const Case cases[] = {{61, 5, false}, {130, 3, false}, {1, 1, false}, {77, 4, true}};
  for (const Case &c : cases) {
    OwnedSurface src(c.w, c.h, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED, 1);
    std::vector<u8> palette(768);
    for (int i = 0; i < 768; i++) palette[i] = (u8)(i * 7 % 248);
    src.s.vsPalette = palette.data();
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++)
        src.mem[(size_t)y * c.w + x] = (u8)(x < 70 ? 0xC0 + y : (x * 13 + y) % 256);
    std::vector<u8> stream;
    if (c.rle) {
      stream.resize((size_t)VideoRLECompressPrimitive(&src.s, src.mem.data(), NULL));
      VideoRLECompressPrimitive(&src.s, src.mem.data(), stream.data());
      src.s.vsFlags = VIDEO_FLAG_RLE;
      src.s.vsPixels = stream.data();
      src.s.vsDataSize = (i32)stream.size();
    }
    ASSERT_EQ(ImagePCXWrite("out.pcx", &src.s), 1) << c.w;
    std::string file = ReadFile(Path("out.pcx"));
    EXPECT_EQ(file[file.size() - 769], '\x0c');
    OwnedSurface *back = nullptr;
    Decode(file, &back);
    std::unique_ptr<OwnedSurface> keep(back);
    ASSERT_TRUE(back);
    Rgb tool;
    if (HaveTool("pcxtoppm")) {
      ASSERT_EQ(Shell("pcxtoppm out.pcx > out.ppm"), 0) << c.w;
      tool = ParsePnm(ReadFile(Path("out.ppm")));
      ASSERT_EQ(tool.w, c.w);
      ASSERT_EQ(tool.h, c.h);
    }
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        u8 index = src.mem[(size_t)y * c.w + x];
        ASSERT_EQ(back->Px8(x, y), index) << c.w << " at " << x << "," << y;
        u32 rgb = (u32)palette[3 * index] << 16 | (u32)palette[3 * index + 1] << 8 | palette[3 * index + 2];
        ASSERT_EQ(back->PaletteRgb(index), rgb);
        if (tool.w) {
          ASSERT_EQ(tool.At(x, y), rgb) << c.w << " at " << x << "," << y;
        }
      }
  }
  // Display-format pixels have no palette to write; nothing is written.
  OwnedSurface direct(4, 2, 0, 2);
  remove(Path("out.pcx").c_str());
  EXPECT_EQ(ImagePCXWrite("out.pcx", &direct.s), 0);
  EXPECT_EQ(Log("error.log"),
            "err: ImagePCXWrite: test - only 8-bit paletted or run-length surfaces with a palette\n");
  EXPECT_TRUE(ReadFile(Path("out.pcx")).empty());
}

TEST_F(PcxTest, BrokenHeadersAreRefusedWithALogLine) {
  std::string good = MakePcx(8, 1, 3, 2, 4, std::string(8, '\x01'));
  struct Case {
    const char *name;
    std::string file;
    const char *message;
  };
  std::string enc = good;
  enc[2] = 0;
  std::string bits4 = MakePcx(4, 1, 3, 2, 4, "");
  std::string planes3 = MakePcx(1, 3, 3, 2, 4, "");
  std::string noSep = MakePcx(8, 1, 3, 2, 4, std::string(8, '\x01'), false) + std::string(769, 'x');
  std::string backwards = good;
  backwards[8] = 0, backwards[4] = 5;  // xmax < xmin
  std::string huge = MakePcx(8, 1, 40000, 2, 40000, "");
  huge += '\x0c' + std::string(768, '\0');
  const Case cases[] = {
      {"short", good.substr(0, 127), "err: ImagePCXQuery: short - File too short for a PCX header (127 bytes)\n"},
      {"enc", enc, "err: ImagePCXQuery: enc - non RLE format\n"},
      {"bits4", bits4, "err: ImagePCXQuery: bits4 - Unsupported pcx format: Bitcount=4, NPlanes=1\n"},
      {"planes3", planes3, "err: ImagePCXQuery: planes3 - Unsupported pcx format: Bitcount=1, NPlanes=3\n"},
      {"nosep", noSep, "err: ImagePCXQuery: nosep - Unable to locate palette seperator\n"},
      {"tiny", good.substr(0, 128 + 768), "err: ImagePCXQuery: tiny - Unable to locate palette seperator\n"},
      {"backwards", backwards, "err: ImagePCXQuery: backwards - Invalid image size -4x2\n"},
      {"huge", huge, "err: ImagePCXQuery: huge - Invalid image size 40000x2\n"},
      {"bpl0", MakePcx(8, 1, 3, 2, 0, ""), "err: ImagePCXQuery: bpl0 - Bytes per line 0 too small for width 3\n"},
      {"bpl2", MakePcx(8, 1, 3, 2, 2, ""), "err: ImagePCXQuery: bpl2 - Bytes per line 2 too small for width 3\n"},
      {"bits1", MakePcx(1, 4, 17, 2, 2, ""), "err: ImagePCXQuery: bits1 - Bytes per line 2 too small for width 17\n"},
  };
  for (const Case &c : cases) {
    remove(Path("error.log").c_str());
    i32 w = -7, h = -7;
    u32 flags = 99;
    EXPECT_FALSE(ImagePCXQuery((const u8 *)c.file.data(), c.file.size(), c.name, &w, &h, &flags))
        << c.name;
    EXPECT_EQ(w, -7);
    EXPECT_EQ(Log("error.log"), c.message);
    // The reader makes the same checks before it touches the surface.
    OwnedSurface s(3, 2, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED, 1);
    EXPECT_FALSE(ImagePCXRead((const u8 *)c.file.data(), c.file.size(), c.name, &s.s, &w, &h));
    EXPECT_EQ(s.s.vsPalette, nullptr) << c.name;
  }
}

}  // namespace
