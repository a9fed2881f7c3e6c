// Gui trees read from and written to property files through "ChildID", and the
// "guidir" listing of what was read.
#include <gtest/gtest.h>

#include <string>

#include "gui_fixture.h"

namespace {

// A widget type of the test's own whose every gui records its events from birth.
Res *ProbeAlloc(const char *name, i32 id, u32 loadFlags) { return GuiAllocProc(name, id, loadFlags); }
// Watching from the init procedure puts the recorder in place before the property file is read. A
// Watch after ResByName returned would miss the create and hide events sent during the read.
void ProbeInit(Res *r, u32 loadFlags) {
  GuiInitProc(r, loadFlags);
  // Must follow GuiInitProc: Watch saves the procedure it finds in the gui and passes events on to
  // it, so the gui has to be set up first.
  GuiTest::Watch((Gui *)r);
}

class GuiLoadTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Types can outlive a test run in the same process, so Probe is made only when it is not there
    // yet.
    if (ResTypeFind("Probe") < 0)
      ResTypeCreate("Probe", RESTYPE_FLAG_VIRTUAL, NULL, ProbeAlloc, GuiFreeProc, ProbeInit, NULL,
                    NULL, GuiCopyProc, GuiTypeID());
  }
  // Writes NAME.p and loads the layer NAME.
  static Gui *LoadLayer(const char *name, const std::string &props) {
    Put(std::string(name) + ".p", props);
    // The layer itself is not watched, so Take() shows the events of its Probe children and none
    // of its own.
    return (Gui *)ResByName(name, 0);
  }
  // Gives NULL for an unknown name, as -1 ends a chain. Most callers use the result unchecked, so
  // they must name a gui that is loaded.
  static Gui *Find(const char *name) { return GuiByID(ResIDByNameOrNone(name)); }
  static i32 ResIDByNameOrNone(const char *name) {
    // Asks only for what is already loaded, so looking for a child cannot create it and hide a
    // failure.
    Res *r = ResByName(name, RES_LOAD_FIND_ONLY);
    return r ? r->rID : -1;
  }
};

// X, Width, Y and Hidden are set to values that stand out, because the tests look for them again
// in the "guidir" columns and after saving and reading back.
const char kMenu[] =
    "{\n"
    "  X = 3;\n"
    "  ChildID = {\n"
    "    Probe(\"first\") { Width = 5; ChildID = { Probe(\"inner\") { } }; },\n"
    "    Probe(\"second\") { },\n"
    "    Probe(\"third\") { Hidden = true; Y = -2; }\n"
    "  };\n"
    "}\n";

TEST_F(GuiLoadTest, ChildrenLinkInFileOrderAndEachGetsItsCreateWhenRead) {
  Gui *menu = LoadLayer("menu.gl", kMenu);
  ASSERT_NE(menu, nullptr);
  // Chain also follows the back links: a wrong gPrevID would put "(prev?)" into the string, so one
  // comparison checks both directions.
  EXPECT_EQ(Chain(menu->gChildID), "menu.gl/first menu.gl/second menu.gl/third");
  for (const char *n : {"menu.gl/first", "menu.gl/second", "menu.gl/third"})
    EXPECT_EQ(Find(n)->gParentID, menu->res.rID) << n;
  Gui *first = Find("menu.gl/first");
  EXPECT_EQ(first->gWidth, 5);
  EXPECT_EQ(Chain(first->gChildID), "menu.gl/first/inner");
  EXPECT_EQ(Find("menu.gl/first/inner")->gParentID, first->res.rID);
  // Grandchildren are complete first; the hidden child was hidden while being read.
  EXPECT_EQ(Take(),
            "menu.gl/first/inner create, menu.gl/first create, menu.gl/second create, "
            "menu.gl/third hide, menu.gl/third create");
  // The children hang below the layer and must not show up beside it among the top-level guis.
  EXPECT_EQ(Chain(guiRoot), "menu.gl");
}

