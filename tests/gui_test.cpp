// The gui core over a live resource manager: the tree send and its gates, hiding,
// the animate gate, hit tests, unlinking on release, the input router, focus,
// draw-order moves, appending children, the "ChildID" syntax and "guidir".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "core/system.h"
#include "fuzz/fuzz_fatal.h"
#include "gui_fixture.h"
#include "media/animation.h"
#include "media/input.h"

namespace {

TEST_F(GuiTest, TreeSendCoversTheSubtreeInPreOrderAndHidingPrunesIt) {
  Gui *l = Layer("L");
  Gui *a = Child("A", l);
  Gui *a1 = Child("A1", a);
  Child("A2", a);
  Child("B", l);
  Gui *m = Layer("M");
  Child("C", m);
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, A draw, A1 draw, A2 draw, B draw");
  GuiSendEvent(a, GUI_EVENT_DRAW, NULL);  // never the start's siblings
  EXPECT_EQ(Take(), "A draw, A1 draw, A2 draw");
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, A draw, A1 draw, A2 draw, B draw, M draw, C draw");

  // A gui that is hidden itself answers the hide without passing it on.
  ASSERT_TRUE(ResPropSetInt(&a1->res, "Hidden", 1));
  EXPECT_EQ(Take(), "A1 hide");
  ASSERT_TRUE(ResPropSetInt(&a->res, "Hidden", 1));
  EXPECT_EQ(Take(), "A hide, A1 hide, A2 hide");
  ASSERT_TRUE(ResPropSetInt(&a->res, "Hidden", 1));  // the same value sends nothing
  EXPECT_EQ(Take(), "");
  i32 hidden = 0;
  ASSERT_TRUE(ResPropGetInt(&a->res, "Hidden", &hidden));
  EXPECT_EQ(hidden, 1);
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, B draw");
  systemInfo.systemFrameCount = 5;
  ASSERT_TRUE(ResPropSetInt(&a->res, "Hidden", 0));
  EXPECT_EQ(Take(), "A show, A1 show, A2 show, A animate, A2 animate");
}

TEST_F(GuiTest, AnimateGateRunsEachGuiOncePerFrame) {
  Gui *l = Layer("L");
  Gui *a = Child("A", l);
  Child("A1", a);
  systemInfo.systemFrameCount = 1;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "L animate, A animate, A1 animate");
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "");

  // Hidden but active while hidden: the gui animates, its plain children do not.
  a->gHidden = 1;
  a->gActiveWhileHidden = 1;
  systemInfo.systemFrameCount = 2;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "L animate, A animate");
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw");

  // Shown by an earlier gui's label in the same pass: animated once, not twice.
  a->gActiveWhileHidden = 0;
  systemInfo.systemFrameCount = 3;
  Hook() = [a](Gui *g, i32 code) {
    if (code == GUI_EVENT_ANIMATE && g->res.rName == std::string("L")) ResPropSetInt(&a->res, "Hidden", 0);
  };
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "L animate, A show, A1 show, A animate, A1 animate");
  Hook() = nullptr;

  // Loaded after the last drawn frame began: neither animated nor drawn yet.
  systemTime = 100;
  a->res.rLoadTicks = 101;
  systemInfo.systemFrameCount = 4;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L animate, L draw");
}

TEST_F(GuiTest, AGuiReleasedByItsOwnHandlerEndsTheSendAndLeavesTheTree) {
  Gui *l = Layer("L");
  Gui *a = Child("A", l);
  ResMark("before children");
  Child("A1", a);
  Child("A2", a);
  Child("B", l);
  Hook() = [](Gui *g, i32 code) {
    if (code == GUI_EVENT_DRAW && g->res.rName == std::string("A1")) ResRelease("before children");
  };
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, A draw, A1 draw");
  Hook() = nullptr;
  EXPECT_EQ(Chain(l->gChildID), "A");
  EXPECT_EQ(a->gChildID, -1);
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, A draw");
}

