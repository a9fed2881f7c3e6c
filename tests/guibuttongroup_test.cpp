// Button groups: cycling on a click released over the shown child, radio groups
// selected at creation, by a click and through "RadioGroupSelectedID", a disabled
// group, and the hidden or inert group that keeps the walk out of its children.
#include <gtest/gtest.h>

#include <string>

#include "gui/guibuttongroup.h"
#include "guiwidget_fixture.h"

namespace {

class GuiButtonGroupTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    PutFrame("b.pcx", 10, 10, 1);
    l = Layer("L");
  }
  // A group at (x, 0) with n 10 x 10 buttons "NAME/0".. on the same spot.
  GuiButtonGroup *Group(const char *name, int n, i32 x = 0, i32 radio = -1) {
    GuiButtonGroup *g = Make<GuiButtonGroup>(GuiButtonGroupTypeID(), name, l, x, 0);
    g->gRadioGroupID = radio;
    for (int i = 0; i < n; i++) {
      GuiButton *b = Button((std::string(name) + "/" + std::to_string(i)).c_str(), G(g));
      b->gUpID = IDOf("b.pcx");
      GuiButtonUpdateAnimation(b, 1);
    }
    return g;
  }
  // Index of the shown child, -1 for none.
  static int Shown(GuiButtonGroup *g) {
    Gui *active = GuiButtonGroupGetActive(g);
    int i = 0;
    for (Gui *c = GuiByID(g->gui.gChildID); c; c = GuiByID(c->gNextID), i++)
      if (c == active) return i;
    return -1;
  }
  // A press and release at (x, y) after the pointer moved there; the events the
  // guis got besides "@input".
  static std::string Click(i32 x, i32 y) {
    Tick();
    Motion(x, y);
    std::string s = Press(x, y);
    std::string r = Release(x, y);
    return s + (s.empty() || r.empty() ? "" : ", ") + r;
  }
  Gui *l = nullptr;
};

TEST_F(GuiButtonGroupTest, AClickReleasedOverTheShownChildCyclesAndActivatesTheGroup) {
  GuiButtonGroup *two = Group("two", 2, 0);
  GuiButtonGroup *one = Group("one", 1, 20);
  Take();
  EXPECT_EQ(Shown(two), 0);
  // The hover is the shown child, never the group or the child behind it.
  EXPECT_EQ(Click(5, 5),
            "two/0 mousedown, two/0 mousedown, two/0 mouseup, two/0 activate, two/0 mouseup, "
            "two activate, two/1 activate");
  EXPECT_EQ(Shown(two), 1);
  Click(5, 5);
  EXPECT_EQ(Shown(two), 0);
  EXPECT_NE(Click(25, 5).find("one activate"), std::string::npos);
  EXPECT_EQ(Shown(one), 0);

  // Pressed on the child and released elsewhere: nothing; over it: once; a second
  // release without a press: nothing.
  Tick();
  Motion(5, 5);
  Press(5, 5);
  guiHover = -1;
  Release(50, 5);
  EXPECT_EQ(Shown(two), 0);
  EXPECT_EQ(two->gPressed, 0);
  Tick();
  Motion(5, 5);
  Press(5, 5);
  Release(5, 5);
  EXPECT_EQ(Shown(two), 1);
  Release(5, 5);
  EXPECT_EQ(Shown(two), 1);

  // Disabled: the child still hears of the input, the group neither cycles nor fires.
  two->gui.gDisabled = 1;
  const std::string got = Click(5, 5);
  EXPECT_EQ(Shown(two), 1);
  EXPECT_NE(got.find("two/1 mousedown"), std::string::npos) << got;
  EXPECT_EQ(got.find("two activate"), std::string::npos) << got;
}

