// Image resources loaded through the real file layer and resource manager into a
// fake display: lasting forms, cache files and the ghost listing, hit tests,
// drawing, property files and the fatal exits on broken data.
#include <sys/stat.h>
#include <utime.h>

#include <vector>

#include "core/cvar.h"
#include "core/mem.h"
#include "core/system.h"
#include "fuzz/fuzz_fatal.h"
#include "image_fixture.h"
#include "image_res_fixture.h"
#include "media/image.h"
#include "res/propfile.h"
#include "res/restype.h"
#include "twins.h"
#include "vfs_fixture.h"

namespace {

using imagetest::kPal;
using imagetest::MakePcx8;

// Each byte goes through u8 first, because a plain char may be signed and a byte of 0x80 or more
// would then spread ones over the higher bytes. The bytes 0F 00 00 00 give 15.
u32 Le32(const std::string &s, size_t at) {
  return (u32)(u8)s[at] | (u32)(u8)s[at + 1] << 8 | (u32)(u8)s[at + 2] << 16 |
         (u32)(u8)s[at + 3] << 24;
}

// 4 x 2 of red: one fill run per row.
std::string SolidPcx() { return MakePcx8(4, 2, std::vector<u8>(8, 1), kPal); }

// The first load has no cache to use, so it encodes the PCX and leaves two files behind: the cache
// a.im1 and a dirlist.txt line describing the source. The checks walk through the cache byte by
// byte, so a change to its layout has to be matched here.
TEST_F(ImageResTest, PcxBecomesRunLengthAndWritesCacheAndGhostListing) {
  Put("a.pcx", SolidPcx());
  Image *im = Load("a.pcx");
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->Width, 4);
  EXPECT_EQ(im->Height, 2);
  // Masking both flags and comparing with one of them checks two things at once: the pixels are
  // run-length encoded, and they no longer sit in a temporary buffer.
  EXPECT_EQ(im->Surface->vsFlags & (VIDEO_FLAG_RLE | VIDEO_FLAG_TEMPBUFFER), (u32)VIDEO_FLAG_RLE);
  EXPECT_STREQ(im->Surface->vsName, im->res.rName);
  EXPECT_FALSE(im->res.rFlags & RES_FLAG_CACHED);

  const std::string cache = ReadFile("a.im1");
  // The size is 15 bytes of header, 4 of encoded pixels, 1 separator and 768 of palette.
  ASSERT_EQ(cache.size(), 788u);
  // Chromakey is set: the palette holds the transparent colour.
  const u8 header[15] = {6, 0, 0, 0, 4, 0, 2, 0, 4, 0, 0, 0, 1, 7, 2};
  // The width 4 is at offset 4, the height 2 at offset 6 and the encoded size 4 at offset 8, all
  // with the low byte first. The last two bytes are the minimum run length 7 and the 2 bytes per
  // pixel.
  EXPECT_EQ(cache.substr(0, 15), std::string((const char *)header, 15));
  // Each row is one run, a length of 4 followed by the palette index 1, and the two rows are
  // stored one after the other.
  EXPECT_EQ(cache.substr(15, 4), std::string("\x04\x01\x04\x01", 4));
  EXPECT_EQ(cache[19], 12);
  // The palette is stored as red, green, blue triples: entry 0 is the magenta key and entry 1 the
  // red of the pixels.
  EXPECT_EQ(cache.substr(20, 6), std::string("\xFF\x00\xFF\xFF\x00\x00", 6));
  EXPECT_FALSE(TwinLeft("a.im1.new"));

  struct stat st;
  ASSERT_EQ(stat("a.pcx", &st), 0);
  // The time and size in the listing are those of the source image, not of the cache made from it.
  EXPECT_EQ(ReadFile("dirlist.txt"),
            "a.pcx|" + std::to_string(st.st_mtime) + "|" + std::to_string(st.st_size) + "\n");
  EXPECT_TRUE(Logged("boot.log", "bt!: ImageIM1Write: Writing /a.im1\n"));

  // A second image of the directory joins the listing, in name order.
  Put("Z.pcx", SolidPcx());
  Load("Z.pcx");
  const std::string listing = ReadFile("dirlist.txt");
  // The order is by character code, where 'Z' (0x5A) comes before 'a' (0x61); an order that
  // ignored case would put a.pcx first.
  EXPECT_LT(listing.find("Z.pcx|"), listing.find("a.pcx|"));
}