TEST_F(GuiLoadTest, ReadingAgainOrANameTwiceReusesChildrenWithoutLoops) {
  Gui *menu = LoadLayer("menu.gl", kMenu);
  Take();
  // The names in the file now belong to guis that exist, so the second read links the same ones
  // again. Children added without being unlinked first would appear twice or close a loop.
  ASSERT_EQ(ResLoadAs("GuiLayer", "menu.gl", "menu.gl.p"), 1);
  EXPECT_EQ(Chain(menu->gChildID), "menu.gl/first menu.gl/second menu.gl/third");
  EXPECT_EQ(Chain(Find("menu.gl/first")->gChildID), "menu.gl/first/inner");
  EXPECT_EQ(Chain(guiRoot), "menu.gl");

  // A repeated name moves the gui to the end: a, then a b, then b a. The last "a" is already at
  // the end and changes nothing.
  Gui *twice = LoadLayer("twice.gl",
                         "{ ChildID = { Probe(\"a\") { }, Probe(\"b\") { }, Probe(\"a\") { }, "
                         "Probe(\"a\") { } }; }");
  EXPECT_EQ(Chain(twice->gChildID), "twice.gl/b twice.gl/a");
  // Here the repeat follows directly, so the gui to append is also the one to append to; linking
  // it blindly would make it its own next.
  Gui *once = LoadLayer("once.gl", "{ ChildID = { Probe(\"a\") { }, Probe(\"a\") { } }; }");
  EXPECT_EQ(Chain(once->gChildID), "once.gl/a");
  EXPECT_EQ(Find("once.gl/a")->gNextID, -1);
  // A loop would stop the engine here, so returning at all is the check.
  GuiCheckCycle(GuiByID(guiRoot));
}

// A gui named in a list that already has siblings after it (made by a script under
// another parent, say) brings them along: they follow it in the new chain.
TEST_F(GuiLoadTest, AChildThatComesWithSiblingsKeepsThem) {
  // Two separate parents, with the chains a b and c d, which the new list will name only by their
  // first guis.
  Gui *holder = Child("holder", nullptr);
  Gui *a = Child("a", holder);
  Child("b", holder);
  Gui *other = Child("other", nullptr);
  Child("c", other);
  Child("d", other);
  // A quoted name refers to a gui that exists already. "a" brings b along, so "c" must be linked
  // behind b and not behind a, and Probe e behind d; otherwise b or d would drop out of the chain.
  Gui *keep = LoadLayer("keep.gl", "{ ChildID = { \"a\";, \"c\";, Probe(\"e\") { } }; }");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(Chain(keep->gChildID), "a b c d keep.gl/e");
  // b and d were not named in the list, yet their parent must change as well.
  for (const char *n : {"a", "b", "c", "d", "keep.gl/e"}) EXPECT_EQ(Find(n)->gParentID, keep->res.rID) << n;
  // The old parents must let go of the chains, or two parents would share the same children.
  EXPECT_EQ(holder->gChildID, -1);
  EXPECT_EQ(other->gChildID, -1);
  EXPECT_EQ(a->gPrevID, -1);
  GuiCheckCycle(keep);
}

// The chain a child brings must be made of guis and must end.
TEST_F(GuiLoadTest, ABrokenOrLoopingChainAChildBringsStopsTheEngine) {
  Put("x.thing", "");
  // A valid resource id that is no gui, for a link that leads out of the gui tree.
  const i32 thing = ResByName("x.thing", 0)->rID;
  Gui *a = Child("a", nullptr), *b = Child("b", nullptr);
  const i32 ida = a->res.rID, idb = b->res.rID;
  struct Case {
    i32 aNext, bNext;
    const char *props;
    const char *line;
  };
  // The first two cases differ in where the chain joins: "a" opens the list, while "b" comes after
  // p, and each place has its own message. The loops are a to b to a, and a to b with b its own
  // next. The third line stops at the quote and so leaves open which gui is named.
  const Case cases[] = {
      {thing, -1, "{ ChildID = { \"a\"; }; }",
       "err: GuiReadChildProp: nextID invalid, gui tree is screwed up!\n"},
      {-1, thing, "{ ChildID = { Probe(\"p\") { }, \"b\"; }; }",
       "err: GuiReadChildProp: nextID invalid, gui tree has lost its marbles\n"},
      {idb, ida, "{ ChildID = { \"a\"; }; }",
       "err: Gui Cycle detected! Most likely caused by two gui's having the same name, check '"},
      {idb, idb, "{ ChildID = { Probe(\"p\") { }, \"a\"; }; }",
       "err: Gui Cycle detected! Most likely caused by two gui's having the same name, check 'b'\n"},
  };
  for (const Case &c : cases) {
    // The links are written straight into the fields to make chains that are broken before the
    // load starts.
    a->gNextID = c.aNext;
    b->gNextID = c.bNext;
    Put("bad.gl.p", c.props);
    // EXPECT_EXIT runs the load in a child process, so the exit does not end the test; error.log
    // is a file and can be read here afterwards.
    EXPECT_EXIT(ResByName("bad.gl", 0), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "")
        << c.props;
    EXPECT_TRUE(Logged("error.log", c.line)) << c.line << ReadFile("error.log");
    // Removed so that a line left by one case cannot satisfy the next.
    Sh("rm -f error.log");
  }
}

