// Layers: joining the chain and the checks before it, embedded layers, the size
// taken from the children or the rest of the screen, the hit test of a hidden layer
// and the scroll notice that runs no label.
#include <gtest/gtest.h>

#include <string>

#include "gui_fixture.h"
#include "script/code.h"
#include "script/sstr.h"

namespace {

// A layer made as an embedded child is linked nowhere and can be checked by hand.
Gui *LooseLayer(const char *name) {
  return (Gui *)ResCreateWithPropFileByTypeID(GuiLayerTypeID(), RES_LOAD_EMBEDDED, name, NULL);
}

void Position(Gui *layer) { GuiSendEvent(layer, GUI_EVENT_POSITION, NULL); }

TEST_F(GuiTest, LayerSizeFollowsItsDirectChildrenOrTheRestOfTheScreen) {
  struct Box {
    i32 x, y, w, h;
  };
  struct Case {
    std::vector<Box> children;
    i32 w, h;
  };
  const Case cases[] = {
      {{{100, 20, 200, 100}, {0, 60, 200, 200}}, 300, 260},
      {{{-50, -40, 10, 10}}, 1, 1},  // at least 1 by 1
      {{{0, 0, 0, 0}}, 1, 1},
      {{{5, 5, 10, 10}, {-100, -100, 0, 0}}, 15, 15},
  };
  for (const Case &c : cases) {
    Gui *l = Layer("L");
    // The file's size gives way to the children's.
    l->gWidth = l->gHeight = 999;
    for (const Box &b : c.children) Child("c", l, b.x, b.y, b.w, b.h);
    // A grandchild further out does not count.
    Child("far", GuiByID(l->gChildID), 1000, 1000, 10, 10);
    Position(l);
    EXPECT_EQ(l->gWidth, c.w);
    EXPECT_EQ(l->gHeight, c.h);
  }

  // Without children: 640 x 480 less the position of the pass before.
  Gui *empty = Layer("empty");
  empty->gX = 100;
  empty->gY = 50;
  Position(empty);
  EXPECT_EQ(empty->gWidth, 640);
  EXPECT_EQ(empty->gHeight, 480);
  EXPECT_EQ(empty->gScreenX, 100);
  Position(empty);
  EXPECT_EQ(empty->gWidth, 540);
  EXPECT_EQ(empty->gHeight, 430);
}

TEST_F(GuiTest, LayersJoinTheChainInLoadOrderAndEmbeddedOnesStayOut) {
  Gui *first = Layer("first");
  Gui *second = Layer("second");
  EXPECT_EQ(guiRoot, first->res.rID);
  EXPECT_EQ(Chain(guiRoot), "first second");
  EXPECT_EQ(second->gPrevID, first->res.rID);

  Put("outer.gl.p", "{ ChildID = { GuiLayer(\"inner\") { X = 4; } }; }");
  Gui *outer = (Gui *)ResByName("outer.gl", 0);
  Gui *inner = (Gui *)ResByName("outer.gl/inner", RES_LOAD_FIND_ONLY);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(Chain(guiRoot), "first second outer.gl");
  EXPECT_EQ(inner->gParentID, outer->res.rID);
  EXPECT_EQ(inner->gX, 4);
  EXPECT_EQ(Chain(outer->gChildID), "outer.gl/inner");
  // The loaded procedure of an embedded layer does nothing, also when called again.
  Watch(inner);
  GuiLayerLoadedProc(&inner->res, RES_LOAD_EMBEDDED);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Chain(guiRoot), "first second outer.gl");
}

TEST_F(GuiTest, ALinkedLayerCannotJoinTheChain) {
  Gui *other = Layer("other");
  struct Case {
    i32 Gui::*link;
    const char *field;
  };
  const Case cases[] = {
      {&Gui::gParentID, "gParentID"},
      {&Gui::gNextID, "gNextID"},
      {&Gui::gPrevID, "gPrevID"},
  };
  for (const Case &c : cases) {
    const std::string name = std::string("bad-") + c.field;
    Gui *layer = LooseLayer(name.c_str());
    layer->*c.link = other->res.rID;
    // Checked in the order of the table: a parent is reported before the others.
    if (c.link != &Gui::gParentID) layer->gParentID = -1;
    EXPECT_EXIT(GuiLayerLoadedProc(&layer->res, 0),
                ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
    const std::string line = std::string("err: GuiLayerLoadedProc: Sanity check failed: "
                                         "(Gui(guiLayer)->") +
                             c.field + ">=0) Res: " + name + "\n";
    EXPECT_TRUE(Logged("error.log", line)) << line << ReadFile("error.log");
    Sh("rm -f error.log");
  }
  Gui *all = LooseLayer("all");
  all->gParentID = all->gNextID = all->gPrevID = other->res.rID;
  EXPECT_EXIT(GuiLayerLoadedProc(&all->res, 0), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff),
              "");
  EXPECT_TRUE(Logged("error.log", "(Gui(guiLayer)->gParentID>=0) Res: all\n"));
}

TEST_F(GuiTest, AHiddenOrDisabledLayerKeepsTheHitTestOutOfItsTree) {
  Gui *l = Layer("L");
  Gui *a = Child("a", l, 10, 10, 20, 20);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  auto hitAt = [](i32 x, i32 y) {
    GuiHitTest hit = {x, y, -1};
    GuiSendTopLevel(GUI_EVENT_HIT_TEST, &hit);
    return hit.hitID;
  };
  EXPECT_EQ(hitAt(15, 15), a->res.rID);
  EXPECT_EQ(hitAt(5, 5), -1);  // inside the layer's own box, but a layer is never hit
  l->gHidden = 1;
  EXPECT_EQ(hitAt(15, 15), -1);
  l->gHidden = 0;
  l->gDisabled = 1;
  EXPECT_EQ(hitAt(15, 15), -1);
}

// Labels run from a real Script.
class GuiLayerScriptTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SStrInit();
    Put("q7.ini", "");
    CodeInit();
  }
  void TearDown() override {
    CodeUnInit();
    GuiTest::TearDown();
  }
};

TEST_F(GuiLayerScriptTest, ALayerAnswersAScrollNoticeWithoutALabel) {
  Put("log.q7", "{\n  @scroll\n  {\n    LogStr(LOG_BOOT, \"scroll %s\\n\", ResName(SELF));\n  }\n}\n");
  Gui *l = Layer("L");
  Gui *a = Child("a", l);
  l->res.rScriptID = a->res.rScriptID = ResByName("log.q7", 0)->rID;
  EXPECT_EQ(GuiCall(l, GUI_EVENT_SCROLL, NULL), 1);
  EXPECT_EQ(GuiCall(a, GUI_EVENT_SCROLL, NULL), 1);
  const std::string boot = ReadFile("boot.log");
  EXPECT_EQ(boot.find("scroll L"), std::string::npos) << boot;
  EXPECT_NE(boot.find("bt!: scroll a\n"), std::string::npos) << boot;
}

}  // namespace
