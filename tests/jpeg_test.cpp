/*
 * Checks the JPEG loader against the command-line tools of libjpeg. A test writes a generated
 * picture into its directory, lets cjpeg compress it and djpeg unpack it again, then decodes the
 * same t.jpg through ImageJPGQuery and ImageJPGRead and compares the pixels with djpeg's. The last
 * test feeds in damaged data and compares log text instead. Without the tools the tests are
 * skipped.
 */
#include "media/jpeg.h"

#include <memory>

#include "image_fixture.h"

using namespace imagetest;

namespace {

class JpegTest : public ImageTest {
 protected:
  // The tests pass the same bpp here as to their FakeDisplay: 2 for 565 pixels, 1 for palette
  // indices. The name turns up in the log messages, and a null result means the file was refused.
  std::unique_ptr<OwnedSurface> Decode(const std::string &data, i32 bpp, const char *name = "x.jpg") {
    return DecodeImage(ImageJPGQuery, ImageJPGRead, data, bpp, name);
  }
  bool Tools() { return HaveTool("cjpeg") && HaveTool("djpeg"); }
};

// Red grows with x and green with y, while blue flips between 0 and 200 in 8-pixel squares. At (8,
// 0) that gives red 25, green 0 and blue 200.
u32 Scene(int x, int y) {
  return (u32)(x * 255 / 80) << 16 | (u32)(y * 255 / 40) << 8 | (u32)(((x / 8 + y / 8) & 1) * 200);
}

TEST_F(JpegTest, ToolFilesDecodeLikeDjpegOnA16BitDisplay) {
  if (!Tools()) GTEST_SKIP() << "cjpeg/djpeg missing";
  FakeDisplay display(2);
  const char *options[] = {"", "-progressive", "-grayscale", "-restart 1", "-restart 2B -quality 40",
                           "-sample 2x2 -optimize"};
  // Neither 83 nor 41 is a multiple of 8, so the last blocks of the rows and columns are only
  // partly used and their padding must not reach the surface.
  WriteFile(Path("in.ppm"), MakePpm(83, 41, Scene));
  for (const char *opt : options) {
    ASSERT_EQ(Shell(std::string("cjpeg ") + opt + " in.ppm > t.jpg"), 0) << opt;
    ASSERT_EQ(Shell("djpeg -pnm t.jpg > t.pnm"), 0);
    Rgb want = ParsePnm(ReadFile(Path("t.pnm")));
    ASSERT_EQ(want.w, 83) << opt;
    std::unique_ptr<OwnedSurface> s = Decode(ReadFile(Path("t.jpg")), 2);
    ASSERT_TRUE(s) << opt;
    for (int y = 0; y < 41; y++)
      for (int x = 0; x < 83; x++)
        ASSERT_EQ(s->Px16(x, y), Pixel565(want.At(x, y))) << opt << " at " << x << "," << y;
  }
}

TEST_F(JpegTest, EightBitDisplayGetsDisplayPaletteIndices) {
  if (!Tools()) GTEST_SKIP() << "cjpeg/djpeg missing";
  // 256 distinct colours, so each colour names one index; djpeg maps to the same map.
  std::vector<u8> pal(768);
  std::string map = "P6\n256 1\n255\n";
  for (int i = 0; i < 256; i++) {
    // The index splits into 3 bits of red, 3 of green and 2 of blue: 37 (binary 001 001 01)
    // becomes 36, 36, 85.
    pal[3 * i] = (u8)((i >> 5) * 36), pal[3 * i + 1] = (u8)(((i >> 2) & 7) * 36),
    pal[3 * i + 2] = (u8)((i & 3) * 85);
    map += std::string{(char)pal[3 * i], (char)pal[3 * i + 1], (char)pal[3 * i + 2]};
  }
  WriteFile(Path("map.ppm"), map);
  WriteFile(Path("in.ppm"), MakePpm(83, 41, Scene));
  FakeDisplay display(1, pal);
  for (const char *opt : {"", "-grayscale"}) {
    ASSERT_EQ(Shell(std::string("cjpeg ") + opt + " in.ppm > t.jpg"), 0);
    // -rgb makes djpeg give colour output for the greyscale file too, so both files are matched
    // against the colour map.
    ASSERT_EQ(Shell("djpeg -rgb -map map.ppm -pnm t.jpg > t.pnm"), 0);
    Rgb want = ParsePnm(ReadFile(Path("t.pnm")));
    ASSERT_EQ(want.w, 83);
    std::unique_ptr<OwnedSurface> s = Decode(ReadFile(Path("t.jpg")), 1);
    ASSERT_TRUE(s);
    for (int y = 0; y < 41; y++)
      for (int x = 0; x < 83; x++) {
        int i = s->Px8(x, y);
        u32 got = (u32)pal[3 * i] << 16 | (u32)pal[3 * i + 1] << 8 | pal[3 * i + 2];
        ASSERT_EQ(got, want.At(x, y)) << opt << " at " << x << "," << y;
      }
  }
}

TEST_F(JpegTest, WideGreyscaleRowsUseTheirOwnStride) {
  if (!Tools()) GTEST_SKIP() << "cjpeg missing";
  FakeDisplay display(2);
  std::string pgm = "P5\n9000 2\n255\n";
  for (int i = 0; i < 18000; i++) pgm += (char)(i % 9000 < 4500 ? 30 : 220);
  WriteFile(Path("in.pgm"), pgm);
  ASSERT_EQ(Shell("cjpeg -quality 100 in.pgm > t.jpg && djpeg -pnm t.jpg > t.pnm"), 0);
  Rgb want = ParsePnm(ReadFile(Path("t.pnm")));
  std::unique_ptr<OwnedSurface> s = Decode(ReadFile(Path("t.jpg")), 2);
  ASSERT_TRUE(s);
  // Row 1 is compared because a wrong row length first shows in the second row.
  for (int x = 0; x < 9000; x += 7) ASSERT_EQ(s->Px16(x, 1), Pixel565(want.At(x, 1))) << x;
}

// The stock error handler of libjpeg ends the process on a fatal error, so merely getting to the
// next case is part of what is tested.
TEST_F(JpegTest, BrokenFilesAreRefusedOrEndedWithoutExiting) {
  if (!Tools()) GTEST_SKIP() << "cjpeg missing";
  FakeDisplay display(2);
  WriteFile(Path("in.ppm"), MakePpm(83, 41, Scene));
  ASSERT_EQ(Shell("cjpeg in.ppm > t.jpg"), 0);
  std::string good = ReadFile(Path("t.jpg"));
  // Cut in the middle of the scan: libjpeg warns and finishes on a made-up end marker.
  std::unique_ptr<OwnedSurface> s = Decode(good.substr(0, good.size() / 2), 2, "cut.jpg");
  EXPECT_TRUE(s);
  // This compares the whole log, so the query must have passed silently and the read must have
  // warned just once.
  EXPECT_EQ(Log("warning.log"),
            "wrn: ImageJPGRead: cut.jpg - Premature end of JPEG file\n");
  struct Case {
    const char *name;
    std::string file;
    const char *message;
  };
  // Just the two-byte start marker followed by an end marker, with no frame between them.
  std::string noImage = good.substr(0, 2) + std::string("\xFF\xD9", 2);
  const Case cases[] = {
      {"empty", "", "err: ImageJPGQuery: empty - Empty input file\n"},
      {"text", "not a jpeg at all", "err: ImageJPGQuery: text - Not a JPEG file: starts with 0x6e 0x6f\n"},
      {"noimage", noImage, "err: ImageJPGQuery: noimage - JPEG datastream contains no image\n"},
      {"header", good.substr(0, 30), "wrn: ImageJPGQuery: header - Premature end of JPEG file\n"},
  };
  for (const Case &c : cases) {
    // Without this, a message left by an earlier case could satisfy the search below.
    remove(Path("error.log").c_str());
    remove(Path("warning.log").c_str());
    EXPECT_FALSE(Decode(c.file, 2, c.name)) << c.name;
    // The logs are joined because the cut header is reported as a warning and the other cases as
    // errors.
    std::string logs = Log("warning.log") + Log("error.log");
    EXPECT_NE(logs.find(c.message), std::string::npos) << c.name << ": " << logs;
  }
  if (HaveTool("convert")) {
    ASSERT_EQ(Shell("convert in.ppm -colorspace CMYK cmyk.jpg"), 0);
    remove(Path("error.log").c_str());
    EXPECT_FALSE(Decode(ReadFile(Path("cmyk.jpg")), 2, "cmyk.jpg"));
    EXPECT_EQ(Log("error.log"), "err: ImageJPGQuery: cmyk.jpg - CMYK JPEGs are not supported\n");
  }
}

}  // namespace