// The fuzz builds end a fatal stop by unwinding back to the target; the walks'
// iterator slots, nested ones too, must come back as they do on a return.
TEST_F(GuiTest, AFatalStopThatUnwindsOutOfNestedWalksGivesTheirSlotsBack) {
  Gui *l = Layer("L");
  Gui *a = Child("A", l);
  Child("A1", a);
  Child("B", l);
  const SystemHooks saved = systemHooks;
  FuzzFatalInstall();
  static int nested, stop;
  Hook() = [](Gui *g, i32 code) {
    if (code != GUI_EVENT_DRAW) return;
    if (g->res.rName == std::string("A") && !nested++) GuiSendEvent(g, GUI_EVENT_DRAW, NULL);
    if (g->res.rName == std::string("A1") && stop) SysExit(SYSEXIT_FATAL);
  };
  // A first pass without the stop grows what grows once (the slot deck, the log).
  nested = stop = 0;
  EXPECT_FALSE(FuzzFatalRun([] { GuiSendTopLevel(GUI_EVENT_DRAW, NULL); }));
  Take();
  const i32 before = memAllocatedBytes;
  nested = 0, stop = 1;
  EXPECT_TRUE(FuzzFatalRun([] { GuiSendTopLevel(GUI_EVENT_DRAW, NULL); }));
  systemHooks = saved;
  EXPECT_EQ(Take(), "L draw, A draw, A draw, A1 draw");
  EXPECT_EQ(memAllocatedBytes, before);
  Hook() = nullptr;
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "L draw, A draw, A1 draw, B draw");
  EXPECT_EQ(memAllocatedBytes, before);
}

TEST_F(GuiTest, ReleasingLayersMovesTheRootAndFirstChildren) {
  Gui *l = Layer("L");
  Gui *a = Child("A", l);
  ResMark("b");
  Child("B", l);
  ResMark("m");
  Gui *m = Layer("M");
  EXPECT_EQ(Chain(guiRoot), "L M");
  // Freeing the root with a next sibling makes that sibling the root.
  GuiFreeProc(&l->res);
  EXPECT_EQ(guiRoot, m->res.rID);
  EXPECT_EQ(Chain(guiRoot), "M");
  // Freeing a first child makes its next sibling the first.
  GuiFreeProc(&a->res);
  EXPECT_EQ(Chain(l->gChildID), "B");
  ResRelease("m");
  EXPECT_EQ(guiRoot, -1);
  ResRelease("b");
  EXPECT_EQ(l->gChildID, -1);
}

// The only top-level gui hands the root on to what of the tree stays: moved under
// another gui it takes its children along, so none of them may become the root;
// freed, it leaves its children behind, and the first takes the root.
TEST_F(GuiTest, TheOnlyLayerMovedLeavesNoRootAndFreedLeavesItToItsChild) {
  Gui *l = Layer("L");
  Child("a", l);
  Gui *outside = Child("outside", nullptr);
  ASSERT_EQ(GuiAddChild(&outside->res, &l->res), 1);
  EXPECT_EQ(guiRoot, -1);
  EXPECT_EQ(Chain(l->gChildID), "a");
  Gui *m = Layer("M");
  Gui *b = Child("b", m);
  EXPECT_EQ(Chain(guiRoot), "M");
  GuiFreeProc(&m->res);
  EXPECT_EQ(guiRoot, b->res.rID);
}

TEST_F(GuiTest, AnAnimationEndReachesAGuiOwnerThroughItsProcedure) {
  ASSERT_NE(animationOwnerEventHook, nullptr);
  Gui *a = Child("A", Layer("L"));
  EXPECT_EQ(animationOwnerEventHook(&a->res), 1);
  EXPECT_EQ(Take(), "A animateend");
  // Any other owner is left to its own "@ANIMATEEND" label.
  EXPECT_EQ(animationOwnerEventHook(&Make("x.thing")->res), 0);
  EXPECT_EQ(Take(), "");
}

