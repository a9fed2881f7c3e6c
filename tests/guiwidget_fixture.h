// Widget tests: the gui fixture with images and animations loaded from files the
// test writes, a small 16-bit display to draw on, and widgets made by type id and
// linked into a layer, watched from birth like the fixture's plain guis.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/system.h"
#include "gui/guianimation.h"
#include "gui/guibutton.h"
#include "glyph_sheet.h"
#include "gui_fixture.h"
#include "image_fixture.h"
#include "media/animation.h"
#include "media/image.h"
#include "media/video.h"

class GuiWidgetTest : public GuiTest {
 protected:
  // The font every caption falls back on; its glyphs are 5 high.
  GlyphSheet sheet = MakeGlyphSheet({"abcdef", "ABC"}, 5);
  VideoSurface display = {};
  std::vector<u8> displayPixels;

  void SetUp() override {
    GuiTest::SetUp();
    cvarForceImageUncompress = CVarCreateInt("ForceImageUncompress", 0, 0);
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    display.vsWidth = 64;
    display.vsHeight = 32;
    display.vsBytesPerPixel = 2;
    display.vsPitch = 128;
    display.vsClipX2 = 63;
    display.vsClipY2 = 31;
    displayPixels.assign(64 * 32 * 2, 0);
    display.vsPixels = displayPixels.data();
    display.vsDataSize = (i32)displayPixels.size();
    videoPrimary = &display;
    videoTransparentColor = 0xFF00FF;
    videoTransparentKey = imagetest::Pixel565(0xFF00FF);
    systemInfo.systemFrameCount = 0;
    PutFont("font/default_aliased", sheet);
  }
  static void PutFont(const std::string &base, const GlyphSheet &glyphs) {
    Put(base + ".pcx", glyphs.Pcx());
    Put(base + ".tf.p", glyphs.PropFile());
  }
  void TearDown() override {
    videoPrimary = nullptr;
    GuiTest::TearDown();
  }

  u32 Pixel(int x, int y) const {
    u16 v;
    memcpy(&v, &displayPixels[(size_t)y * display.vsPitch + 2 * x], 2);
    return v;
  }

  // One tick and the positioning of a drawn frame, as the frame loop runs them.
  static void Tick() {
    systemInfo.systemFrameCount++;
    GuiSendTopLevel(GUI_EVENT_ANIMATE, NULL);
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  }

  // An 8-bit PCX of w x h pixels of colour (1 red, 2 green, 3 blue), with the
  // transparent colour at the listed pixels.
  static void PutFrame(const std::string &name, int w, int h, u8 colour,
                       const std::vector<std::pair<int, int>> &holes = {}) {
    std::vector<u8> pixels((size_t)w * h, colour);
    for (const auto &xy : holes) pixels[(size_t)xy.second * w + xy.first] = 0;
    Put(name, imagetest::MakePcx8(w, h, pixels, imagetest::kPal));
  }
  static i32 IDOf(const char *name) {
    Res *r = ResByName(name, 0);
    return r ? r->rID : -1;
  }

  // A widget of type made by type id, linked as parent's last child at (x, y), with
  // its loaded procedure run as after a file, and watched.
  template <typename T>
  T *Make(i32 type, const char *name, Gui *parent, i32 x = 0, i32 y = 0) {
    Res *r = ResCreateWithPropFileByTypeID(type, 0, name, NULL);
    Gui *g = (Gui *)r;
    g->gX = x;
    g->gY = y;
    if (parent) {
      EXPECT_EQ(GuiAddChild(&parent->res, r), 1);
    }
    ResTypeLoaded(r, 0);
    Watch(g);
    return (T *)r;
  }
  GuiAnimation *Anim(const char *name, Gui *parent, i32 x = 0, i32 y = 0) {
    return Make<GuiAnimation>(GuiAnimationTypeID(), name, parent, x, y);
  }
  GuiButton *Button(const char *name, Gui *parent, i32 x = 0, i32 y = 0) {
    return Make<GuiButton>(GuiButtonTypeID(), name, parent, x, y);
  }
  static Gui *G(void *widget) { return (Gui *)widget; }

  // Top left of what is drawn on the display; (-1, -1) when nothing is.
  std::pair<int, int> DrawnCorner() const {
    int left = -1, top = -1;
    for (int y = 0; y < display.vsHeight; y++)
      for (int x = 0; x < display.vsWidth; x++)
        if (Pixel(x, y)) {
          if (top < 0) top = y;
          if (left < 0 || x < left) left = x;
        }
    return {left, top};
  }
  void ClearDisplay() { std::fill(displayPixels.begin(), displayPixels.end(), 0); }
};
