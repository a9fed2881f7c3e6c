// A resource manager and the file layer in a fresh working directory with a
// display surface over test memory, for tests that load images and fonts and
// read back what was drawn: 16-bit 5-6-5, or 8-bit with a palette of the test's.
#pragma once

#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/system.h"
#include "image_fixture.h"
#include "media/image.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "vfs_fixture.h"

class DisplayTest : public VfsTest {
 protected:
  VideoSurface display = {};
  std::vector<u8> displayPixels, displayPalette;

  void SetUp() override {
    VfsTest::SetUp();
    Start();
    CVarInit();
    cvarForceImageUncompress = CVarCreateInt("ForceImageUncompress", 0, 0);
    ResTypeInit();
    // A registry rebuilt by an earlier test in this process lacks the static types.
    ImageTypeID();
    TextfontStaticInit();
    ResInit(RES_POOL_MAIN_SIZE);
    UseDisplay(2, 64, 32);
  }
  void TearDown() override {
    videoPrimary = nullptr;
    ResUnInit();
    ResTypeUnInit();
    XFileUnInit();
    VfsTest::TearDown();
  }
  // A w x h display of bpp bytes per pixel, all pixels 0; an 8-bit one takes palette
  // (256 colours 0xRRGGBB) with the transparent colour at index 0.
  void UseDisplay(i32 bpp, i32 w, i32 h, const std::vector<unsigned> &palette = {}) {
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    display = {};
    display.vsWidth = w;
    display.vsHeight = h;
    display.vsBytesPerPixel = bpp;
    display.vsPitch = w * bpp;
    display.vsClipX2 = w - 1;
    display.vsClipY2 = h - 1;
    displayPixels.assign((size_t)w * h * bpp, 0);
    display.vsPixels = displayPixels.data();
    display.vsDataSize = (i32)displayPixels.size();
    videoPrimary = &display;
    videoTransparentColor = 0xFF00FF;
    videoTransparentKey = imagetest::Pixel565(0xFF00FF);
    if (bpp == 1) {
      displayPalette.assign(768, 0);
      for (int i = 0; i < 256 && i < (int)palette.size(); i++) {
        displayPalette[3 * i] = (u8)(palette[i] >> 16);
        displayPalette[3 * i + 1] = (u8)(palette[i] >> 8);
        displayPalette[3 * i + 2] = (u8)palette[i];
      }
      display.vsPalette = displayPalette.data();
      videoTransparentKey = 0;
    }
  }
  u32 Pixel(int x, int y) const {
    if (display.vsBytesPerPixel == 1) return displayPixels[(size_t)y * display.vsPitch + x];
    u16 v;
    memcpy(&v, &displayPixels[(size_t)y * display.vsPitch + 2 * x], 2);
    return v;
  }
  void Fill(u32 value) {
    for (int y = 0; y < display.vsHeight; y++)
      for (int x = 0; x < display.vsWidth; x++) {
        u8 *p = &displayPixels[(size_t)y * display.vsPitch + x * display.vsBytesPerPixel];
        if (display.vsBytesPerPixel == 1) *p = (u8)value;
        else memcpy(p, &value, 2);
      }
  }
  static bool Logged(const char *file, const std::string &text) {
    return ReadFile(file).find(text) != std::string::npos;
  }
};