TEST_F(GuiTest, PositionsAddUpAndTheFrontMostGuiTakesTheHit) {
  Gui *l = Layer("L");
  l->gX = 100;
  l->gY = 50;
  Gui *a = Child("A", l, 10, 10, 100, 100);
  Gui *a1 = Child("A1", a, 5, 5, 20, 20);
  Gui *b = Child("B", l, 50, 50, 100, 100);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  EXPECT_EQ(a1->gScreenX, 115);
  EXPECT_EQ(a1->gScreenY, 65);
  EXPECT_EQ(b->gScreenX, 150);
  struct Case {
    i32 x, y;
    const char *hit;
  };
  auto hitAt = [](i32 x, i32 y) {
    GuiHitTest hit = {x, y, -1};
    GuiSendTopLevel(GUI_EVENT_HIT_TEST, &hit);
    Gui *g = GuiByID(hit.hitID);
    return std::string(g ? g->res.rName : "-");
  };
  const Case open[] = {{112, 62, "A"}, {116, 66, "A1"}, {155, 105, "B"}, {209, 159, "B"},
                       {109, 60, "-"}, {210, 60, "-"},  {249, 199, "B"}, {250, 199, "-"}};
  for (const Case &c : open) EXPECT_EQ(hitAt(c.x, c.y), c.hit) << c.x << "," << c.y;
  b->gDisabled = 1;
  EXPECT_EQ(hitAt(155, 105), "A");
  b->gDisabled = 0;
  a->gHidden = 1;
  EXPECT_EQ(hitAt(116, 66), "-");
  EXPECT_EQ(hitAt(155, 105), "B");
  l->gHidden = 1;
  EXPECT_EQ(hitAt(155, 105), "-");
}

class GuiRouterTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A is made first, so it has the id 0, a valid id.
    a = Child("A", nullptr, 0, 0, 10, 10);
    l = Layer("L");
    ASSERT_EQ(GuiAddChild(&l->res, &a->res), 1);
    b = Child("B", l, 20, 0, 10, 10);
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    ASSERT_EQ(a->res.rID, 0);
  }
  Gui *a = nullptr, *b = nullptr, *l = nullptr;
};

TEST_F(GuiRouterTest, CaptureKeepsThePressedGuiUntilTheRelease) {
  EXPECT_EQ(Motion(5, 5), "A mouseenter, A mousemove");
  EXPECT_EQ(Press(5, 5), "A mousedown, A activate");
  // Dragged over B: the hover stays on A and A gets the motion.
  EXPECT_EQ(Motion(25, 5), "A mousemove");
  EXPECT_EQ(guiHover, a->res.rID);
  EXPECT_EQ(Release(25, 5), "A mouseup");
  // B hears of the pointer only at the next motion.
  EXPECT_EQ(Motion(26, 5), "A mouseleave, B mouseenter, B mousemove");
  EXPECT_EQ(Press(26, 5), "B mousedown, B activate");
  // A press while still captured ends the capture first.
  EXPECT_EQ(Press(26, 5), "B mouseup, B mousedown, B activate");
  EXPECT_EQ(Release(100, 100), "B mouseup");
  EXPECT_EQ(Motion(100, 100), "B mouseleave");
  EXPECT_EQ(guiHover, -1);
  // A release outside every gui still reaches the pressed one.
  EXPECT_EQ(Press(100, 100), "");
  EXPECT_EQ(Motion(5, 5), "");
  EXPECT_EQ(Release(5, 5), "");
  EXPECT_EQ(Motion(5, 5), "A mouseenter, A mousemove");
}

TEST_F(GuiRouterTest, DisabledGuisRunNoActivateAndTheMouseCanLeaveAndReturn) {
  Motion(5, 5);
  a->gDisabled = 1;
  // A disabled gui is not hit: the pointer leaves it.
  EXPECT_EQ(Motion(6, 5), "A mouseleave");
  a->gDisabled = 0;
  EXPECT_EQ(Motion(6, 5), "A mouseenter, A mousemove");
  a->gDisabled = 1;
  EXPECT_EQ(Press(6, 5), "A mousedown");  // still the hover: "@mousedown" without "@activate"
  EXPECT_EQ(Release(6, 5), "A mouseup");
  a->gDisabled = 0;
  EXPECT_EQ(Send(Mouse(INPUT_MOUSEINACTIVE, 0, 0, 0)), "A mouseleave");
  EXPECT_EQ(guiHover, -1);
  EXPECT_EQ(Send(Mouse(INPUT_MOUSEACTIVE, 0, 25, 5)), "B mouseenter");
  EXPECT_EQ(guiHover, b->res.rID);
}

