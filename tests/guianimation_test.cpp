// GuiAnimation widgets: the owned player behind the widget's properties, the size
// taken from the frame, the position with the frame offsets, the hit test on opaque
// pixels, and the frame drawn and stepped with the widget's labels.
#include <gtest/gtest.h>

#include <string>

#include "gui/guilayer.h"
#include "guiwidget_fixture.h"
#include "media/textfont.h"

namespace {

class GuiAnimationTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    // Three red frames of growing size; the first moved by (3, -2), the animation by (1, 1).
    PutFrame("anim/walk1.pcx", 4, 2, 1);
    PutFrame("anim/walk2.pcx", 6, 3, 1);
    PutFrame("anim/walk3.pcx", 8, 4, 1);
    Put("anim/walk1.pcx.p", "{ OffsetX = 3; OffsetY = -2; }");
    Put("anim/walk.anm.p", "{ OffsetX = 1; OffsetY = 1; }");
    // Green with a transparent pixel at (1, 0).
    PutFrame("holed.pcx", 4, 4, 2, {{1, 0}});
  }
  static i32 Get(GuiAnimation *w, const char *name) {
    i32 v = -99;
    EXPECT_TRUE(ResPropGetInt(&w->gui.res, name, &v)) << name;
    return v;
  }
};

TEST_F(GuiAnimationTest, MakingWidgetsLeavesAnEarlierPlayerAlone) {
  // The cursor's player is made before any widget and holds the id 0, the id a
  // zeroed widget record would name.
  resIDNext = 0;
  AnimationPlayer *cursor = (AnimationPlayer *)ResCreateWithPropFileByTypeID(
      AnimationPlayerTypeID(), 0, NULL, NULL);
  ASSERT_EQ(cursor->res.rID, 0);
  const i32 image = IDOf("holed.pcx");
  AnimationPlayerSetAnimation(cursor, image, -1);
  cursor->State = ANIMATION_STOPPED;
  cursor->Direction = ANIMATION_REVERSE;
  cursor->Loop = 0;
  const AnimationPlayer before = *cursor;
  Gui *l = Layer("L");
  GuiAnimation *w = Anim("w", l);
  Button("b", l);
  EXPECT_EQ(memcmp(&before, cursor, sizeof before), 0);
  EXPECT_NE(w->gAnimationPlayerID, 0);

  // A player id pointed elsewhere by a script is not used as a player.
  ASSERT_TRUE(ResPropSetResID(&w->gui.res, "AnimationPlayerID", image));
  EXPECT_EQ(GuiAnimationPlayer(G(w)), nullptr);
  EXPECT_FALSE(ResPropSetInt(&w->gui.res, "State", ANIMATION_PLAYING));
  EXPECT_FALSE(ResPropSetResID(&w->gui.res, "AnimationID", image));
  i32 v;
  EXPECT_FALSE(ResPropGetInt(&w->gui.res, "Loop", &v));
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(memcmp(&before, cursor, sizeof before), 0);
}