TEST_F(GuiLoadTest, BrokenChildListsStopTheEngineWithTheirMessage) {
  Put("x.thing", "");
  struct Case {
    const char *props;
    const char *line;
  };
  const Case cases[] = {
      {"{ ChildID = Probe(\"a\") { }; }",
       "err: GuiLoadChildProp: @:1 - ChildID property must start with a '{'\n"},
      {"{\n ChildID = { Probe(\"a\") { } Probe(\"b\") { } };\n}",
       "err: GuiLoadChildProp: @:2 - ChildID property must end with a '}'\n"},
      {"{ ChildID = { Probe(\"a\") { } }\n X = 1; }",
       "err: GuiLoadChildProp: @:2 - property must end with a ';'\n"},
      {"{ ChildID = { -1 }; }", "err: GuiReadChildProp: childID failed to load, should never happen!\n"},
      {"{ ChildID = { \"x.thing\"; }; }",
       "err: GuiReadChildProp: childID failed to load, should never happen!\n"},
      {"{ ChildID = { Probe(\"a\") { }, \"x.thing\"; }; }",
       "err: GuiReadChildProp: nextID failed to load, should never happen!\n"},
      // The gui itself, or a gui that contains it, as its own child.
      {"{ ChildID = { \"bad.gl\"; }; }",
       "err: Gui Cycle detected! Most likely caused by two gui's having the same name, check "
       "'bad.gl'\n"},
      {"{ ChildID = { Probe(\"a\") { ChildID = { \"bad.gl\"; }; } }; }",
       "err: Gui Cycle detected! Most likely caused by two gui's having the same name, check "
       "'bad.gl'\n"},
  };
  for (const Case &c : cases) {
    Put("bad.gl.p", c.props);
    // The load happens in the child process, so bad.gl does not exist in this one and the next
    // case reads its own file afresh.
    EXPECT_EXIT(ResByName("bad.gl", 0), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "")
        << c.props;
    // "@" stands for the path the file was found at.
    std::string line = c.line;
    // Turns "@:2" into the test directory followed by "/bad.gl.p:2"; messages without a place are
    // left alone.
    if (line.find('@') != std::string::npos) line.replace(line.find('@'), 1, dir_ + "/bad.gl.p");
    EXPECT_TRUE(Logged("error.log", line)) << line << ReadFile("error.log");
    Sh("rm -f error.log");
  }
  // An empty list has no child definition where one must be.
  Put("bad.gl.p", "{ ChildID = { }; }");
  // Only the exit status is checked for this one, not a message.
  EXPECT_EXIT(ResByName("bad.gl", 0), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
}

TEST_F(GuiLoadTest, ChildrenAreWrittenByTheirOwnNamesAndReadBack) {
  Gui *menu = LoadLayer("menu.gl", kMenu);
  // A child that does not carry its parent's name keeps its full name.
  Gui *stray = (Gui *)ResCreateWithPropFileByTypeID(ResTypeFind("Probe"), 0, "stray", NULL);
  ASSERT_EQ(GuiAddChild(&menu->res, &stray->res), 1);
  ASSERT_EQ(ResSaveAs(&menu->res, "saved.p", 0), 1);
  const std::string saved = ReadFile("saved.p");
  // menu.gl/first is written as "first", without the layer's name, which lets the same text be
  // loaded under another layer.
  EXPECT_NE(saved.find("  ChildID = {\n    Probe(\"first\") {\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("      ChildID = {\n        Probe(\"inner\") {\n"), std::string::npos) << saved;
  // A comma separates the children, while the last one is followed directly by the closing "};".
  EXPECT_NE(saved.find("    },\n    Probe(\"second\") {\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("    Probe(\"stray\") {\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\n  };\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("          ScriptID = -1;\n        }\n      };\n"), std::string::npos)
      << saved;

  // LoadLayer writes the saved text out as back.gl.p, so the names are completed with the new
  // parent. "stray" had no parent's name to drop and becomes back.gl/stray.
  Gui *back = LoadLayer("back.gl", saved);
  EXPECT_EQ(Chain(back->gChildID),
            "back.gl/first back.gl/second back.gl/third back.gl/stray");
  EXPECT_EQ(Chain(Find("back.gl/first")->gChildID), "back.gl/first/inner");
  // Hidden and Y were set in the first file, so they show that values survive the round trip as
  // well as the links.
  EXPECT_EQ(Find("back.gl/third")->gHidden, 1);
  EXPECT_EQ(Find("back.gl/third")->gY, -2);
}

// Only a name that goes on with "/" or "\\" after the parent's name (in any case) is
// written relative to it: a name that merely starts like the parent's is written whole.
TEST_F(GuiLoadTest, ChildrenWhoseNamesOnlyStartLikeTheParentsAreWrittenWhole) {
  Gui *menu = LoadLayer("menu.gl", "{ }");
  // In turn: the plain case, a name that goes on without a separator, the parent's name in other
  // case, and a backslash as separator.
  for (const char *name : {"menu.gl/a", "menu.glxyz", "MENU.GL/b", "menu.gl\\c"}) {
    Gui *child = (Gui *)ResCreateWithPropFileByTypeID(ResTypeFind("Probe"), 0, name, NULL);
    ASSERT_EQ(GuiAddChild(&menu->res, &child->res), 1) << name;
  }
  ASSERT_EQ(ResSaveAs(&menu->res, "saved.p", 0), 1);
  const std::string saved = ReadFile("saved.p");
  EXPECT_NE(saved.find("    Probe(\"menu.glxyz\") {\n"), std::string::npos) << saved;
  Gui *back = LoadLayer("back.gl", saved);
  // The three relative names lose the old parent's name and take the new one, while menu.glxyz is
  // kept whole behind it.
  EXPECT_EQ(Chain(back->gChildID), "back.gl/a back.gl/menu.glxyz back.gl/b back.gl/c");
}

TEST_F(GuiLoadTest, GuiDirListsTheTree) {
  // A gui has its number before its children are read, although its create event comes after
  // theirs: menu.gl is 0, its tree 1 to 4, and hud.gl, loaded next, 5.
  LoadLayer("menu.gl", kMenu);
  LoadLayer("hud.gl", "{ X = 640; Y = 12; Width = 1000; Height = 7; }");
  EXPECT_EQ(Run("guidir"),
            "Gui_Dir: .\n"
            "   0   (   3,  0) [   0x   0] menu.gl\n"
            "   5   ( 640, 12) [1000x   7] hud.gl\n");
  // With /S the children are listed too, H marking a hidden gui. The bar beside inner shows that
  // first has siblings still to come.
  EXPECT_EQ(Run("gui_dir /S"),
            "Gui_Dir: .\n"
            "   0   (   3,  0) [   0x   0] menu.gl\n"
            "   1   (   0,  0) [   5x   0]  +-menu.gl/first\n"
            "   2   (   0,  0) [   0x   0]  |  +-menu.gl/first/inner\n"
            "   3   (   0,  0) [   0x   0]  +-menu.gl/second\n"
            "   4 H (   0, -2) [   0x   0]  +-menu.gl/third\n"
            "   5   ( 640, 12) [1000x   7] hud.gl\n");
  // Naming a gui lists its children and not the gui itself; inner, a level deeper, needs /s.
  EXPECT_EQ(Run("guidir menu.gl"),
            "Gui_Dir: menu.gl\n"
            "   1   (   0,  0) [   5x   0] menu.gl/first\n"
            "   3   (   0,  0) [   0x   0] menu.gl/second\n"
            "   4 H (   0, -2) [   0x   0] menu.gl/third\n");
  // The number from the first column works in place of a name.
  EXPECT_EQ(Run("guidir 1 /s"),
            "Gui_Dir: menu.gl/first\n"
            "   2   (   0,  0) [   0x   0] menu.gl/first/inner\n");
  // A name that is not found falls back to the top-level list.
  EXPECT_EQ(Run("guidir nosuch"), Run("guidir"));
  EXPECT_EQ(Run("guifocusselect"), "");
  EXPECT_EQ(Run("guifocusnext"), "");
}

}  // namespace
