// Buttons and button styles: the animation of each state with its fall-backs, the
// press and release through the router with "@activate" on release, a drag off the
// button, a button released by its own label, the caption offset while down, the
// focus shown per layer.
#include <gtest/gtest.h>

#include <string>

#include "guiwidget_fixture.h"
#include "res/respool.h"

namespace {

class GuiButtonTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    // One image per state, each of its own size so the widget's size shows which.
    PutFrame("up.pcx", 10, 10, 1);
    PutFrame("down.pcx", 11, 10, 2);
    PutFrame("sel.pcx", 12, 10, 3);
    PutFrame("hil.pcx", 13, 10, 1);
    up = IDOf("up.pcx"), down = IDOf("down.pcx"), sel = IDOf("sel.pcx"), hil = IDOf("hil.pcx");
  }
  // A style of the given ids, loaded from its file.
  GuiButtonStyle *Style(const char *name, const std::string &props) {
    Put(std::string(name) + ".p", props);
    Res *r = ResByName(name, 0);
    EXPECT_EQ(r ? r->rTypeID : -1, GuiButtonStyleTypeID());
    return (GuiButtonStyle *)r;
  }
  static i32 Shown(GuiButton *b) { return GuiAnimationPlayer(G(b))->AnimationID; }
  i32 up = -1, down = -1, sel = -1, hil = -1;
};

TEST_F(GuiButtonTest, EachStateShowsItsAnimationWithTheFallBacks) {
  Put("full.gbs.p", "{ UpID = \"up.pcx\"; DownID = \"down.pcx\"; SelectedID = \"sel.pcx\"; "
                    "HilightedID = \"hil.pcx\"; }");
  Put("upOnly.gbs.p", "{ UpID = \"up.pcx\"; }");
  Put("noUp.gbs.p", "{ DownID = \"down.pcx\"; }");
  struct Case {
    const char *style;  // a style file, or NULL
    i32 own[4];         // the button's own up, down, selected, hilighted
    i32 want[4];        // shown in states up, down, selected, hilighted
  };
  const Case cases[] = {
      {NULL, {up, -1, -1, -1}, {up, up, up, up}},
      {NULL, {up, down, sel, hil}, {up, down, sel, hil}},
      {NULL, {up, -1, sel, -1}, {up, up, sel, sel}},
      {NULL, {-1, down, -1, -1}, {-1, down, -1, -1}},
      // A style that resolves replaces every own id, also with -1.
      {"full.gbs", {hil, hil, hil, up}, {up, down, sel, hil}},
      {"upOnly.gbs", {-1, down, sel, hil}, {up, up, up, up}},
      {"noUp.gbs", {up, -1, -1, -1}, {-1, down, -1, -1}},
      // An id that names no style leaves the button's own.
      {"up.pcx", {up, down, -1, -1}, {up, down, up, up}},
  };
  Gui *l = Layer("L");
  int row = 0;
  for (const Case &c : cases) {
    GuiButton *b = Button(("b" + std::to_string(row++)).c_str(), l);
    b->gUpID = c.own[0], b->gDownID = c.own[1], b->gSelectedID = c.own[2];
    b->gHilightedID = c.own[3];
    if (c.style) b->gStyleID = IDOf(c.style);
    for (i32 state = 0; state < 4; state++) {
      GuiButtonSetState(b, state);
      EXPECT_EQ(Shown(b), c.want[state]) << "row " << row << " state " << state;
    }
  }
  // The animation follows a changed style within one tick and the widget takes its size.
  GuiButton *b = Button("late", l);
  EXPECT_EQ(Shown(b), -1);
  ASSERT_TRUE(ResPropSetResID(&b->anim.gui.res, "StyleID", IDOf("full.gbs")));
  Tick();
  EXPECT_EQ(Shown(b), up);
  EXPECT_EQ(b->anim.gui.gWidth, 10);
  b->gState = GUI_BUTTON_HILIGHTED;
  Tick();
  EXPECT_EQ(b->anim.gui.gWidth, 13);
}

TEST_F(GuiButtonTest, AClickActivatesOnReleaseAndADragStillActivatesThePressedButton) {
  Gui *l = Layer("L");
  GuiButton *a = Button("A", l, 0, 0);
  GuiButton *b = Button("B", l, 20, 0);
  for (GuiButton *x : {a, b}) x->gStyleID = Style("s.gbs", "{ UpID = \"up.pcx\"; }")->res.rID;
  Tick();
  Take();
  EXPECT_EQ(Motion(5, 5), "A mouseenter, A mousemove");
  EXPECT_EQ(a->gState, GUI_BUTTON_HILIGHTED);
  // The router's label first, then the button's own; no "@activate" on the press.
  EXPECT_EQ(Press(5, 5), "A mousedown, A mousedown");
  EXPECT_EQ(a->gState, GUI_BUTTON_DOWN);
  EXPECT_EQ(a->gCaptured, 1);
  EXPECT_EQ(Motion(6, 5), "A mousemove, A mousemove");
  EXPECT_EQ(Release(6, 5), "A mouseup, A activate, A mouseup");
  EXPECT_EQ(a->gState, GUI_BUTTON_HILIGHTED);
  EXPECT_EQ(a->gCaptured, 0);

  // Pressed on A, dragged over B and released there: the hover stays on A during the
  // capture, so A stays down and activates, once; B never does.
  EXPECT_EQ(Press(6, 5), "A mousedown, A mousedown");
  EXPECT_EQ(Motion(25, 5), "A mousemove, A mousemove");
  EXPECT_EQ(a->gState, GUI_BUTTON_DOWN);
  EXPECT_EQ(Release(25, 5), "A mouseup, A activate, A mouseup");
  EXPECT_EQ(Motion(26, 5), "A mouseleave, B mouseenter, B mousemove");
  EXPECT_EQ(a->gState, GUI_BUTTON_UP);
  EXPECT_EQ(b->gState, GUI_BUTTON_HILIGHTED);
  // A release that finds the button not down activates nothing.
  b->gState = GUI_BUTTON_HILIGHTED;
  EXPECT_EQ(Release(26, 5), "");

  // Captured but no longer under the pointer, a motion shows it hilighted.
  a->gCaptured = 1;
  InputEvent motion = Mouse(INPUT_MOUSEMOTION, 0, 40, 40);
  EXPECT_EQ(GuiButtonInput(a, &motion), 0);
  EXPECT_EQ(a->gState, GUI_BUTTON_HILIGHTED);
  EXPECT_EQ(Take(), "A mousemove");
}

