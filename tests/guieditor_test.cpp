// The property editor: CONTROL+E and ESCAPE with the draw order and the hit test,
// picking by click with cycling through stacked guis, the panel's rows and values,
// the lock and the arrow steps with the grid, saving the moved layout, a long value
// cut to its field, and the id counter kept across the panel's releases.
#include <gtest/gtest.h>

#include <string>

#include "editor_files.h"
#include "glyph_sheet.h"
#include "gui/guibuttongroup.h"
#include "gui/guieditor.h"
#include "gui/guitextinput.h"
#include "guiwidget_fixture.h"
#include "media/textfont.h"

namespace {

class GuiEditorTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    GlyphSheet sheet = MakeGlyphSheet({"abcdefgh xyz"}, 5, std::vector<int>(12, 4));
    Put("font/default_aliased.pcx", sheet.Pcx());
    Put("font/default_aliased.tf.p", sheet.PropFile());
    PutFrame("insert_cursor.pcx", 2, 5, 3);
    PutFrame("overwrite_cursor.pcx", 2, 5, 2);
    for (const auto &file : EditorFiles()) Put(file.first, file.second);
    Put("menu.gl.p",
        "{ ChildID = {\n"
        "  Gui(\"a\") { X = 10; Y = 10; Width = 20; Height = 20; },\n"
        "  Gui(\"b\") { X = 15; Y = 15; Width = 20; Height = 20; },\n"
        "  Gui(\"far\") { X = 200; Y = 200; Width = 20; Height = 20; }\n"
        "}; }\n");
    menu = (Gui *)ResByName("menu.gl", 0);
    editor = (Gui *)ResByName("editor.gel", 0);
    // The editor's state outlives a test run in the same process.
    GuiEditorDeactivate();
    Tick();
  }
  static i32 KeyEvent(i32 code, u32 flags) {
    InputEvent e = {INPUT_TYPE_KEYBOARD, code, flags, 0, 0};
    GuiInputHandler(&e);
    return 0;
  }
  static void Click(i32 x, i32 y) {
    Tick();
    InputEvent e = Mouse(INPUT_MOUSE1, INPUT_FLAG_DOWN, x, y);
    GuiInputHandler(&e);
    InputEvent up = Mouse(INPUT_MOUSE1, INPUT_FLAG_UP, x, y);
    GuiInputHandler(&up);
  }
  static std::string Selected() {
    Res *r = ResByID(GuiEditorSelection());
    return r ? r->rName : "-";
  }
  static std::string Text(const char *name) {
    Res *r = ResByName(name, RES_LOAD_FIND_ONLY);
    ResStr s = NULL;
    return r && ResPropGetStr(r, "InputText", &s) && s ? s : "?";
  }
  // The value shown in the row of property name.
  static std::string Row(const char *name) {
    for (i32 i = 0; i < GuiEditorEntryCount(); i++) {
      GuiEditorEntry *e = GuiEditorEntryAt(i);
      if (strcmp(e->prop->propName, name) != 0) continue;
      Res *edit = ResByID(e->editID);
      if (!edit) return "(none)";
      if (GuiTextinputIs(edit)) return Text(edit->rName);
      return Text((std::string(edit->rName) + "/text").c_str());
    }
    return "(no row)";
  }
  Gui *menu = nullptr, *editor = nullptr;
};