// File times decide whether a cache is used, so the test sets them by hand. RES_FLAG_CACHED on the
// loaded image tells which way the load went.
TEST_F(ImageResTest, CacheServesUnlessOlderThanItsSource) {
  Put("a.pcx", SolidPcx());
  Load("a.pcx");
  const time_t now = time(nullptr);
  SetMtime("a.pcx", now - 100);
  SetMtime("a.im1", now - 100);  // as old as its source: used
  // The loaded image has to go first, or the next Load could hand it back without looking at the
  // files.
  ResReleaseAll();
  Image *im = Load("a.pcx");
  EXPECT_TRUE(im->res.rFlags & RES_FLAG_CACHED);
  EXPECT_EQ(im->Width, 4);
  // Two rows of one two-byte run each make 4 bytes, so the encoded form came back from the cache
  // as it was written.
  EXPECT_EQ(im->Surface->vsDataSize, 4);
  EXPECT_EQ(ImageIsTransparentAt(im, 3, 1, 0, 0), 0);

  SetMtime("a.im1", now - 200);  // strictly older: ignored and written again
  ResReleaseAll();
  im = Load("a.pcx");
  EXPECT_FALSE(im->res.rFlags & RES_FLAG_CACHED);
  struct stat st;
  ASSERT_EQ(stat("a.im1", &st), 0);
  // The old time was 200 seconds back, so a time close to now proves a rewrite. The second of
  // slack covers a file clock that runs slightly behind time().
  EXPECT_GE(st.st_mtime, now - 1);

  // With the source gone the cache alone serves, and nothing is written.
  ASSERT_EQ(remove("a.pcx"), 0);
  // The listing is removed so that its absence after the load shows that none was written.
  ASSERT_EQ(remove("dirlist.txt"), 0);
  // An old time serves as a marker: if the load rewrote the cache, the time would jump to the
  // present.
  SetMtime("a.im1", now - 300);
  ResReleaseAll();
  im = Load("a.pcx");
  EXPECT_TRUE(im->res.rFlags & RES_FLAG_CACHED);
  ASSERT_EQ(stat("a.im1", &st), 0);
  EXPECT_EQ(st.st_mtime, now - 300);
  EXPECT_FALSE(Exists("dirlist.txt"));
}

// One header byte is changed at a time, so each rejection has a single possible reason. The source
// is still there, which lets the load recover by encoding it again.
TEST_F(ImageResTest, MismatchingCachesAreRebuiltWithTheirReason) {
  struct Case {
    size_t offset;
    char value;
    const char *reason;
  } cases[] = {
      {0, 5, "version changed"},
      {13, 6, "minRunLength changed"},
      {14, 1, "bytesPerPixel changed"},
  };
  Put("a.pcx", SolidPcx());
  Load("a.pcx");
  const std::string good = ReadFile("a.im1");
  for (const Case &c : cases) {
    std::string bad = good;
    bad[c.offset] = c.value;
    // Put writes the damaged cache after the source was written, so it is not older and the age
    // check lets it through to the header check.
    Put("a.im1", bad);
    ResReleaseAll();
    Image *im = Load("a.pcx");
    EXPECT_FALSE(im->res.rFlags & RES_FLAG_CACHED) << c.reason;
    EXPECT_TRUE(Logged("debug.log", std::string("dbg: ImageIM1Query: Regenerating ") + dir_ +
                                        "/a.im1 (" + c.reason + ")\n"))
        << c.reason;
    // The rebuilt cache must equal the first one byte for byte, which also gives the next case a
    // sound starting point.
    EXPECT_EQ(ReadFile("a.im1"), good) << c.reason;
  }
  // ForceImageUncompress makes every cache unusable and every image unencoded.
  CVarSetInt(cvarForceImageUncompress, 1);
  ResReleaseAll();
  Image *im = Load("a.pcx");
  EXPECT_FALSE(im->res.rFlags & RES_FLAG_CACHED);
  EXPECT_EQ(im->Uncompress, 1);
  EXPECT_FALSE(im->Surface->vsFlags & VIDEO_FLAG_RLE);
}