TEST_F(GuiAnimationTest, PlayerPropertiesAreTheWidgetsOwn) {
  Gui *l = Layer("L");
  l->gX = 100;
  l->gY = 50;
  GuiAnimation *w = Anim("w", l, 10, 5);
  AnimationPlayer *player = GuiAnimationPlayer(G(w));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->OwnerID, w->gui.res.rID);
  EXPECT_EQ(player->res.rName, nullptr);
  EXPECT_EQ(Get(w, "AnimationPlayerID"), player->res.rID);
  EXPECT_EQ(Get(w, "AnimationID"), -1);
  EXPECT_EQ(Get(w, "State"), ANIMATION_PLAYING);
  EXPECT_EQ(Get(w, "Loop"), 1);

  // A new animation restarts the player and resizes the widget at once.
  player->CurrentFrame = 2;
  ASSERT_TRUE(ResPropSetResID(&w->gui.res, "AnimationID", IDOf("anim/walk.anm")));
  EXPECT_EQ(Get(w, "AnimationID"), IDOf("anim/walk.anm"));
  EXPECT_EQ(Get(w, "CurrentFrame"), 0);
  EXPECT_EQ(Get(w, "FrameCount"), 3);
  EXPECT_EQ(w->gui.gWidth, 4);
  EXPECT_EQ(w->gui.gHeight, 2);
  // The frame's and the animation's offsets move the widget.
  EXPECT_EQ(Get(w, "OffsetX"), 4);
  EXPECT_EQ(Get(w, "OffsetY"), -1);
  EXPECT_FALSE(ResPropSetInt(&w->gui.res, "OffsetX", 0));
  EXPECT_EQ(w->gui.gScreenX, 114);
  EXPECT_EQ(w->gui.gScreenY, 54);

  // Each tick steps the player once; stopped, it stays.
  systemInfo.systemFrameCount = 1;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "L animate, w animate");
  EXPECT_EQ(Get(w, "CurrentFrame"), 1);
  GuiSendEvent(l, GUI_EVENT_POSITION, NULL);
  EXPECT_EQ(w->gui.gWidth, 6);
  EXPECT_EQ(w->gui.gScreenX, 111);  // the second frame has no offset of its own
  ASSERT_TRUE(ResPropSetInt(&w->gui.res, "State", ANIMATION_STOPPED));
  EXPECT_EQ(player->State, ANIMATION_STOPPED);
  systemInfo.systemFrameCount = 2;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Get(w, "CurrentFrame"), 1);

  // Played backwards without looping, the run ends at the first frame and the
  // widget hears of it.
  ASSERT_TRUE(ResPropSetInt(&w->gui.res, "Direction", ANIMATION_REVERSE));
  ASSERT_TRUE(ResPropSetInt(&w->gui.res, "Loop", 0));
  ASSERT_TRUE(ResPropSetInt(&w->gui.res, "State", ANIMATION_PLAYING));
  Take();
  systemInfo.systemFrameCount = 3;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "L animate, w animate, w animateend");
  EXPECT_EQ(Get(w, "CurrentFrame"), 0);
  EXPECT_EQ(Get(w, "State"), ANIMATION_STOPPED);

  // Without a frame the widget keeps its size and has no offsets.
  GuiSendEvent(l, GUI_EVENT_POSITION, NULL);
  EXPECT_EQ(w->gui.gScreenX, 114);
  ASSERT_TRUE(ResPropSetInt(&w->gui.res, "CurrentFrame", 7));
  GuiSendEvent(l, GUI_EVENT_POSITION, NULL);
  EXPECT_EQ(w->gui.gWidth, 4);
  EXPECT_EQ(w->gui.gScreenX, 110);
}

TEST_F(GuiAnimationTest, OnlyOpaquePixelsOfTheFrameAreHit) {
  Gui *l = Layer("L");
  Child("back", l, 0, 0, 20, 20);
  GuiAnimation *w = Anim("w", l, 2, 2);
  Child("inner", G(w), 3, 3, 1, 1);
  ASSERT_TRUE(ResPropSetResID(&w->gui.res, "AnimationID", IDOf("holed.pcx")));
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  auto hitAt = [](i32 x, i32 y) {
    GuiHitTest hit = {x, y, -1};
    GuiSendTopLevel(GUI_EVENT_HIT_TEST, &hit);
    Gui *g = GuiByID(hit.hitID);
    return std::string(g ? g->res.rName : "-");
  };
  struct Case {
    i32 x, y;
    const char *hit;
  };
  const Case cases[] = {{2, 2, "w"}, {3, 2, "back"}, {5, 4, "w"}, {6, 2, "back"}, {5, 5, "inner"}};
  for (const Case &c : cases) EXPECT_EQ(hitAt(c.x, c.y), c.hit) << c.x << "," << c.y;
  w->gIgnoreTransparency = 1;
  EXPECT_EQ(hitAt(3, 2), "w");
  w->gIgnoreTransparency = 0;

  // Hidden or disabled, the widget is not hit, but its children still are.
  for (i32 Gui::*off : {&Gui::gHidden, &Gui::gDisabled}) {
    w->gui.*off = 1;
    EXPECT_EQ(hitAt(2, 2), "back");
    EXPECT_EQ(hitAt(5, 5), "inner");
    w->gui.*off = 0;
  }
  // A player with no frame takes nothing; one with nothing to play takes the whole box.
  ASSERT_TRUE(ResPropSetResID(&w->gui.res, "AnimationID", IDOf("anim/walk.anm")));
  ASSERT_TRUE(ResPropSetInt(&w->gui.res, "CurrentFrame", 5));
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  EXPECT_EQ(hitAt(3, 2), "back");
  ASSERT_TRUE(ResPropSetResID(&w->gui.res, "AnimationID", -1));
  EXPECT_EQ(hitAt(3, 2), "w");
}

TEST_F(GuiAnimationTest, DrawShowsTheFrameAtTheWidgetThenRunsTheLabel) {
  Gui *l = Layer("L");
  GuiAnimation *w = Anim("w", l, 10, 4);
  ASSERT_TRUE(ResPropSetResID(&w->gui.res, "AnimationID", IDOf("holed.pcx")));
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, w draw");
  const u32 green = imagetest::Pixel565(0x00FF00);
  EXPECT_EQ(Pixel(10, 4), green);
  EXPECT_EQ(Pixel(11, 4), 0u);  // the transparent pixel is left alone
  EXPECT_EQ(Pixel(13, 7), green);
  EXPECT_EQ(Pixel(14, 7), 0u);
  EXPECT_EQ(Pixel(9, 4), 0u);
}

