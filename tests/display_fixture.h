// A resource manager and the file layer in a fresh working directory with a
// display surface over test memory, for tests that load images and fonts and
// read back what was drawn: 16-bit 5-6-5, or 8-bit with a palette of the test's.
#pragma once

#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/system.h"
#include "glyph_sheet.h"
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
    ResInit(RES_POOL_MAIN_SIZE);
    UseDisplay(2, 64, 32);
  }
  void TearDown() override {
    videoPrimary = nullptr;
    CVarUnInit();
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
  // Glyphs of a test-made sheet at their pen positions, as a test expects them drawn.
  struct Pen {
    unsigned char ch;
    int x, y;
  };
  const int kWholeDisplay[4] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  // The 16-bit display as it must look when it was filled with bg and then the pens'
  // glyphs were drawn, their transparent pixels left out, inside the clip rectangle
  // x1, y1, x2, y2 (inclusive).
  std::vector<u32> ExpectedText(const GlyphSheet &sheet, const std::vector<Pen> &pens, u32 bg,
                                const int clip[4]) const {
    std::vector<u32> frame((size_t)display.vsWidth * display.vsHeight, bg);
    for (const Pen &p : pens) {
      const GlyphSheet::Glyph *g = sheet.Find(p.ch);
      for (int gy = 0; g && gy < g->h; gy++)
        for (int gx = 0; gx < g->w; gx++) {
          const int x = p.x + gx, y = p.y + gy;
          const u32 rgb = sheet.GlyphRgb(p.ch, gx, gy);
          if (x < clip[0] || y < clip[1] || x > clip[2] || y > clip[3] || x < 0 || y < 0 ||
              x >= display.vsWidth || y >= display.vsHeight || rgb == GlyphSheet::kTransparent)
            continue;
          frame[(size_t)y * display.vsWidth + x] = imagetest::Pixel565(rgb);
        }
    }
    return frame;
  }
  // Every display pixel against want; the first few differences are reported.
  void ExpectFrame(const std::vector<u32> &want, const std::string &what) const {
    int wrong = 0;
    for (int y = 0; y < display.vsHeight; y++)
      for (int x = 0; x < display.vsWidth; x++)
        if (Pixel(x, y) != want[(size_t)y * display.vsWidth + x] && wrong++ < 5)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << Pixel(x, y)
                        << ", want " << want[(size_t)y * display.vsWidth + x];
  }
  static bool Logged(const char *file, const std::string &text) {
    return ReadFile(file).find(text) != std::string::npos;
  }
};