// The same pixels are tested in encoded and in raw form, because the hit test has to find a pixel
// differently in each: by following the runs of a row, or by direct lookup.
TEST_F(ImageResTest, HitTestsFollowTheTransparentColour) {
  // Row 0: transparent, red, red, transparent; row 1: green, transparent, blue, blue.
  const std::vector<u8> px = {0, 1, 1, 0, 2, 0, 3, 3};
  Put("rle.pcx", MakePcx8(4, 2, px, kPal));
  Put("raw.pcx", MakePcx8(4, 2, px, kPal));
  Put("raw.pcx.p", "{\nUncompress = 1;\n}\n");
  struct Case {
    // The first four points lie one pixel outside the left, top, right and bottom edges, and
    // outside counts as transparent. The other points cover pixels of both rows.
    i32 x, y, transparent;
  } cases[] = {{-1, 0, 1}, {0, -1, 1}, {4, 0, 1}, {0, 2, 1}, {0, 0, 1}, {1, 0, 0},
               {3, 0, 1},  {0, 1, 0},  {1, 1, 1}, {2, 1, 0}, {3, 1, 0}};
  for (const char *name : {"rle.pcx", "raw.pcx"}) {
    Image *im = Load(name);
    // The second letter tells the two files apart: 'l' in rle.pcx, 'a' in raw.pcx. Without this
    // check both rounds could test the same form unnoticed.
    EXPECT_EQ((im->Surface->vsFlags & VIDEO_FLAG_RLE) != 0, name[1] == 'l') << name;
    for (const Case &c : cases)
      EXPECT_EQ(ImageIsTransparentAt(im, c.x, c.y, 4, 2), c.transparent)
          << name << " " << c.x << "," << c.y;
  }
}

// The offset from the property file is added to the position asked for: drawing at (2, 2) with
// offset (3, 1) puts the first pixel at (5, 3), which is index 3 * 16 + 5 on the 16-pixel-wide
// display.
TEST_F(ImageResTest, DrawPlacesTheImageAtItsOffset) {
  Put("a.pcx", MakePcx8(2, 1, {1, 0}, kPal));
  Put("a.pcx.p", "{\nOffsetX = 3;\nOffsetY = 1;\n}\n");
  Image *im = Load("a.pcx");
  ResDraw(&im->res, 2, 2, -1, -1);
  const u16 *d = (const u16 *)displayPixels.data();
  EXPECT_EQ(d[3 * 16 + 5], imagetest::Pixel565(0xFF0000));
  EXPECT_EQ(d[3 * 16 + 6], 0);  // the transparent pixel leaves the display alone
  // The position without the offset stays black.
  EXPECT_EQ(d[2 * 16 + 2], 0);
}

// The source has one column for each part: red left edge, green middle, blue right edge. Drawn 5
// wide, the edges keep one column each and the middle repeats three times.
TEST_F(ImageResTest, NinePatchDrawsTiledAndHitTestsItsDrawnSize) {
  Put("n.pcx", MakePcx8(3, 1, {1, 2, 3}, kPal));
  Put("n.pcx.p", "{\nType = TILE9;\nX1 = 1;\nX2 = 2;\nY1 = 0;\nY2 = 1;\nOffsetX = 9;\n}\n");
  Image *im = Load("n.pcx");
  ResDraw(&im->res, 1, 0, 5, 1);  // the offset is not applied to nine-patches
  const u16 *d = (const u16 *)displayPixels.data();
  // The drawing starts at x = 1, so columns 0 and 6 are its untouched neighbours on either side.
  const u32 want[] = {0, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00, 0x0000FF, 0};
  for (int x = 0; x < 7; x++) EXPECT_EQ(d[x], want[x] ? imagetest::Pixel565(want[x]) : 0) << x;
  // Hit tests take coordinates within the drawn image and its drawn size. Column 4 is the last of
  // 5 and opaque, although the source has just 3 columns.
  EXPECT_EQ(ImageIsTransparentAt(im, 4, 0, 5, 1), 0);
  EXPECT_EQ(ImageIsTransparentAt(im, 5, 0, 5, 1), 1);
  EXPECT_EQ(ImageIsTransparentAt(im, -1, 0, 5, 1), 1);
}

