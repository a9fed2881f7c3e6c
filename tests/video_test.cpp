/*
 * Checks the video module on a dummy display: colour tables, surface layouts, locks, palettes,
 * conversions and shutdown. The fixture starts the resource pool, and a test then calls Display()
 * for the depth it needs, because new surfaces take their format from the primary one; the table
 * tests call VideoCreateLUT directly and need no display. Results are read from the module's
 * globals, from surface fields and pixels, and from the boot.log and error.log files. Fatal errors
 * end the process, so they run inside EXPECT_EXIT, whose child process leaves its message in
 * error.log for the parent to read.
 */
#include <string>

#include "core/log.h"
#include "core/platform.h"
#include "core/system.h"
#include "media/video.h"
#include "res/respool.h"
#include "test_dir.h"

namespace {

// The shell sees the low byte of the exit code.
constexpr int kFatalStatus = SYSEXIT_FATAL & 0xFF;

bool Contains(const std::string &hay, const std::string &needle) {
  return hay.find(needle) != std::string::npos;
}

// Each test brings up the dummy display at the depth it needs.
class VideoTest : public TestDir {
 protected:
  void SetUp() override {
    TestDir::SetUp();
    ResInit(RES_POOL_MAIN_SIZE);  // surfaces come from the resource pool
  }
  // Undoes SetUp in reverse order, the pool before the directory fixture.
  void TearDown() override {
    ResUnInit();
    TestDir::TearDown();
  }
  // VideoInit must come first; the surface returned is the one that videoPrimary points to.
  VideoSurface *Display(int bytesPerPixel, int w = 64, int h = 48) {
    VideoInit();
    return VideoSetPrimary(w, h, bytesPerPixel, 0);
  }
};

TEST_F(VideoTest, Tables565MatchTheirDefinition) {
  VideoCreateLUT(0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(videoChannelBits[0], 5u);
  EXPECT_EQ(videoChannelBits[1], 6u);
  EXPECT_EQ(videoChannelBits[2], 5u);
  // A shift moves a masked field to its place in 0xRRGGBB: 0xF800 << 8 is 0xF80000, 0x07E0 << 5 is
  // 0xFC00 and 0x001F << 3 is 0xF8.
  EXPECT_EQ(videoChannelShift[0], 8u);
  EXPECT_EQ(videoChannelShift[1], 5u);
  EXPECT_EQ(videoChannelShift[2], 3u);
  EXPECT_EQ(videoLUT[VIDEO_RED][127], 0x7800u);
  // Entries are scaled by 31 / 255 and cut: 128 * 31 / 255 is 15.56, giving 15, and 15 << 11 is
  // 0x7800. Rounding, or a plain shift by 3, would give 16 and 0x8000.
  EXPECT_EQ(videoLUT[VIDEO_RED][128], 0x7800u);
  // Green scales by 63: 8 * 63 / 255 is 1.98, cut to 1, which is 0x0020 in the green field.
  EXPECT_EQ(videoLUT[VIDEO_GREEN][8], 0x0020u);
  EXPECT_EQ(videoLUT[VIDEO_BLUE][255], 0x001Fu);
  EXPECT_EQ(videoTransparentKey, 0xF81Fu);
  EXPECT_EQ(videoTransparentColor, 0xFF00FFu);
}

// Every 16-bit colour widened to 0xRRGGBB (each field scaled up to the nearest
// byte value at or above it) comes back through the tables as itself; this pins
// the truncating table rule for both 5-6-5 and 5-5-5.
TEST_F(VideoTest, EveryDisplayColourRoundTripsThroughRGB) {
  const u32 formats[][3] = {{0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}};
  for (const auto &m : formats) {
    VideoCreateLUT(m[0], m[1], m[2]);
    int bad = 0;
    for (u32 p = 0; p < 0x10000; p++) {
      // Skips values with bits outside the masks. In 5-5-5 that is the upper half of the range,
      // where bit 15 is set; in 5-6-5 no value is skipped.
      if (p & ~(m[0] | m[1] | m[2])) continue;
      u32 rgb = 0;
      for (int c = 0; c < 3; c++) {
        const u32 top = (1u << videoChannelBits[c]) - 1;
        const u32 low = __builtin_ctz(m[c]);
        const u32 v = (p & m[c]) >> low;
        // Rounds up because the tables cut. For a 5-bit 15, (3825 + 30) / 31 gives 124, and 124 *
        // 31 / 255 comes back as 15; rounding down would give 123, which comes back as 14.
        rgb |= ((v * 255 + top - 1) / top) << (16 - 8 * c);
      }
      // Prints no more than the first five mismatches of a format but counts them all, so a broken
      // table does not flood the output.
      if (VideoColorToPixel(rgb) != p && bad++ < 5) ADD_FAILURE() << std::hex << p;
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(VideoTest, EightBitTablesGiveTheColourItself) {
  // With full 8-bit fields the scaling by 255 / 255 loses nothing, and each field already stands
  // where 0xRRGGBB has it.
  VideoCreateLUT(0xFF0000, 0x00FF00, 0x0000FF);
  for (u32 rgb : {0x000000u, 0x123456u, 0xFF00FFu, 0xFFFFFFu}) EXPECT_EQ(VideoColorToPixel(rgb), rgb);
}

// The masks fail by being empty or by their width: 0xFC00 has six bits, while 0x0780 and 0x000F
// have four. Only green may have either five or six.
TEST_F(VideoTest, UnusableMasksAreFatal) {
  const struct {
    u32 r, g, b;
    const char *message;
  } cases[] = {
      {0, 0x07E0, 0x001F, "VideoCreateLUT: Null bitmask, going belly up..."},
      {0xF800, 0x07E0, 0, "VideoCreateLUT: Null bitmask, going belly up..."},
      {0xFC00, 0x03E0, 0x001F, "VideoCreateLUT: Non 5-bit red channel, going belly up..."},
      {0xF800, 0x0780, 0x001F, "VideoCreateLUT: Non 5/6-bit green channel, going belly up..."},
      {0xF800, 0x07E0, 0x000F, "VideoCreateLUT: Non 5-bit blue channel, going belly up..."},
  };
  for (const auto &c : cases) {
    // Removes the message of the case before, so that a match can only come from this one.
    unlink("error.log");
    EXPECT_EXIT(VideoCreateLUT(c.r, c.g, c.b), ::testing::ExitedWithCode(kFatalStatus), "");
    EXPECT_TRUE(Contains(TestSlurp("error.log"), std::string("err: ") + c.message + "\n")) << c.message;
  }
}

TEST_F(VideoTest, DisplayBootLinesFor565) {
  VideoSurface *d = Display(2, 640, 480);
  ASSERT_EQ(d, videoPrimary);
  EXPECT_EQ(d->vsFlags & VIDEO_FLAG_NATIVE, (u32)VIDEO_FLAG_NATIVE);
  EXPECT_EQ(d->vsWidth, 640);
  EXPECT_EQ(d->vsBytesPerPixel, 2);
  // The clip corner is inclusive: the last column is the width less one.
  EXPECT_EQ(d->vsClipX2, 639);
  EXPECT_EQ(d->vsClipY2, 479);
  const std::string boot = TestSlurp("boot.log");
  EXPECT_TRUE(Contains(boot, "bt!: Setting primary surface to 640x480x16 fullscreen=0\n")) << boot;
  EXPECT_TRUE(Contains(boot, "bt!: Set 640x480 at 16 bits-per-pixel mode\n")) << boot;
  EXPECT_TRUE(Contains(boot,
      "bt!: Primary Video surface is 565 - (0xf800<<8,0x07e0<<5,0x001f<<3)\n")) << boot;
  EXPECT_TRUE(Contains(boot, "bt!: VideoSetPrimary: Primary surface is")) << boot;
}

TEST_F(VideoTest, ModeLineGivesTheRealSizeAndCentre) {
  Display(2, 800, 600);
  EXPECT_TRUE(Contains(TestSlurp("boot.log"), "bt!: Set 800x600 at 16 bits-per-pixel mode\n"));
  EXPECT_EQ(systemInfo.videoCentreX, 400);
  EXPECT_EQ(systemInfo.videoCentreY, 300);
}

// Pitch follows the kind of surface. A bitmask packs one bit per pixel, so 9 pixels need 2 bytes a
// row and 3 rows take 6 bytes. In the display format 3 pixels take 6 bytes, padded to 8, which
// makes 16 for two rows; a temporary surface keeps the 6 and takes 12.
TEST_F(VideoTest, SurfaceLayouts) {
  Display(2);
  const struct {
    u32 flags;
    int w, h;
    int pitch, bpp, size;
  } cases[] = {
      {VIDEO_FLAG_PALETTIZED, 3, 2, 3, 1, 6},
      {VIDEO_FLAG_BITMASK, 9, 3, 2, 1, 6},
      {0, 3, 2, 8, 2, 16},                     // display format: rows padded to 8 bytes
      {VIDEO_FLAG_TEMPBUFFER, 3, 2, 6, 2, 12}, // scratch rows stay unpadded
  };
  for (const auto &c : cases) {
    VideoSurface *s = VideoCreate("s", NULL, c.w, c.h, c.flags, 0);
    EXPECT_EQ(s->vsPitch, c.pitch) << c.flags;
    EXPECT_EQ(s->vsBytesPerPixel, c.bpp) << c.flags;
    EXPECT_EQ(VideoGetDataSize(s), c.size) << c.flags;
    EXPECT_EQ(s->vsDataSize, c.size) << c.flags;
    EXPECT_NE(s->vsPixels, nullptr);
    EXPECT_EQ(s->vsClipX2, c.w - 1);
    // Only palettized surfaces carry a table of display colours, and on an 8-bit display even they
    // have none.
    EXPECT_EQ((s->vsPalette16 != nullptr), (c.flags & VIDEO_FLAG_PALETTIZED) != 0);
    if (!(c.flags & (VIDEO_FLAG_PALETTIZED | VIDEO_FLAG_BITMASK | VIDEO_FLAG_TEMPBUFFER))) {
      EXPECT_EQ((uintptr_t)s->vsPixels % 8, 0u);
    }
  }
}

// The platform's surface and blit hooks reach the video module: the byte count lands
// in the flags' place, so 2 asks for a scratch-memory surface.
TEST_F(VideoTest, PlatformSurfaceAndBlitHooksUseTheVideoModule) {
  VideoSurface *display = Display(2, 8, 8);
  VideoSurface s = {};
  s.vsName = "hooked";
  s.vsFlags = VIDEO_FLAG_TEMPBUFFER;
  ASSERT_EQ(VideoSDLCreateSurface(&s, 3, 2, 2), &s);
  EXPECT_EQ(s.vsWidth, 3);
  EXPECT_EQ(s.vsPitch, 6);
  ASSERT_NE(s.vsPixels, nullptr);
  VideoClear(&s, 0x1234);
  // A display of zeros lets the pixels on either side of the blit show that it wrote no further.
  VideoClear(display, 0);
  // Copies 3 x 2 pixels to (4, 5), so columns 4 to 6 of row 5 change while 3 and 7 stay 0.
  VideoSDLBlit(&s, 0, 0, 3, 2, display, 4, 5);
  u16 *row = (u16 *)VideoLock(display);
  ASSERT_NE(row, nullptr);
  // The pitch is in bytes and row steps in 16-bit pixels, hence the halving.
  row += 5 * display->vsPitch / 2;
  EXPECT_EQ(row[3], 0);
  EXPECT_EQ(row[4], 0x1234);
  EXPECT_EQ(row[6], 0x1234);
  EXPECT_EQ(row[7], 0);
  VideoUnlock(display);
  VideoFreeSoftware(&s);
}

TEST_F(VideoTest, ClearWritesTheLowByteOnEightBitSurfaces) {
  Display(1);
  VideoSurface *s = VideoCreate("s", NULL, 5, 3, 0, 0);
  VideoClear(s, 0x1234);
  const u8 *p = (const u8 *)s->vsPixels;
  // Runs over whole rows by pitch rather than width, so any padding must be filled too. Of 0x1234
  // only the low byte, 0x34, fits a pixel.
  for (int i = 0; i < s->vsPitch * s->vsHeight; i++) ASSERT_EQ(p[i], 0x34) << i;
  EXPECT_EQ(s->vsLockCount, 0);
}

TEST_F(VideoTest, ALockWithoutPixelsDrawsNothing) {
  Display(2);
  VideoSurface *s = VideoCreate("rle", NULL, 4, 4, VIDEO_FLAG_RLE, 0);
  EXPECT_EQ(s->vsPixels, nullptr);
  EXPECT_EQ(VideoLock(s), nullptr);
  EXPECT_EQ(s->vsLockCount, 0);
  VideoClear(s, 0xFFFF);  // must not touch memory
  VideoUnlock(s);         // count 0: nothing happens, no error
  EXPECT_EQ(s->vsLockCount, 0);
  // TestSlurp gives this text when there is no such file: none of the calls above logged an error.
  EXPECT_EQ(TestSlurp("error.log"), "<missing>");
}

TEST_F(VideoTest, LocksNestAndAnOverflowedCountIsFatalOnUnlock) {
  Display(2);
  VideoSurface *s = VideoCreate("s", NULL, 2, 2, 0, 0);
  ASSERT_EQ(VideoLock(s), s->vsPixels);
  ASSERT_EQ(VideoLock(s), s->vsPixels);
  EXPECT_EQ(s->vsLockCount, 2);
  VideoUnlock(s);
  VideoUnlock(s);
  EXPECT_EQ(s->vsLockCount, 0);
  // Takes the count beyond what its field can hold, so the next unlock sees a surface that is not
  // locked and ends the process. A count of exactly 0 is different: there an unlock does nothing.
  for (int i = 0; i < 200; i++) VideoLock(s);
  EXPECT_EXIT(VideoUnlock(s), ::testing::ExitedWithCode(kFatalStatus), "");
  EXPECT_TRUE(Contains(TestSlurp("error.log"), "err: VideoUnlock: Unlocking non-locked surface\n"));
}

TEST_F(VideoTest, DisplayPaletteForcesEndsAndPicksTheHighestKey) {
  Display(1);
  EXPECT_TRUE(Contains(TestSlurp("boot.log"), "bt!: Primary Video surface is 8bit Indexed\n"));
  u8 pal[768];
  // A pattern that leaves neither end as required: entry 0 starts as 0, 7, 14 and entry 255 as
  // 235, 242, 249. The checks below thus prove that VideoSetPalette overwrote them with black and
  // white.
  for (int i = 0; i < 768; i++) pal[i] = (u8)(i * 7);
  // Two entries hold the transparent magenta, so that the choice between them can be seen.
  for (int i : {10, 200}) {
    pal[i * 3] = 255;
    pal[i * 3 + 1] = 0;
    pal[i * 3 + 2] = 255;
  }
  VideoSetPalette(pal);
  const u8 *p = videoPrimary->vsPalette;
  ASSERT_NE(p, nullptr);
  // The OR is 0 only if all three bytes are 0; the AND on the next line is 255 only if all three
  // are 255.
  EXPECT_EQ(p[0] | p[1] | p[2], 0);
  EXPECT_EQ(p[765] & p[766] & p[767], 255);
  EXPECT_EQ(videoTransparentKey, 200u);
  // A later transparent colour takes the lowest matching entry.
  VideoSetTransparentColor(255, 0, 255);
  EXPECT_EQ(videoTransparentKey, 10u);
}

TEST_F(VideoTest, PaletteOnA16BitDisplayIsFatal) {
  Display(2);
  u8 pal[768] = {};
  EXPECT_EXIT(VideoSetPalette(pal), ::testing::ExitedWithCode(kFatalStatus), "");
  EXPECT_TRUE(Contains(TestSlurp("error.log"),
                       "err: VideoSetPalette: Not in an 8bit palette mode - unable to set palette\n"));
}

TEST_F(VideoTest, PalettedTo16BitMapsThroughPalette16AndMarksTheKey) {
  Display(2);
  // Runs once without and once with a pixel in the transparent colour. Index 4 occurs in the
  // image, so giving its entry the key colour must add the chroma key flag; the other entries,
  // 0x100 to 0x1FF, never equal the 5-6-5 key 0xF81F.
  for (int keyed = 0; keyed < 2; keyed++) {
    VideoSurface *s = VideoCreate("img", NULL, 3, 2, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED, 0);
    ASSERT_NE(s->vsPalette16, nullptr);
    u8 *idx = (u8 *)s->vsPixels;
    for (int i = 0; i < 6; i++) idx[i] = (u8)i;
    for (int i = 0; i < 256; i++) s->vsPalette16[i] = (u16)(0x100 + i);
    if (keyed) s->vsPalette16[4] = (u16)videoTransparentKey;
    VideoPalettedTo16Bit(s);
    // An exact comparison: the temporary and palettized flags must be gone after the conversion.
    EXPECT_EQ(s->vsFlags, keyed ? (u32)(VIDEO_FLAG_16BIT | VIDEO_FLAG_CHROMAKEY) : (u32)VIDEO_FLAG_16BIT);
    // The rows stay packed at 3 * 2 bytes, although the surface is no longer temporary and a
    // display-format one made by VideoCreate would have rows of 8.
    EXPECT_EQ(s->vsPitch, 6);
    EXPECT_EQ(s->vsBytesPerPixel, 2);
    const u16 *px = (const u16 *)s->vsPixels;
    EXPECT_EQ(px[1], 0x101);
    EXPECT_EQ(px[5], 0x105);
  }
}

TEST_F(VideoTest, PalettedToIndexedKeepsRowsAndPalette) {
  Display(1);
  VideoSurface *s = VideoCreate("img", NULL, 3, 2, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED, 0);
  EXPECT_EQ(s->vsPalette16, nullptr);  // an 8-bit display needs no display colours
  u8 *idx = (u8 *)s->vsPixels;
  for (int i = 0; i < 6; i++) idx[i] = (u8)(9 - i);
  VideoPalettedToIndexed(s);
  EXPECT_EQ(s->vsFlags, (u32)VIDEO_FLAG_PALETTIZED);
  const u8 *px = (const u8 *)s->vsPixels;
  // Reads both rows as one run of six bytes, so the second row must still start at byte 3, with no
  // padding put in.
  for (int i = 0; i < 6; i++) EXPECT_EQ(px[i], 9 - i);
}

// Each converter gets one surface that is palettized but not temporary and one that is temporary
// but not palettized. Each refusal has its own message, which shows which of the two conditions
// stopped the call.
TEST_F(VideoTest, ConversionsRefuseLastingOrUnpalettedSurfaces) {
  Display(2);
  const struct {
    u32 flags;
    void (*convert)(VideoSurface *);
    const char *message;
  } cases[] = {
      {VIDEO_FLAG_PALETTIZED, VideoPalettedToIndexed,
       "VideoPalettedToIndexed: Only surfaces stored in a temporary buffer can be converted"},
      {VIDEO_FLAG_TEMPBUFFER, VideoPalettedToIndexed,
       "VideoPalettedToIndexed: Only 8-bit Palettized images can be converted"},
      {VIDEO_FLAG_PALETTIZED, VideoPalettedTo16Bit,
       "VideoPalettedTo16Bit: Only surfaces stored in a temporary buffer can be converted"},
      {VIDEO_FLAG_TEMPBUFFER, VideoPalettedTo16Bit,
       "VideoPalettedTo16Bit: Only 8-bit Palettized images can be converted"},
  };
  for (const auto &c : cases) {
    VideoSurface *s = VideoCreate("img", NULL, 2, 2, c.flags, 0);
    unlink("error.log");
    EXPECT_EXIT(c.convert(s), ::testing::ExitedWithCode(kFatalStatus), "");
    EXPECT_TRUE(Contains(TestSlurp("error.log"), std::string("err: ") + c.message + "\n")) << c.message;
  }
}

TEST_F(VideoTest, ShutdownWithoutBlitsLogsThreeLines) {
  Display(2);
  VideoUnInit();
  const std::string boot = TestSlurp("boot.log");
  // One search for the whole text, so the lines must follow each other without a gap: VideoUnInit
  // writes its own three before the platform layer reports its shutdown.
  EXPECT_TRUE(Contains(boot,
      "bt!: VideoUnInit: UnInitializing Video\n"
      "bt!: VideoUnInit: 0 blits (0.000000 megapixels) performed for a total blit time of 0 ms\n"
      "bt!: VideoUnInit: No blits performed\n"
      "bt!: VideoSDLUnInit: UnInitializing\n")) << boot;
}

// VideoInit alone does not make a display. VideoCreate asks for the primary surface, and without
// one the process ends instead of returning a null surface.
TEST_F(VideoTest, NoDisplayIsFatalForNewSurfaces) {
  VideoInit();
  EXPECT_EXIT(VideoCreate("s", NULL, 2, 2, 0, 0), ::testing::ExitedWithCode(kFatalStatus), "");
  EXPECT_TRUE(Contains(TestSlurp("error.log"),
                       "err: VideoGetPrimary: No primary surface has been created - aborting\n"));
}

}  // namespace