TEST_F(GuiRouterTest, KeysPassOnAndTheSwitchStopsEverything) {
  int consumed = -1;
  InputEvent key = {INPUT_TYPE_KEYBOARD, 'f', INPUT_FLAG_DOWN, 0, 0};
  GuiInputHandler(&key);
  EXPECT_EQ(Take(), "L input, A input, B input");
  EXPECT_EQ(GuiInputHandler(&key), 0);
  Take();
  Send(Mouse(INPUT_MOUSEMOTION, 0, 5, 5), &consumed);
  EXPECT_EQ(consumed, 1);
  // Mouse buttons other than the first reach the guis only as input.
  EXPECT_EQ(Send(Mouse(INPUT_MOUSE1 + 1, INPUT_FLAG_DOWN, 5, 5), &consumed), "");
  EXPECT_EQ(consumed, 1);

  EXPECT_EQ(Press(5, 5), "A mousedown, A activate");
  CVarSetInt(guiInputEnabled, 0);
  GuiInputHandler(&key);
  EXPECT_EQ(Send(Mouse(INPUT_MOUSE1, INPUT_FLAG_UP, 25, 5), &consumed), "");
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(Take(), "");
  // The release that came meanwhile is delivered with the first event after.
  CVarSetInt(guiInputEnabled, 1);
  EXPECT_EQ(Motion(25, 5), "A mouseup, A mouseleave, B mouseenter, B mousemove");
}

TEST_F(GuiTest, WithoutARootTheRouterConsumesNothing) {
  InputEvent e = Mouse(INPUT_MOUSEMOTION, 0, 5, 5);
  EXPECT_EQ(GuiInputHandler(&e), 0);  // no gui ever made: no switch either
  Gui *lone = Child("lone", nullptr, 0, 0, 10, 10);
  guiHover = lone->res.rID;
  EXPECT_EQ(GuiInputHandler(&e), 0);
  EXPECT_EQ(guiHover, -1);
  EXPECT_EQ(Take(), "");
}

TEST_F(GuiTest, MovesChangeDrawOrderAmongSiblings) {
  Gui *l = Layer("L");
  Gui *m = Layer("M");
  for (const char *name : {"a", "b", "c"}) ResTypeLoaded(&Child(name, l)->res, 0);
  auto g = [](const char *name) { return (Gui *)ResByName(name, RES_LOAD_FIND_ONLY); };
  struct Case {
    std::function<void()> move;
    const char *chain;
  };
  const Case cases[] = {
      {[&] { EXPECT_EQ(GuiMoveForward(g("a")), g("b")); }, "b a c"},
      {[&] { EXPECT_EQ(GuiMoveForward(g("c")), nullptr); }, "b a c"},
      {[&] { EXPECT_EQ(GuiBackward(g("a")), g("b")); }, "a b c"},
      {[&] { GuiToFront(g("a")); }, "b c a"},
      {[&] { GuiToBack(g("a")); }, "a b c"},
      {[&] { GuiMoveFrontOf(g("a"), g("b")); }, "b a c"},
      {[&] { GuiMoveFrontOf(g("b"), g("c")); }, "a c b"},
      {[&] { GuiBackFrontOf(g("b"), g("a")); }, "b a c"},
      {[&] { GuiBackFrontOf(g("c"), g("b")); }, "c b a"},
      {[&] { GuiMoveFrontOf(g("c"), m); }, "b a c"},  // not a sibling: to the front
      {[&] { GuiBackFrontOf(g("c"), m); }, "c b a"},
  };
  for (const Case &c : cases) {
    c.move();
    EXPECT_EQ(Chain(l->gChildID), c.chain);
  }
  // Swapping the root layer with the next one moves the root.
  GuiSwap(l, m);
  EXPECT_EQ(Chain(guiRoot), "M L");
  GuiSwap(l, g("a"));  // different parents: nothing
  EXPECT_EQ(Chain(guiRoot), "M L");

  // Before "@LOADED" every move is refused with its own line.
  Gui *fresh = Child("fresh", l);
  const std::string before = Chain(l->gChildID);
  GuiMoveForward(fresh);
  GuiBackward(fresh);
  GuiToFront(fresh);
  GuiToBack(fresh);
  GuiMoveFrontOf(fresh, g("a"));
  GuiBackFrontOf(fresh, g("a"));
  EXPECT_EQ(Chain(l->gChildID), before);
  for (const char *who : {"GuiMoveForward", "GuiBackward", "GuiToFront", "GuiToBack",
                          "GuiMoveFrontOf", "GuiBackFrontOf"})
    EXPECT_TRUE(Logged("error.log", std::string("err: ") + who +
                                        ": gui 'fresh' cannot be moved (in draw order) until "
                                        "after its @loaded event.\n"))
        << who;
}