TEST_F(GuiButtonGroupTest, RadioGroupsSelectTheFirstAtCreationAndTheClickedOneLater) {
  GuiButtonGroup *g[3];
  for (int i = 0; i < 3; i++) {
    g[i] = Group(("r" + std::to_string(i)).c_str(), 2, 20 * i, 5);
    GuiCall(G(g[i]), GUI_EVENT_CREATE, NULL);
  }
  GuiButtonGroup *other = Group("other", 2, 100, 6);
  GuiCall(G(other), GUI_EVENT_CREATE, NULL);
  EXPECT_EQ(Shown(g[0]), 1);
  EXPECT_EQ(Shown(g[1]), 0);
  EXPECT_EQ(Shown(g[2]), 0);
  EXPECT_EQ(Shown(other), 1);

  Click(45, 5);
  EXPECT_EQ(Shown(g[0]), 0);
  EXPECT_EQ(Shown(g[1]), 0);
  EXPECT_EQ(Shown(g[2]), 1);
  for (GuiButtonGroup *x : g) EXPECT_EQ(x->gRadioGroupSelectedID, g[2]->gui.res.rID);
  EXPECT_EQ(Shown(other), 1);  // another number is left alone
  // A second click on the selected one keeps it selected.
  Click(45, 5);
  EXPECT_EQ(Shown(g[2]), 1);

  // Written on any member, the property selects the group it names.
  i32 selected = -1;
  ASSERT_TRUE(ResPropSetResID(&g[0]->gui.res, "RadioGroupSelectedID", g[1]->gui.res.rID));
  EXPECT_EQ(Shown(g[1]), 1);
  EXPECT_EQ(Shown(g[2]), 0);
  ASSERT_TRUE(ResPropGetResID(&g[2]->gui.res, "RadioGroupSelectedID", &selected));
  EXPECT_EQ(selected, g[1]->gui.res.rID);
  // An id of nothing, or of a gui that is no group, clears the group written.
  ASSERT_TRUE(ResPropSetResID(&g[0]->gui.res, "RadioGroupSelectedID", 99999));
  EXPECT_EQ(g[0]->gRadioGroupSelectedID, -1);
  g[2]->gRadioGroupSelectedID = 7;
  ASSERT_TRUE(ResPropSetResID(&g[2]->gui.res, "RadioGroupSelectedID", l->res.rID));
  EXPECT_EQ(g[2]->gRadioGroupSelectedID, -1);
  EXPECT_EQ(Shown(g[1]), 1);
}

TEST_F(GuiButtonGroupTest, AHiddenOrInertGroupKeepsEveryEventFromItsChildren) {
  GuiButtonGroup *g = Group("g", 2);
  Tick();
  GuiHitTest hit = {5, 5, -1};
  GuiSendTopLevel(GUI_EVENT_HIT_TEST, &hit);
  EXPECT_EQ(hit.hitID, GuiByID(g->gui.gChildID)->res.rID);

  struct Case {
    const char *what;
    void (*make)(GuiButtonGroup *);
  };
  const Case cases[] = {
      {"hidden", [](GuiButtonGroup *x) { x->gui.gHidden = 1; }},
      {"stale active child", [](GuiButtonGroup *x) { x->gActiveButtonID = 99999; }},
  };
  for (const Case &c : cases) {
    GuiButtonGroup *x = Group(c.what, 2, 40);
    Gui *child = GuiByID(x->gui.gChildID);
    Tick();
    c.make(x);
    for (i32 code : {GUI_EVENT_POSITION, GUI_EVENT_HIT_TEST, GUI_EVENT_HIDE, GUI_EVENT_SHOW,
                     GUI_EVENT_RADIO})
      EXPECT_EQ(GuiCall(G(x), code, NULL), 1) << c.what << " code " << code;
    for (i32 code : {GUI_EVENT_NEEDS_ANIMATE, GUI_EVENT_IS_VISIBLE, GUI_EVENT_WANTS_INPUT,
                     GUI_EVENT_ACTIVATE, GUI_EVENT_CREATE})
      EXPECT_EQ(GuiCall(G(x), code, NULL), 0) << c.what << " code " << code;
    child->gX = 77;
    Take();
    GuiHitTest h = {45, 5, -1};
    GuiSendTopLevel(GUI_EVENT_HIT_TEST, &h);
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
    EXPECT_EQ(h.hitID, -1) << c.what;
    EXPECT_EQ(child->gScreenX, 40) << c.what;  // not positioned anew
    EXPECT_EQ(Take().find(std::string(c.what) + "/"), std::string::npos) << c.what;
    x->gui.gHidden = 1;
  }
}

}  // namespace
