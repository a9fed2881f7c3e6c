// Image resources over the real file layer and resource manager, drawn into a
// small fake display: the fixture of the image and animation tests.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/system.h"
#include "image_fixture.h"
#include "media/image.h"
#include "res/restype.h"
#include "vfs_fixture.h"


class ImageResTest : public VfsTest {
 protected:
  VideoSurface display = {};
  std::vector<u8> displayPixels, displayPalette;

  void SetUp() override {
    VfsTest::SetUp();
    Start();
    CVarInit();
    cvarForceImageUncompress = CVarCreateInt("ForceImageUncompress", 0, 0);
    ResTypeInit();
    ResInit(RES_POOL_MAIN_SIZE);
    UseDisplay(2);
  }
  void TearDown() override {
    videoPrimary = nullptr;
    ResUnInit();
    ResTypeUnInit();
    XFileUnInit();
    VfsTest::TearDown();
  }
  // A 16 x 8 display of the given depth with pixels; 8 bits get the palette of the
  // fixtures in entries 0 to 3, grey elsewhere.
  void UseDisplay(i32 bpp) {
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    display = {};
    display.vsWidth = 16;
    display.vsHeight = 8;
    display.vsBytesPerPixel = bpp;
    display.vsPitch = 16 * bpp;
    display.vsClipX2 = 15;
    display.vsClipY2 = 7;
    displayPixels.assign(16 * 8 * bpp, 0);
    display.vsPixels = displayPixels.data();
    videoPrimary = &display;
    if (bpp == 1) {
      displayPalette.assign(768, 0);
      for (int i = 0; i < 256; i++) {
        u32 c = i < 4 ? imagetest::kPal[i] : (u32)i * 0x010101;
        displayPalette[3 * i] = (u8)(c >> 16), displayPalette[3 * i + 1] = (u8)(c >> 8),
                           displayPalette[3 * i + 2] = (u8)c;
      }
      display.vsPalette = displayPalette.data();
      videoTransparentKey = 0;
    }
  }
  static Image *Load(const char *name, u32 flags = 0) {
    Res *r = ResByName(name, flags);
    EXPECT_NE(r, nullptr) << name;
    EXPECT_EQ(r ? r->rTypeID : -1, ImageTypeID());
    return (Image *)r;
  }
  static bool Exists(const char *name) {
    struct stat st;
    return stat(name, &st) == 0;
  }
  static void SetMtime(const char *name, time_t t) {
    struct utimbuf times = {t, t};
    ASSERT_EQ(utime(name, &times), 0);
  }
  static bool Logged(const char *file, const std::string &text) {
    return ReadFile(file).find(text) != std::string::npos;
  }
};