TEST_F(GuiTest, SwapStopsOnABrokenNeighbour) {
  Gui *l = Layer("L");
  Gui *a = Child("a", l);
  Gui *b = Child("b", l);
  b->gNextID = 12345;
  EXPECT_EXIT(GuiSwap(a, b), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_TRUE(Logged("error.log", "err: GuiSwap: ID lookup failed! 12345\n"));
}

TEST_F(GuiTest, AlignmentArithmetic) {
  struct Case {
    i32 align, x, area, size, margin, wantX, wantY;
  };
  const Case cases[] = {
      {GUI_ALIGN_LEFTOF, 10, 100, 20, 5, -15, -15},  // ABOVE
      {GUI_ALIGN_LEFT, 10, 100, 20, 5, 15, 15},      // TOP
      {GUI_ALIGN_CENTER, 10, 101, 20, 5, 50, 50},    // MIDDLE, no margin
      {GUI_ALIGN_RIGHT, 10, 100, 20, 5, 85, 85},     // BOTTOM
      {GUI_ALIGN_RIGHTOF, 10, 100, 20, 5, 115, 115}, // BELOW
      {7, 10, 100, 20, 5, 15, 50},                   // out of range: LEFT, MIDDLE
      {-1, 10, 100, 20, 5, 15, 50},                  // negative counts as out of range
      {GUI_ALIGN_CENTER, 0, 5, 10, 0, -2, -2},       // division truncates toward zero
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GuiAlignX(c.align, c.x, c.area, c.size, c.margin), c.wantX) << c.align;
    EXPECT_EQ(GuiAlignY(c.align, c.x, c.area, c.size, c.margin), c.wantY) << c.align;
  }
}

TEST_F(GuiTest, FocusIsKeptPerLayerAndMovesToTheNextUsableLayer) {
  Gui *l1 = Layer("L1");
  Gui *a = Child("a", l1);
  Gui *b = Child("b", l1);
  Gui *l2 = Layer("L2");
  Child("c", l2);
  Gui *l3 = Layer("L3");
  Gui *d = Child("d", l3);
  l3->gHidden = 1;
  EXPECT_EQ(GuiHasFocus(nullptr), 0);  // no active layer
  GuiSetFocus(b);
  EXPECT_EQ(guiActiveLayer, l1->res.rID);
  EXPECT_EQ(((GuiLayer *)l1)->gFocusID, b->res.rID);
  EXPECT_TRUE(GuiHasFocus(b));
  EXPECT_FALSE(GuiHasFocus(a));
  EXPECT_FALSE(GuiHasFocus(nullptr));
  GuiSetFocus(l2);  // a layer focused on itself
  EXPECT_EQ(((GuiLayer *)l2)->gFocusID, l2->res.rID);
  Gui *loose = Child("loose", nullptr);
  GuiSetFocus(loose);  // no layer above it: nothing changes
  EXPECT_EQ(guiActiveLayer, l2->res.rID);

  EXPECT_EQ(GuiFocusNextLayer(l1), l2);
  EXPECT_EQ(GuiFocusNextLayer(l2), l1);  // past the hidden layer, round through the root
  EXPECT_EQ(GuiFocusNextLayer(nullptr), l2);
  // A layer whose focus gui is hidden loses it and is passed over; the start counts last.
  b->gHidden = 1;
  EXPECT_EQ(GuiFocusNextLayer(l2), l2);
  EXPECT_EQ(((GuiLayer *)l1)->gFocusID, -1);
  // A start the walk never meets again (inside a hidden layer) is bounded by one cycle.
  EXPECT_EQ(GuiFocusNextLayer(d), l2);
  l2->gHidden = 1;
  EXPECT_EQ(GuiFocusNextLayer(d), nullptr);
  l2->gHidden = 0;

  // Releasing the active layer hands the focus on, never to a freed layer.
  ResMark("extra");
  Gui *l4 = Layer("L4");
  Gui *e = Child("e", l4);
  GuiSetFocus(e);
  EXPECT_EQ(guiActiveLayer, l4->res.rID);
  ResRelease("extra");
  EXPECT_EQ(guiActiveLayer, l2->res.rID);
  ResMark("alone");
  Gui *l5 = Layer("L5");
  GuiSetFocus(l5);
  l2->gHidden = 1;
  ResRelease("alone");
  EXPECT_EQ(guiActiveLayer, -1);
}