TEST_F(GuiEditorTest, ControlEShowsTheEditorInFrontAndEscapeHidesItAtTheBack) {
  Gui *late = Layer("late");
  EXPECT_EQ(Chain(guiRoot), "editor.gel menu.gl late");
  EXPECT_TRUE(editor->gHidden);
  EXPECT_TRUE(editor->res.rFlags & RES_FLAG_EDITOR);
  // Off: out of the hit test, deaf to other keys and clicks.
  GuiHitTest hit = {12, 12, -1};
  EXPECT_EQ(GuiCall(editor, GUI_EVENT_HIT_TEST, &hit), 1);
  EXPECT_EQ(hit.hitID, -1);
  KeyEvent('e', INPUT_FLAG_DOWN);
  Click(12, 12);
  EXPECT_FALSE(GuiEditorIsOn());
  EXPECT_EQ(GuiEditorSelection(), -1);

  KeyEvent('e', INPUT_FLAG_DOWN | INPUT_FLAG_CONTROL);
  EXPECT_TRUE(GuiEditorIsOn());
  EXPECT_FALSE(editor->gHidden);
  EXPECT_EQ(Chain(guiRoot), "menu.gl late editor.gel");
  EXPECT_TRUE(Logged("debug.log", "dbg: Activating Editor.\n"));
  // On, it takes every point of the game screen, and none beyond it.
  hit = {12, 12, -1};
  EXPECT_EQ(GuiCall(editor, GUI_EVENT_HIT_TEST, &hit), 1);
  EXPECT_EQ(hit.hitID, editor->res.rID);
  hit = {700, 12, -1};
  GuiCall(editor, GUI_EVENT_HIT_TEST, &hit);
  EXPECT_EQ(hit.hitID, -1);

  Click(12, 12);
  EXPECT_EQ(Selected(), "menu.gl/a");
  EXPECT_EQ(Text("editor.gel/selected_display_name"),
            "menu.gl/a(" + std::to_string(GuiEditorSelection()) + ")");
  KeyEvent(INPUT_ESCAPE, INPUT_FLAG_UP);
  EXPECT_FALSE(GuiEditorIsOn());
  EXPECT_TRUE(editor->gHidden);
  EXPECT_EQ(GuiEditorSelection(), -1);
  EXPECT_EQ(Chain(guiRoot), "editor.gel menu.gl late");
  EXPECT_TRUE(GuiByID(IDOf("editor.gel/selected_display_name"))->gHidden);
  EXPECT_EQ(ResByName("editor.gel/property_label00000", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_TRUE(Logged("debug.log", "dbg: Deactivating Editor.\n"));
  (void)late;
}

TEST_F(GuiEditorTest, ClicksCycleThroughTheGuisAtAPointAndThePanelShowsTheirProperties) {
  KeyEvent('e', INPUT_FLAG_DOWN | INPUT_FLAG_CONTROL);
  struct Case {
    i32 x, y;
    const char *want;
  };
  const Case cases[] = {
      {12, 12, "menu.gl/a"}, {12, 12, "menu.gl/a"}, {20, 20, "menu.gl/b"},
      {20, 20, "menu.gl/a"}, {20, 20, "menu.gl/b"}, {205, 205, "menu.gl/far"},
      {100, 100, "-"},  // the layer itself is the root: never picked
  };
  for (const Case &c : cases) {
    Click(c.x, c.y);
    EXPECT_EQ(Selected(), c.want) << c.x << "," << c.y;
  }
  // A hidden gui is passed over.
  GuiByID(IDOf("menu.gl/b"))->gHidden = 1;
  Click(20, 20);
  Click(20, 20);
  EXPECT_EQ(Selected(), "menu.gl/a");

  // One row per property of the type chain, labels in name order.
  const i32 rows = GuiEditorEntryCount();
  EXPECT_GT(rows, 10);
  std::string previous;
  for (i32 k = 0; k < rows; k++) {
    char name[64];
    snprintf(name, sizeof name, "editor.gel/property_label%05d", k);
    const std::string label = Text(name);
    EXPECT_LT(previous, label) << k;
    previous = label;
  }
  char beyond[64];
  snprintf(beyond, sizeof beyond, "editor.gel/property_label%05d", rows);
  EXPECT_EQ(ResByName(beyond, RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(Row("X"), "10");
  EXPECT_EQ(Row("Hidden"), "0");
  EXPECT_EQ(Row("ParentID"), "menu.gl(" + std::to_string(menu->res.rID) + ")");
  EXPECT_EQ(Row("NextID"), "menu.gl/b(" + std::to_string(IDOf("menu.gl/b")) + ")");
  EXPECT_EQ(Row("PrevID"), "(-1)");

  // A released reference, a long text cut to the field's 16 bytes.
  Gui *l = Layer("L");
  GuiButtonGroup *g = Make<GuiButtonGroup>(GuiButtonGroupTypeID(), "grp", l);
  g->gActiveButtonID = 99999;
  GuiEditorSelect(g->gui.res.rID);
  EXPECT_EQ(Row("ActiveButtonID"), "<RELEASED>(99999)");
  GuiTextinput *t = Make<GuiTextinput>(GuiTextinputTypeID(), "long", l);
  ResPropCopyStr(&t->anim.gui.res, "InputText", std::string(100, 'x').c_str());
  GuiEditorSelect(t->anim.gui.res.rID);
  EXPECT_EQ(Row("InputText"), std::string(15, 'x')) << ReadFile("error.log");
}

TEST_F(GuiEditorTest, ArrowsMoveTheLockedSelectionByTheirStepsAndShiftSnapsToTheGrid) {
  KeyEvent('e', INPUT_FLAG_DOWN | INPUT_FLAG_CONTROL);
  Gui *a = GuiByID(IDOf("menu.gl/a"));
  auto Lock = [] {
    Gui *shown = GuiButtonGroupGetActive((GuiButtonGroup *)GuiByID(IDOf("editor.gel/SelectionLock")));
    return std::string(shown ? shown->res.rName : "-");
  };
  EXPECT_EQ(Lock(), "editor.gel/SelectionLock/UnLocked");
  KeyEvent(INPUT_SPACE, INPUT_FLAG_DOWN);  // no selection: no toggle
  EXPECT_EQ(Lock(), "editor.gel/SelectionLock/UnLocked");
  Click(12, 12);
  KeyEvent(INPUT_SPACE, INPUT_FLAG_DOWN);
  EXPECT_EQ(Lock(), "editor.gel/SelectionLock/Locked");
  // Locked without a selection, an arrow only unlocks.
  Click(100, 100);
  KeyEvent(INPUT_RIGHTARROW, INPUT_FLAG_DOWN);
  EXPECT_EQ(Lock(), "editor.gel/SelectionLock/UnLocked");
  Click(12, 12);
  ASSERT_EQ(Selected(), "menu.gl/a");
  KeyEvent(INPUT_RIGHTARROW, INPUT_FLAG_DOWN);
  EXPECT_EQ(a->gX, 10);  // unlocked
  KeyEvent(INPUT_SPACE, INPUT_FLAG_DOWN | INPUT_FLAG_SHIFT);
  KeyEvent(INPUT_RIGHTARROW, INPUT_FLAG_DOWN);
  EXPECT_EQ(a->gX, 10);  // a space with a modifier is no toggle
  KeyEvent(INPUT_SPACE, INPUT_FLAG_DOWN);
  EXPECT_EQ(Lock(), "editor.gel/SelectionLock/Locked");
  struct Case {
    i32 key;
    u32 flags;
    i32 x, y;  // start
    i32 wantX, wantY;
  };
  const u32 D = INPUT_FLAG_DOWN, S = INPUT_FLAG_SHIFT, C = INPUT_FLAG_CONTROL,
            A = INPUT_FLAG_ALT;
  const Case cases[] = {
      {INPUT_RIGHTARROW, D, 12, 20, 13, 20},
      {INPUT_RIGHTARROW, D | S, 12, 20, 15, 20},
      {INPUT_LEFTARROW, D | S, 12, 20, 10, 20},
      {INPUT_LEFTARROW, D | C, 12, 20, 2, 20},
      {INPUT_DOWNARROW, INPUT_FLAG_REPEAT | A, 12, 20, 12, 25},
      {INPUT_UPARROW, D | C | A, 12, 20, 12, -30},
      {INPUT_DOWNARROW, D | S | A, 12, 22, 12, 25},  // a step of 5 adds no grid step
      {INPUT_UPARROW, D | S, 12, 22, 12, 20},
      {INPUT_RIGHTARROW, INPUT_FLAG_UP, 12, 20, 12, 20},
  };
  for (const Case &c : cases) {
    a->gX = c.x;
    a->gY = c.y;
    KeyEvent(c.key, c.flags);
    EXPECT_EQ(a->gX, c.wantX) << c.key << " " << c.flags;
    EXPECT_EQ(a->gY, c.wantY) << c.key << " " << c.flags;
  }
  EXPECT_EQ(Row("X"), "12");  // the panel follows
  KeyEvent(INPUT_SPACE, INPUT_FLAG_DOWN);
  KeyEvent(INPUT_RIGHTARROW, INPUT_FLAG_DOWN);
  EXPECT_EQ(a->gX, 12);
}

TEST_F(GuiEditorTest, SavingWritesTheMovedLayoutAndThePanelNeverRewindsTheIdCounter) {
  KeyEvent('e', INPUT_FLAG_DOWN | INPUT_FLAG_CONTROL);
  Click(12, 12);
  KeyEvent(INPUT_SPACE, INPUT_FLAG_DOWN);
  const i32 before = resIDNext;
  KeyEvent(INPUT_RIGHTARROW, INPUT_FLAG_DOWN | INPUT_FLAG_SHIFT);
  // Made between two panels, a resource of the main pool keeps its id reachable.
  Gui *made = Child("made", NULL);
  for (int i = 0; i < 3; i++) Click(12, 12);
  EXPECT_GT(resIDNext, before);
  EXPECT_EQ(GuiByID(made->res.rID), made);
  EXPECT_EQ(GuiEditorSave(), 1);
  const std::string saved = ReadFile("menu.gl.p");
  EXPECT_NE(saved.find("Gui(\"a\") {"), std::string::npos) << saved;
  EXPECT_NE(saved.find("X = 15;"), std::string::npos) << saved;
  EXPECT_EQ(ReadFile("editor.gel.p"), EditorLayout());  // the editor's own layout is not written
}

}  // namespace