TEST_F(GuiButtonTest, APressOnTheButtonKeepsTheInputFromItsChildren) {
  Gui *l = Layer("L");
  GuiButton *a = Button("A", l);
  a->gUpID = up;
  Child("kid", G(a), 0, 0, 1, 1);
  Tick();
  Motion(5, 5);
  Take();
  InputEvent press = Mouse(INPUT_MOUSE1, INPUT_FLAG_DOWN, 5, 5);
  GuiInputHandler(&press);
  EXPECT_EQ(Take(), "A mousedown, L input, A input, A mousedown");
  InputEvent move = Mouse(INPUT_MOUSEMOTION, 0, 5, 5);
  GuiInputHandler(&move);
  EXPECT_EQ(Take(), "L input, A input, A mousemove, kid input, A mousemove");
  // Released away from every button, the children hear of it.
  guiHover = -1;
  InputEvent release = Mouse(INPUT_MOUSE1, INPUT_FLAG_UP, 50, 50);
  EXPECT_EQ(GuiButtonInput(a, &release), 0);
  EXPECT_EQ(a->gState, GUI_BUTTON_UP);
}

TEST_F(GuiButtonTest, AButtonReleasedByItsOwnActivateSendsNoMouseUp) {
  Gui *l = Layer("L");
  ResMark("button");
  GuiButton *a = Button("A", l);
  a->gUpID = up;
  Tick();
  Take();
  Motion(5, 5);
  EXPECT_EQ(Press(5, 5), "A mousedown, A mousedown");
  Hook() = [](Gui *, i32 code) {
    if (code == GUI_EVENT_ACTIVATE) ResRelease("button");
  };
  EXPECT_EQ(Release(5, 5), "A mouseup, A activate");
  Hook() = nullptr;
  EXPECT_EQ(GuiByID(l->gChildID), nullptr);
}

TEST_F(GuiButtonTest, TheCaptionMovesOnlyWhileDown) {
  Gui *l = Layer("L");
  GuiButton *b = Button("b", l);
  EXPECT_EQ(b->gTextDownOffsetX, 1);
  EXPECT_EQ(b->gTextDownOffsetY, 1);
  ASSERT_TRUE(ResPropSetInt(&b->anim.gui.res, "TextDownOffsetY", 3));
  for (i32 state = 0; state < 4; state++) {
    b->gState = state;
    i32 x = -1, y = -1;
    ASSERT_TRUE(ResPropGetInt(&b->anim.gui.res, "TextOffsetX", &x));
    ASSERT_TRUE(ResPropGetInt(&b->anim.gui.res, "TextOffsetY", &y));
    EXPECT_EQ(x, state == GUI_BUTTON_DOWN ? 1 : 0) << state;
    EXPECT_EQ(y, state == GUI_BUTTON_DOWN ? 3 : 0) << state;
  }
  // Drawn, the caption moves by the offsets while down, and only then.
  if (StrTableGetCurrent() < 0) StrTableCreateSelect("captions");
  b->anim.gui.gX = 4;
  b->anim.gTextX = 2;
  b->anim.gTextY = 1;
  b->anim.gTextID = StrTableAdd("ab");
  for (i32 state : {GUI_BUTTON_DOWN, GUI_BUTTON_HILIGHTED}) {
    b->gState = state;
    ClearDisplay();
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
    const bool down = state == GUI_BUTTON_DOWN;
    EXPECT_EQ(DrawnCorner(), std::make_pair(down ? 7 : 6, down ? 4 : 1)) << state;
  }
}

TEST_F(GuiButtonTest, TheFocusedButtonOfTheActiveLayerShowsSelectedAndEachLayerKeepsItsOwn) {
  Gui *l1 = Layer("L1");
  GuiButton *a = Button("a", l1);
  GuiButton *a2 = Button("a2", l1, 20, 0);
  Gui *l2 = Layer("L2");
  GuiButton *b = Button("b", l2, 0, 20);
  for (GuiButton *x : {a, a2, b}) {
    x->gUpID = up, x->gSelectedID = sel, x->gHilightedID = hil;
  }
  EXPECT_EQ(GuiCall(G(a), GUI_EVENT_CAN_FOCUS, NULL), 1);
  GuiSetFocus(G(a));
  GuiSetFocus(G(b));
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Shown(b), sel);
  EXPECT_EQ(Shown(a), up);
  EXPECT_EQ(((GuiLayer *)l1)->gFocusID, a->anim.gui.res.rID);
  // The first layer active again: its own focus gui shows, the other goes back up.
  guiActiveLayer = l1->res.rID;
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Shown(a), sel);
  EXPECT_EQ(Shown(b), up);
  EXPECT_EQ(Shown(a2), up);
  // Under the pointer the focused button is hilighted, and selected again when left.
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  Motion(5, 5);
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Shown(a), hil);
  Motion(50, 50);
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Shown(a), sel);
}

}  // namespace