TEST_F(GuiTest, AppendingUnlinksFirstAndRefusesLoops) {
  Gui *l = Layer("L");
  Gui *a = Child("a", l);
  Gui *a1 = Child("a1", a);
  Gui *b = Child("b", l);
  Gui *m = Layer("M");
  ASSERT_EQ(GuiAddChild(&b->res, &a->res), 1);
  EXPECT_EQ(Chain(l->gChildID), "b");
  EXPECT_EQ(Chain(b->gChildID), "a");
  EXPECT_EQ(a->gParentID, b->res.rID);
  EXPECT_EQ(Chain(a->gChildID), "a1");
  ASSERT_EQ(GuiAddChild(&b->res, &m->res), 1);  // a top-level layer leaves the root chain
  EXPECT_EQ(Chain(guiRoot), "L");
  EXPECT_EQ(Chain(b->gChildID), "a M");

  Thing *t = Make("x.thing");
  struct Case {
    Res *parent, *child;
    const char *line;
  };
  const Case refused[] = {
      {&a1->res, &a->res, "err: GuiAddChild: a cannot become a child of a1, it contains it\n"},
      {&a->res, &a->res, "err: GuiAddChild: a cannot become a child of a, it contains it\n"},
      {&a->res, &l->res, "err: GuiAddChild: L cannot become a child of a, it contains it\n"},
      {&t->res, &a->res, "err: GuiAddChild: x.thing and a must both be guis\n"},
      {&a->res, &t->res, "err: GuiAddChild: a and x.thing must both be guis\n"},
  };
  for (const Case &c : refused) {
    EXPECT_EQ(GuiAddChild(c.parent, c.child), 0) << c.line;
    EXPECT_TRUE(Logged("error.log", c.line)) << c.line;
  }
  EXPECT_EQ(Chain(b->gChildID), "a M");
  EXPECT_EQ(Chain(a->gChildID), "a1");
}

TEST_F(GuiTest, LoopsEndWithTheCycleMessage) {
  Gui *l = Layer("L");
  Gui *a = Child("a", l);
  Gui *b = Child("b", l);
  GuiCheckCycle(l);  // a sound tree passes and keeps no marks
  EXPECT_EQ(a->gVisitMark | b->gVisitMark | l->gVisitMark, 0u);
  b->gNextID = a->res.rID;
  const std::string line =
      "err: Gui Cycle detected! Most likely caused by two gui's having the same name, check '";
  EXPECT_EXIT(GuiCheckCycle(l), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_TRUE(Logged("error.log", line + "a'\n"));
  EXPECT_EXIT(GuiSendEvent(l, GUI_EVENT_DRAW, NULL), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff),
              "");
  b->gNextID = -1;
  a->gParentID = Child("c", a)->res.rID;  // a parent chain that comes back round
  EXPECT_EXIT(GuiSendEvent(a, GUI_EVENT_POSITION, NULL),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
}

}  // namespace