TEST_F(ImageResTest, PropertiesReadAndWrite) {
  Put("t.pcx", SolidPcx());
  // Uncompress is not set here, yet the image comes out with it on and without run-length
  // encoding: SkipMiddle brings that about.
  Put("t.pcx.p", "{\nType = TILE9;\nX1 = 1;\nX2 = 3;\nY1 = 0;\nY2 = 1;\nSkipMiddle = 1;\n}\n");
  Image *im = Load("t.pcx");
  EXPECT_EQ(im->Type, IMAGE_TILE9);
  EXPECT_EQ(im->Uncompress, 1);
  EXPECT_EQ(im->Surface->vsFlags & VIDEO_FLAG_RLE, 0u);
  EXPECT_FALSE(Exists("t.im1"));  // unencoded images are never cached on a 16-bit display
  i32 v = -1;
  // VideoFlag, Palette16 and Width are not in the property file; their values come from the loaded
  // image.
  EXPECT_TRUE(ResPropGetInt(&im->res, "VideoFlag", &v));
  EXPECT_EQ(v, (i32)im->Surface->vsFlags);
  EXPECT_TRUE(ResPropGetInt(&im->res, "Palette16", &v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(ResPropGetInt(&im->res, "Width", &v));
  EXPECT_EQ(v, 4);

  XFile *out = nullptr;
  ASSERT_EQ(XFileOpen(&out, "out.p", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  ResPropWrite(&im->res, out);
  XFileClose(&out);
  const std::string text = ReadFile("out.p");
  EXPECT_NE(text.find("Type = TILE9;"), std::string::npos) << text;
  // The mask type was never given in the property file, so this shows that defaults are written
  // out too.
  EXPECT_NE(text.find("CollisionMaskType = NONE;"), std::string::npos) << text;
  // DataSize can be asked for but is computed from the surface, so it must stay out of the written
  // file.
  EXPECT_EQ(text.find("DataSize"), std::string::npos) << text;

  // The computed properties have no value without a surface.
  ImageFreeProc(&im->res);
  EXPECT_FALSE(ResPropGetInt(&im->res, "DataSize", &v));
}

// A mask holds one bit per pixel, with the leftmost pixel in the highest bit.
TEST_F(ImageResTest, CollisionMaskFromFile) {
  UseDisplay(1);  // the mask keeps pixels other than the key, index 0 here
  Put("a.pcx", MakePcx8(12, 1, std::vector<u8>(12, 1), kPal));
  Put("mask.pcx", MakePcx8(12, 1, {1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0}, kPal));
  Put("a.pcx.p", "{\nCollisionMaskType = FILE;\nCollisionMaskFilename = \"mask.pcx\";\n}\n");
  Image *im = Load("a.pcx");
  ASSERT_NE(im->CollisionMask, nullptr);
  EXPECT_STREQ(im->CollisionMask->vsName, "a.pcx.CollisionMask");
  const u8 *bits = (const u8 *)im->CollisionMask->vsPixels;
  // The first eight pixels 1,0,1,0,1,0,1,0 give binary 10101010. The remaining 1,1,0,0 fill the
  // top of the second byte, 11000000, whose unused low bits stay zero.
  EXPECT_EQ(bits[0], 0xAA);
  EXPECT_EQ(bits[1], 0xC0);
  EXPECT_EQ(im->Width, 12);

  // A transparency mask is made to the image's size and left as it is.
  Put("b.pcx", MakePcx8(12, 1, std::vector<u8>(12, 1), kPal));
  Put("b.pcx.p", "{\nCollisionMaskType = TRANSPARENCY;\n}\n");
  im = Load("b.pcx");
  ASSERT_NE(im->CollisionMask, nullptr);
  EXPECT_EQ(im->CollisionMask->vsFlags, (u32)VIDEO_FLAG_BITMASK);
  // Twelve pixels at one bit each need two bytes per row.
  EXPECT_EQ(im->CollisionMask->vsPitch, 2);
}

// On an 8-bit display the cache is named .im2 instead of .im1, and here an unencoded image is
// cached as well.
TEST_F(ImageResTest, EightBitDisplayCachesRawRowsAndKeepsMatchingIndices) {
  UseDisplay(1);
  std::vector<u8> px(15);
  for (int i = 0; i < 15; i++) px[i] = (u8)(i % 4);
  Put("a.pcx", MakePcx8(5, 3, px, kPal));
  Put("a.pcx.p", "{\nUncompress = 1;\n}\n");
  Image *im = Load("a.pcx");
  const u8 *p = (const u8 *)im->Surface->vsPixels;
  // Rows are found through vsPitch, since a row in memory may be longer than the 5 pixels it
  // shows.
  for (int i = 0; i < 15; i++) EXPECT_EQ(p[(i / 5) * im->Surface->vsPitch + i % 5], px[i]) << i;
  EXPECT_TRUE(im->Surface->vsFlags & VIDEO_FLAG_CHROMAKEY);
  const std::string cache = ReadFile("a.im2");
  // The parts are 15 bytes of header, 5 * 3 raw pixels, and the separator with its 768 palette
  // bytes.
  ASSERT_EQ(cache.size(), 15u + 15 + 769);
  EXPECT_EQ(cache[2], 1);
  EXPECT_EQ(Le32(cache, 8), 15u);
  EXPECT_EQ(cache[14], 1);
  EXPECT_FALSE(Exists("a.im1"));

  // Palette bytes above 247 read from a cache become 255.
  std::string edited = cache;
  // The palette fills the last 768 bytes with three bytes per entry, so entry 4 starts at 799 -
  // 768 + 12 = 43.
  const size_t entry = cache.size() - 768 + 3 * 4;
  edited[entry] = (char)250, edited[entry + 1] = 3, edited[entry + 2] = (char)248;
  Put("a.im2", edited);
  SetMtime("a.im2", time(nullptr) + 10);
  ResReleaseAll();
  // The cache is read directly into a surface built by hand, which skips the resource manager. The
  // size, pitch and pixel memory are set up before the call; the palette is left null for the
  // reader to supply.
  VideoSurface s = {};
  s.vsWidth = 5;
  Image fresh = {};
  fresh.Surface = &s;
  XFile *xf = nullptr;
  ASSERT_EQ(XFileOpen(&xf, "a.im2", XFILE_MODE_READ), XFILE_STATUS_OK);
  std::vector<u8> mem(15);
  s.vsPixels = mem.data();
  s.vsPitch = 5;
  s.vsHeight = 3;
  s.vsBytesPerPixel = 1;
  ImageIM1Read(xf, "a.im2", &fresh);
  XFileClose(&xf);
  EXPECT_TRUE(fresh.res.rFlags & RES_FLAG_CACHED);
  ASSERT_NE(s.vsPalette, nullptr);
  // Entry 4 starts at 4 * 3 = 12. Its 250 and 248 have become 255, while the 3 is below the limit
  // and passes unchanged.
  EXPECT_EQ(s.vsPalette[12], 255);
  EXPECT_EQ(s.vsPalette[13], 3);
  EXPECT_EQ(s.vsPalette[14], 255);
  // The palette change does not touch the pixels, which keep their indices.
  EXPECT_EQ(mem, px);
}

// RES_FLAG_CACHED is set although no cache file exists, so for a JPEG the flag does not mean that
// a cache was read.
TEST_F(ImageResTest, JpegIsNeverCached) {
  if (!imagetest::HaveTool("cjpeg")) GTEST_SKIP() << "cjpeg missing";
  Put("a.ppm", imagetest::MakePpm(8, 8, [](int, int) -> u32 { return 0x808080; }));
  Sh("cjpeg a.ppm > a.jpg");
  Image *im = Load("a.jpg");
  EXPECT_EQ(im->Width, 8);
  EXPECT_TRUE(im->res.rFlags & RES_FLAG_CACHED);
  EXPECT_FALSE(Exists("a.im1"));
  EXPECT_FALSE(Exists("dirlist.txt"));
}

// A line is name, time and size with '|' between them, and both separators are required. In "b|
// 7|x" the space before the number is skipped and the size without digits reads as 0.
TEST_F(ImageResTest, GhostListingLines) {
  struct Case {
    const char *line;
    i32 ok;
    const char *name;
    i32 mtime, size;
  } cases[] = {
      {"a.pcx|12|34\r\n", 1, "a.pcx", 12, 34},
      {"b| 7|x", 1, "b", 7, 0},
      {"c|5", 0, "", 0, 0},
      {"", 0, "", 0, 0},
      {"\n", 0, "", 0, 0},
  };
  for (const Case &c : cases) {
    char line[64];
    StrBoundedCopy(line, c.line, sizeof line);
    ImageGhostDirEntry e = {};
    ASSERT_EQ(ImageGhostDirParseLine(line, &e), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_STREQ(e.name, c.name);
    EXPECT_EQ(e.mtime, c.mtime);
    EXPECT_EQ(e.size, c.size);
  }
  std::string longName(200, 'n');
  std::string text = longName + "|1|2";
  std::vector<char> buf(text.begin(), text.end());
  // The vector was filled from the characters alone, so the terminating null has to be added.
  buf.push_back(0);
  ImageGhostDirEntry e = {};
  ASSERT_EQ(ImageGhostDirParseLine(buf.data(), &e), 1);
  // The name of 200 characters is cut to 127, and the line is still accepted.
  EXPECT_EQ(strlen(e.name), 127u);
  char out[32];
  ImageGhostDirEntry f = {"x.pcx", -3, 9};
  ImageGhostDirFormatLine(out, sizeof out, &f);
  // The formatter adds no line break, and a negative time keeps its sign.
  EXPECT_STREQ(out, "x.pcx|-3|9");
}

// The two edges take 10 + (30 - 20) = 20 pixels and the middle is 10 wide, so valid widths are 20
// + 10n with n at least 1. A request is rounded down: 45 gives 40, while 12 is raised to the
// minimum of 30.
TEST_F(ImageResTest, NineTilesSnapAndCheckTheirControlPoints) {
  Image im = {};
  im.Type = IMAGE_TILE9;
  im.Width = 30, im.X1 = 10, im.X2 = 20;
  struct Case {
    i32 want, got;
  } cases[] = {{12, 30}, {39, 30}, {45, 40}, {49, 40}, {50, 50}};
  for (const Case &c : cases) {
    i32 out = -1;
    ImageSnapWidth(&im, c.want, &out);
    EXPECT_EQ(out, c.got) << c.want;
  }
  Image normal = im;
  normal.Type = IMAGE_NORMAL;
  i32 out = -1;
  ImageSnapWidth(&normal, 77, &out);
  // A plain image does not stretch: whatever is asked for, the answer is its own width.
  EXPECT_EQ(out, 30);
  // With X2 equal to X1 the middle is 0 wide, and no number of repeats could fill a width.
  im.X2 = im.X1;
  EXPECT_EXIT(ImageSnapWidth(&im, 40, &out), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ImageSnapWidthTile9: Invalid control points!\n"));
}

// A run-length 8-bit BMP of width x height whose pixels are the given codes.
std::string Rle8Bmp(u32 width, u32 height, const std::string &codes) {
  // The file header takes 14 bytes, the info header 40 and the palette 256 entries of 4 bytes. All
  // start as zero, so the lines below set just the fields that differ.
  std::string bmp(14 + 40 + 1024, 0);
  const auto put32 = [&](size_t at, u32 v) {
    for (int i = 0; i < 4; i++) bmp[at + i] = (char)(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, (u32)(bmp.size() + codes.size()));
  // The pixel codes start right after the palette, at 14 + 40 + 1024 = 1078.
  put32(10, (u32)bmp.size());
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1, bmp[28] = 8;
  // Compression type 1 marks 8-bit run-length codes.
  put32(30, 1);
  put32(46, 256);
  return bmp + codes;
}

// The fuzz builds end a fatal stop by unwinding back to the target: the pixels of an
// image stopped while it is read or converted come back, though no resource holds them.
TEST_F(ImageResTest, AFatalStopThatUnwindsOutOfALoadGivesThePixelsBack) {
  const struct {
    const char *name, *props;
    std::string bmp, error;
  } cases[] = {
      // The first code is a delta, which the reader refuses.
      {"delta.bmp", nullptr, Rle8Bmp(300, 400, std::string("\0\2", 2)),
       "err: ImageBMPRead: Betting this never gets used in practice\n"},
      // Read whole, then made 16-bit in a pool too small for it.
      {"big.bmp", "{\nUncompress = 1;\n}\n", Rle8Bmp(4096, 4096, std::string("\0\1", 2)),
       "err: ResDataAlloc: Resource data pool 'Main'(0) exhausted!\n"},
  };
  // FuzzFatalInstall replaces the global hooks, so they are put back at the end; otherwise later
  // fatal tests in this process would unwind instead of exiting.
  const SystemHooks saved = systemHooks;
  FuzzFatalInstall();
  for (const auto &c : cases) {
    Put(c.name, c.bmp);
    if (c.props) Put(std::string(c.name) + ".p", c.props);
    i32 before = 0;
    for (int run = 0; run < 3; run++) {
      ResMark("load");
      EXPECT_TRUE(FuzzFatalRun([&] { ResByName(c.name, 0); })) << c.name;
      // as the fuzz targets' reset does
      XFileCloseAll();
      ResRelease("load");
      // The first run may leave lasting allocations behind, so the baseline is taken after it. The
      // two runs that follow must come back to exactly that figure; a lost pixel buffer would
      // raise it.
      if (run == 0) before = memAllocatedBytes;
      EXPECT_EQ(memAllocatedBytes, before) << c.name << " " << run;
    }
    EXPECT_TRUE(Logged("error.log", c.error)) << ReadFile("error.log");
  }
  systemHooks = saved;
}

// Each case starts from an empty directory with files of its own and must end the
// engine with 314 after its error line.
TEST_F(ImageResTest, BrokenDataIsFatal) {
  // The header matches a 4 x 2 image with 4 bytes of pixel data, so the separator belongs at
  // offset 19, where this cache has a zero. A later case puts the value 12 at offset 100, exactly
  // 769 bytes before the end, and must fail all the same.
  const std::string cacheOnly = [] {
    std::string s(15 + 4 + 769, 0);
    const u8 header[15] = {6, 0, 0, 0, 4, 0, 2, 0, 4, 0, 0, 0, 0, 7, 2};
    memcpy(&s[0], header, 15);
    return s;
  }();
  struct Case {
    const char *load;
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;
  } cases[] = {
      // The file the game asked for is named first, then the cache that was tried last.
      {"none.pcx", {},
       "err: ImageRead: none.pcx not found (nor its cache none.im1)\n"
       "err: ImageRead: none.im1 - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"},
      {"a.bmp", {{"a.bmp", "BM garbage"}}, "err: ImageRead: a.bmp - unsupported image format\n"},
      {"a.pcx", {{"a.im1", cacheOnly}},
       "err: ImageIM1Query: palette separator missing from " + dir_ + "/a.im1 - file corrupt?!?\n"},
      {"a.pcx", {{"a.im1", cacheOnly.substr(0, 100) + '\x0c' + std::string(768, 0)}},
       "err: ImageIM1Query: palette separator missing from " + dir_ + "/a.im1 - file corrupt?!?\n"},
      {"a.pcx",
       {{"a.pcx", SolidPcx()},
        {"a.pcx.p", "{\nType = TILE9;\nCollisionMaskType = FILE;\n}\n"}},
       "err: ImageLoaded: Collision masks can only be used with IMAGE_SINGLE for now.\n"},
      {"a.pcx",
       {{"a.pcx", SolidPcx()},
        {"a.pcx.p", "{\nCollisionMaskType = FILE;\nCollisionMaskFilename = \"m.pcx\";\n}\n"}},
       "err: ImageLoaded: The mask file 'm.pcx' does not appear to exist... goodbye cruel "
       "world.\n"},
  };
  for (const Case &c : cases) {
    // The error log goes too, so that a message from an earlier case cannot satisfy the check
    // below.
    Sh("rm -f *.pcx *.im1 *.bmp *.p error.log");
    for (const auto &f : c.files) Put(f.first, f.second);
    // The load runs in a child process, so its exit leaves the test running and nothing it loaded
    // carries over to the next case. The log is a file and can therefore be read here afterwards.
    EXPECT_EXIT(ResByName(c.load, 0), ExitedWith(314), "") << c.error;
    EXPECT_TRUE(Logged("error.log", c.error)) << ReadFile("error.log");
  }
  EXPECT_EXIT(ImageAllocProc("", 0, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ImageAllocProc: Images must have a name!\n"));
}

}  // namespace
