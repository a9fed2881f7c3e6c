// The per-frame walks of the gui tree while handlers change the tree under them:
// each gui's hidden test and position must come out as a climb from that gui at
// the moment it is asked would give, whatever an earlier gui of the same walk did
// to its ancestors (hid or showed them, moved them, moved it to another parent,
// released them), and a loop above a gui stops the engine only where a climb
// meets it. The same with real scripts in the running engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/system.h"
#include "engine_fixture.h"
#include "gui_fixture.h"

namespace {

// L (a layer) holds A and B; A holds A1, A2 and A3; A2 holds A2x. X positions are
// powers of ten, so a sum tells which guis it counted; Y is twice X.
struct Tree {
  Gui *l, *a, *a1, *a2, *a2x, *a3, *b;
};

class GuiWalkTest : public GuiTest {
 protected:
  Tree Build() {
    Tree t;
    t.l = Layer("L");
    t.a = Child("A", t.l);
    t.a1 = Child("A1", t.a);
    t.a2 = Child("A2", t.a);
    t.a2x = Child("A2x", t.a2);
    t.a3 = Child("A3", t.a);
    t.b = Child("B", t.l);
    Place(t);
    return t;
  }
  // The same tree, with A made after a mark that the others are older than: a
  // release to the mark takes A alone and leaves its children with a stale parent.
  Tree BuildWithALate(const char *mark) {
    Tree t;
    t.l = Layer("L");
    t.a1 = Child("A1", nullptr);
    t.a2 = Child("A2", nullptr);
    t.a2x = Child("A2x", t.a2);
    t.a3 = Child("A3", nullptr);
    t.b = Child("B", nullptr);
    ResMark(mark);
    t.a = Child("A", t.l);
    for (Gui *g : {t.a1, t.a2, t.a3}) EXPECT_EQ(GuiAddChild(&t.a->res, &g->res), 1);
    EXPECT_EQ(GuiAddChild(&t.l->res, &t.b->res), 1);
    Place(t);
    return t;
  }
  // ScreenX of A1, A2, A2x, A3 and B, and ScreenY twice each.
  static void ExpectPlaced(const Tree &t, const std::vector<i32> &x, const char *what) {
    std::vector<i32> gotX, gotY, twice;
    for (Gui *g : {t.a1, t.a2, t.a2x, t.a3, t.b}) {
      gotX.push_back(g->gScreenX);
      gotY.push_back(g->gScreenY);
    }
    for (i32 v : x) twice.push_back(2 * v);
    EXPECT_EQ(gotX, x) << what;
    EXPECT_EQ(gotY, twice) << what;
  }
  // To (x, 2x), as a script moves it.
  static void Move(Gui *g, i32 x) {
    ASSERT_TRUE(ResPropSetInt(&g->res, "X", x));
    ASSERT_TRUE(ResPropSetInt(&g->res, "Y", 2 * x));
  }
  static void Place(const Tree &t) {
    i32 x = 1;
    for (Gui *g : {t.l, t.a, t.a1, t.a2, t.a2x, t.a3, t.b}) {
      g->gX = x;
      g->gY = 2 * x;
      x *= 10;
    }
  }
  // Runs act once, inside the handler of the gui named at for code, before that
  // gui's own procedure.
  static void At(const char *at, i32 code, std::function<void()> act) {
    auto done = std::make_shared<bool>(false);
    Hook() = [at, code, act, done](Gui *g, i32 c) {
      if (*done || c != code || g->res.rName != std::string(at)) return;
      *done = true;
      act();
    };
  }
};

TEST_F(GuiWalkTest, GatesSeeWhatAnEarlierGuiOfTheWalkDidToTheAncestors) {
  struct Case {
    const char *what;
    i32 code;
    std::function<void(const Tree &)> before;  // on the fresh tree
    std::function<void(const Tree &)> act;     // in A1's handler
    const char *events;
  };
  auto hide = [](Gui *g) { ASSERT_TRUE(ResPropSetInt(&g->res, "Hidden", 1)); };
  auto nothing = [](const Tree &) {};
  const Case cases[] = {
      {"the parent hidden", GUI_EVENT_DRAW, nothing, [&](const Tree &t) { hide(t.a); },
       "L draw, A draw, A1 draw, A hide, A1 hide, A2 hide, A2x hide, A3 hide, B draw"},
      {"the start hidden", GUI_EVENT_DRAW, nothing, [&](const Tree &t) { hide(t.l); },
       "L draw, A draw, A1 draw, L hide, A hide, A1 hide, A2 hide, A2x hide, A3 hide, B hide"},
      {"the parent hidden, animating", GUI_EVENT_ANIMATE, nothing, [&](const Tree &t) { hide(t.a); },
       "L animate, A animate, A1 animate, A hide, A1 hide, A2 hide, A2x hide, A3 hide, B animate"},
      // A hidden but animating, and A1 with it: A2 would not animate until A1 shows A.
      {"the parent shown", GUI_EVENT_ANIMATE,
       [](const Tree &t) {
         t.a->gHidden = t.a->gActiveWhileHidden = t.a1->gActiveWhileHidden = 1;
       },
       [](const Tree &t) { ASSERT_TRUE(ResPropSetInt(&t.a->res, "Hidden", 0)); },
       "L animate, A animate, A1 animate, A show, A1 show, A2 show, A2x show, A3 show, "
       "A2 animate, A2x animate, A3 animate, B animate"},
      // A2 is visited next all the same (A1 read its sibling link before), now under
      // the hidden B; the walk climbs out through B and never reaches A3.
      {"the next sibling moved under a hidden gui", GUI_EVENT_DRAW,
       [](const Tree &t) { t.b->gHidden = 1; },
       [](const Tree &t) { ASSERT_EQ(GuiAddChild(&t.b->res, &t.a2->res), 1); },
       "L draw, A draw, A1 draw"},
      {"the parent moved under a hidden gui", GUI_EVENT_DRAW,
       [](const Tree &t) { t.b->gHidden = 1; },
       [](const Tree &t) { ASSERT_EQ(GuiAddChild(&t.b->res, &t.a->res), 1); },
       "L draw, A draw, A1 draw"},
      // Reached from A, but its parent link names the hidden B: its climb goes by B.
      {"a parent link that names another gui", GUI_EVENT_DRAW,
       [](const Tree &t) {
         t.b->gHidden = 1;
         t.a2->gParentID = t.b->res.rID;
       },
       [](const Tree &) {}, "L draw, A draw, A1 draw, A3 draw"},
  };
  for (const Case &c : cases) {
    ResMark("case");
    Tree t = Build();
    c.before(t);
    systemInfo.systemFrameCount++;
    Take();
    At("A1", c.code, [&c, t] { c.act(t); });
    GuiSendEvent(t.l, c.code, NULL);
    EXPECT_EQ(Take(), c.events) << c.what;
    Hook() = nullptr;
    ResRelease("case");
  }
}

TEST_F(GuiWalkTest, PositionsCountTheAncestorsAsTheyAreWhenEachGuiIsPlaced) {
  struct Case {
    const char *what;
    std::function<void(const Tree &)> act;  // in A1's handler
    std::vector<i32> x;  // ScreenX of A1, A2, A2x, A3, B; 0 never placed
    std::function<void(const Tree &)> before = [](const Tree &) {};  // on the fresh tree
  };
  const Case cases[] = {
      {"nothing", [](const Tree &) {}, {111, 1011, 11011, 100011, 1000001}},
      // Reached from A, but its parent link names B: its sum counts B, and its
      // child's counts it.
      {"a parent link that names another gui", [](const Tree &) {},
       {111, 1001001, 1011001, 100011, 1000001},
       [](const Tree &t) { t.a2->gParentID = t.b->res.rID; }},
      {"the parent moved", [](const Tree &t) { Move(t.a, 20); }, {121, 1021, 11021, 100021, 1000001}},
      {"the start moved", [](const Tree &t) { Move(t.l, 2); }, {112, 1012, 11012, 100012, 1000002}},
      // A now under B: the walk goes on through A's children and climbs out through
      // B, which it never places.
      {"the parent moved under B",
       [](const Tree &t) { ASSERT_EQ(GuiAddChild(&t.b->res, &t.a->res), 1); },
       {1000111, 1001011, 1011011, 1100011, 0}},
      // A2 is visited next (A1 read its sibling link before), under B, and the walk
      // climbs out through B.
      {"the next sibling moved under B",
       [](const Tree &t) { ASSERT_EQ(GuiAddChild(&t.b->res, &t.a2->res), 1); },
       {111, 1001001, 1011001, 0, 0}},
  };
  for (const Case &c : cases) {
    ResMark("case");
    Tree t = Build();
    c.before(t);
    At("A1", GUI_EVENT_POSITION, [&c, t] { c.act(t); });
    GuiSendEvent(t.l, GUI_EVENT_POSITION, NULL);
    Hook() = nullptr;
    ExpectPlaced(t, c.x, c.what);
    ResRelease("case");
  }

  // A released by A1's handler: its children keep a parent id that names nothing,
  // so their sums stop at themselves; the walk ends where the climb finds no parent.
  Tree t = BuildWithALate("late");
  At("A1", GUI_EVENT_POSITION, [] { ResRelease("late"); });
  GuiSendEvent(t.l, GUI_EVENT_POSITION, NULL);
  Hook() = nullptr;
  ExpectPlaced(t, {100, 1000, 11000, 100000, 0}, "A released");
  EXPECT_EQ(Chain(t.l->gChildID), "B");
}

TEST_F(GuiWalkTest, ALoopAboveAHiddenGuiStopsOnlyTheWalkThatClimbsIntoIt) {
  // L's parent is H, H's is L. The animate gate climbs from C only (L and H animate
  // while hidden) and stops at H; the draw gate of L stops at H too. Positions climb
  // the whole chain.
  Gui *l = Layer("L");
  Gui *h = Child("H", l);
  Child("C", h);
  l->gActiveWhileHidden = h->gActiveWhileHidden = 1;
  h->gHidden = 1;
  l->gParentID = h->res.rID;
  systemInfo.systemFrameCount++;
  GuiSendEvent(l, GUI_EVENT_ANIMATE, NULL);
  EXPECT_EQ(Take(), "L animate, H animate");
  GuiSendEvent(l, GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(Take(), "");
  EXPECT_EXIT(GuiSendEvent(l, GUI_EVENT_POSITION, NULL),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_TRUE(Logged("error.log",
                     "err: Gui Cycle detected! Most likely caused by two gui's having the same "
                     "name, check 'L'\n"));
}

// Labels log as "LABEL NAME"; hide.q7 hides its gui's parent as it draws, show.q7
// shows it before it animates, and the scroll bar's move.q7 moves the bar's parent
// 100 pixels right at each layout, which the position pass does.
const char kLog[] =
    "{\n"
    "  @draw { LogStr(0, \"draw %s\\n\", ResName(SELF)); }\n"
    "  @animate { LogStr(0, \"animate %s\\n\", ResName(SELF)); }\n"
    "}\n";
const char kHide[] =
    "{\n"
    "  @draw { LogStr(0, \"draw %s\\n\", ResName(SELF)); ResPropSetInt(GuiParent(SELF), \"Hidden\", 1); }\n"
    "}\n";
const char kShow[] =
    "{\n"
    "  @preanimate { ResPropSetInt(GuiParent(SELF), \"Hidden\", 0); }\n"
    "  @animate { LogStr(0, \"animate %s\\n\", ResName(SELF)); }\n"
    "}\n";
const char kMove[] =
    "{\n"
    "  @CHANGED\n"
    "  {\n"
    "    resid p;\n"
    "    p = GuiParent(SELF);\n"
    "    ResPropSetInt(p, \"X\", ResPropGetInt(p, \"X\") + 100);\n"
    "  }\n"
    "}\n";
const char kMenu[] =
    "{\n"
    "  ChildID = {\n"
    "    Gui(\"a\") { ScriptID = \"log.q7\"; ChildID = {\n"
    "      Gui(\"a1\") { ScriptID = \"hide.q7\"; },\n"
    "      Gui(\"a2\") { ScriptID = \"log.q7\"; ChildID = { Gui(\"a2x\") { ScriptID = \"log.q7\"; } }; }\n"
    "    }; },\n"
    "    Gui(\"b\") { ScriptID = \"log.q7\"; }\n"
    "  };\n"
    "}\n";
const char kShelf[] =
    "{\n"
    "  Hidden = 1; ActiveWhileHidden = 1;\n"
    "  ChildID = {\n"
    "    Gui(\"s1\") { ActiveWhileHidden = 1; ScriptID = \"show.q7\"; },\n"
    "    Gui(\"s2\") { ScriptID = \"log.q7\"; ChildID = { Gui(\"s2x\") { ScriptID = \"log.q7\"; } }; }\n"
    "  };\n"
    "}\n";
// Hidden, so that its buttons are never drawn (they have no font to draw with).
const char kTrack[] =
    "{\n"
    "  Hidden = 1;\n"
    "  ChildID = {\n"
    "    Gui(\"p\") { X = 100; ChildID = {\n"
    "      GuiScrollBar(\"bar\") { X = 10; Width = 16; Height = 240; MaxValue = 1000; ScriptID = "
    "\"move.q7\";\n"
    "        ChildID = { GuiButton(\"thumb\") { Width = 16; Height = 20; },\n"
    "                    GuiButton(\"dec\") { Width = 16; Height = 20; },\n"
    "                    GuiButton(\"inc\") { Width = 16; Height = 20; } }; },\n"
    "      Gui(\"q\") { X = 5; }\n"
    "    }; }\n"
    "  };\n"
    "}\n";
const char kBoot[] =
    "{\n  @BOOT\n  {\n    ResByName(\"menu.gl\");\n    ResByName(\"shelf.gl\");\n"
    "    ResByName(\"track.gl\");\n  }\n}\n";

class GuiWalkEngineTest : public EngineTest {};

TEST_F(GuiWalkEngineTest, ScriptsThatHideShowOrMoveAncestorsMidWalkAreSeenByTheRestOfIt) {
  Start({{"autoexec.q7", kBoot}, {"menu.gl.p", kMenu}, {"shelf.gl.p", kShelf},
         {"track.gl.p", kTrack}, {"log.q7", kLog}, {"hide.q7", kHide}, {"show.q7", kShow},
         {"move.q7", kMove}});
  // Only the frame loop's idle pass moves the clock; guis loaded later than its time
  // are neither animated nor drawn.
  systemTime = SystemEngineTime() + 1000;
  CommandExec("nextframe");
  // s1 shows the shelf before it animates: s2 and s2x animate in the same pass.
  EXPECT_EQ(Logged("animate "),
            (std::vector<std::string>{"animate menu.gl/a", "animate menu.gl/a/a2",
                                      "animate menu.gl/a/a2/a2x", "animate menu.gl/b",
                                      "animate shelf.gl/s1", "animate shelf.gl/s2",
                                      "animate shelf.gl/s2/s2x"}))
      << Read("error.log");
  Frame();
  // a1 hides a as it draws: a2 and a2x are not drawn.
  EXPECT_EQ(Logged("draw "),
            (std::vector<std::string>{"draw menu.gl/a", "draw menu.gl/a/a1", "draw menu.gl/b",
                                      "draw shelf.gl/s2", "draw shelf.gl/s2/s2x"}))
      << Read("error.log");
  // The bar moved p during the position pass, after p was placed: what follows the
  // bar in the pass counts p where it is now.
  Gui *p = Named<Gui>("track.gl/p", GuiTypeID());
  Gui *q = Named<Gui>("track.gl/p/q", GuiTypeID());
  Gui *thumb = Named<Gui>("track.gl/p/bar/thumb", GuiTypeID());
  ASSERT_TRUE(p && q && thumb);
  EXPECT_EQ(q->gScreenX, p->gX + 5);
  EXPECT_EQ(thumb->gScreenX, p->gX + 10);
  EXPECT_EQ(p->gScreenX, p->gX - 100);
}

}  // namespace