TEST_F(GuiAnimationTest, TheCaptionIsAlignedInTheBoxOrPlacedAtTextXY) {
  if (StrTableGetCurrent() < 0) StrTableCreateSelect("captions");
  Gui *l = Layer("L");
  GuiAnimation *w = Anim("w", l, 10, 8);
  w->gui.gWidth = 40;
  w->gui.gHeight = 13;
  w->gTextID = StrTableAdd("abc");
  const int tw = sheet.Width("abc");
  struct Case {
    i32 halign, hpad, textX, valign, vpad, textY;
    int x, y;
  };
  const Case cases[] = {
      {GUI_ALIGN_CENTER, 0, 0, GUI_ALIGN_MIDDLE, 0, 0, 10 + (40 - tw) / 2, 8 + 4},
      {GUI_ALIGN_RIGHT, 4, 0, GUI_ALIGN_BOTTOM, 2, 0, 10 + 40 - tw - 4, 8 + 13 - 5 - 2},
      {GUI_ALIGN_LEFT, 3, 0, GUI_ALIGN_TOP, 1, 0, 13, 9},
      // A nonzero TextX or TextY wins over its alignment.
      {GUI_ALIGN_RIGHT, 4, 5, GUI_ALIGN_MIDDLE, 0, -3, 15, 5},
  };
  for (const Case &c : cases) {
    w->gHorizontalAlign = c.halign;
    w->gHorizontalPadding = c.hpad;
    w->gTextX = c.textX;
    w->gVerticalAlign = c.valign;
    w->gVerticalPadding = c.vpad;
    w->gTextY = c.textY;
    ClearDisplay();
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
    EXPECT_EQ(DrawnCorner(), std::make_pair(c.x, c.y)) << c.halign << " " << c.textX;
  }
  // The glyphs themselves: the first row of "a" at the caption's corner.
  for (int gx = 0; gx < sheet.Find('a')->w; gx++)
    EXPECT_EQ(Pixel(15 + gx, 5), imagetest::Pixel565(sheet.GlyphRgb('a', gx, 0))) << gx;
}

TEST_F(GuiAnimationTest, TheFontComesFromTheWidgetItsAncestorsOrTheDefault) {
  PutFont("font/own", MakeGlyphSheet({"ab"}, 3));
  PutFont("font/outer", MakeGlyphSheet({"ab"}, 4));
  PutFont("font/layer", MakeGlyphSheet({"ab"}, 6));
  const i32 own = IDOf("font/own.tf"), outer = IDOf("font/outer.tf"),
            layerFont = IDOf("font/layer.tf");
  Gui *l = Layer("L");
  GuiAnimation *panel = Anim("panel", l);
  Gui *box = Child("box", G(panel));
  GuiAnimation *w = Anim("w", box);
  auto fontOf = [](GuiAnimation *a) {
    Textfont *f = GuiAnimationGetFont(G(a));
    return f ? f->res.rID : -1;
  };
  // Nothing names a font: the default, loaded on first use.
  EXPECT_EQ(fontOf(w), IDOf("font/default_aliased.tf"));
  ((GuiLayer *)l)->gFontID = layerFont;
  EXPECT_EQ(fontOf(w), layerFont);
  // The nearest widget that names one, past a plain gui, comes before the layer.
  panel->gFontID = outer;
  EXPECT_EQ(fontOf(w), outer);
  w->gFontID = own;
  EXPECT_EQ(fontOf(w), own);
  // An id that names no font draws no caption.
  w->gFontID = IDOf("holed.pcx");
  EXPECT_EQ(GuiAnimationGetFont(G(w)), nullptr);
  w->gTextID = 5;
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
}

TEST_F(GuiAnimationTest, WithoutTheDefaultFontACaptionStopsTheEngine) {
  Gui *l = Layer("L");
  GuiAnimation *w = Anim("w", l);
  Sh("rm -f font/default_aliased.pcx font/default_aliased.tf.p");
  EXPECT_EXIT(GuiSendTopLevel(GUI_EVENT_DRAW, NULL), testing::ExitedWithCode(314 & 255), "");
  // A font of its own needs no default.
  PutFont("font/own", sheet);
  w->gFontID = IDOf("font/own.tf");
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
}

}  // namespace
