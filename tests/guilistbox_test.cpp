// List boxes made by type id over StrLists: tracking a press through the input
// router, scrolling while the pointer is outside, the selection operations and their
// survival of changes to the list, child scroll bars, and drawing checked pixel by
// pixel.
#include <string>
#include <vector>

#include "guilist_fixture.h"

namespace {

using GuiListboxTest = GuiListTest;

std::vector<std::string> Rows(int n) {
  std::vector<std::string> rows;
  for (int k = 0; k < n; k++) rows.push_back("r" + std::to_string(k));
  return rows;
}

std::string Selected(GuiListbox *lb) {
  const char *s = GuiListboxGetSelected(lb);
  return (s ? s : "<none>") + std::string(" ") + std::to_string(GuiListboxGetSelectedIndex(lb));
}

TEST_F(GuiListboxTest, APressTracksTheRowUnderThePointerAndTheReleaseActivatesOnce) {
  Gui *layer = Layer("L");
  GuiListbox *lb = Listbox("L/lb", layer, 10, 10, 100, 60, Font(10));
  lb->gStrListID = List("rows", Rows(10))->res.rID;
  Load(lb);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  // Rows start below the 4-pixel padding: row 3 spans y 44..53.
  Motion(50, 52);
  EXPECT_EQ(Press(50, 52), "L/lb mousedown");
  EXPECT_EQ(Selected(lb), "r3 3");
  Motion(50, 66);
  EXPECT_EQ(Selected(lb), "r5 5");
  EXPECT_EQ(Release(50, 66), "L/lb mouseup, L/lb activate");
  EXPECT_EQ(Release(50, 66), "");  // no press, no activation
  // Dragged below the box, the list scrolls by ScrollRate per event until the last
  // row is in view (100 - 60 + 8 - 4 = 44), selecting the last row.
  Press(50, 20);
  std::vector<i32> scrolls;
  for (int k = 0; k < 6; k++) {
    Motion(50, 90);
    scrolls.push_back(lb->gScrollY);
  }
  EXPECT_EQ(scrolls, std::vector<i32>({-10, -20, -30, -40, -44, -44}));
  EXPECT_EQ(Selected(lb), "r9 9");
  Motion(50, 0);
  Motion(50, 0);
  EXPECT_EQ(lb->gScrollY, -24);
  for (int k = 0; k < 4; k++) Motion(50, 0);
  EXPECT_EQ(lb->gScrollY, 0);
  EXPECT_EQ(Selected(lb), "r0 0");
  Release(50, 0);
  // A press that starts elsewhere does not track.
  Child("L/other", layer, 200, 10, 20, 20);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  Motion(205, 15);
  Press(205, 15);
  Motion(50, 52);
  EXPECT_EQ(Release(50, 52), "L/other mouseup");
  EXPECT_EQ(Selected(lb), "r0 0");
}

TEST_F(GuiListboxTest, TheSelectionIsARowThatFollowsTheListThroughItsChanges) {
  Gui *layer = Layer("L");
  StrList *rows = List("rows", Rows(6));
  GuiListbox *lb = Listbox("L/lb", layer, 0, 0, 60, 30, Font(5));
  lb->gStrListID = rows->res.rID;
  Load(lb);
  struct Step {
    const char *what;
    std::function<void()> act;
    const char *want;
  };
  const Step steps[] = {
      {"index 2", [&] { GuiListboxSetSelectedIndex(lb, 2); }, "r2 2"},
      {"index past the end", [&] { GuiListboxSetSelectedIndex(lb, 6); }, "<none> -1"},
      {"text in another case", [&] { GuiListboxSetSelected(lb, "R4"); }, "r4 4"},
      {"index -1", [&] { GuiListboxSetSelectedIndex(lb, -1); }, "<none> -1"},
      {"absent text", [&] { GuiListboxSetSelected(lb, "r4"), GuiListboxSetSelected(lb, "zz"); },
       "<none> -1"},
      {"no text", [&] { GuiListboxSetSelected(lb, "r4"), GuiListboxSetSelected(lb, NULL); },
       "<none> -1"},
      // A delete moves the strings behind it: the row now holds the next one.
      {"delete before it",
       [&] { GuiListboxSetSelectedIndex(lb, 3), StrListDelete(rows, "r1"); }, "r4 3"},
      {"append after it", [&] { StrListAppend(rows, "r9"); }, "r4 3"},
      {"clear of the list", [&] { StrListClear(rows); }, "<none> -1"},
  };
  for (const Step &s : steps) {
    s.act();
    EXPECT_EQ(Selected(lb), s.want) << s.what;
  }
  // The list box's own clear empties the list and the extents.
  StrListAppend(rows, "abc");
  GuiListboxSetSelectedIndex(lb, 0);
  GuiListboxMeasure(lb);
  EXPECT_EQ(lb->gListExtentX, 6);
  GuiListboxClear(lb);
  EXPECT_EQ(std::vector<i32>({rows->Count, lb->gListExtentX, lb->gListExtentY}),
            std::vector<i32>({0, 0, 0}));
  EXPECT_EQ(Selected(lb), "<none> -1");
  // Without a position index, rows cannot be selected by number; by text they can.
  StrList *plain = List("plain", {"x", "y"}, false);
  EXPECT_EQ(ResPropSetResID(&G(lb)->res, "StrListID", plain->res.rID), 1);
  GuiListboxSetSelectedIndex(lb, 1);
  EXPECT_EQ(Selected(lb), "<none> -1");
  GuiListboxSetSelected(lb, "Y");
  EXPECT_EQ(Selected(lb), "y 1");
  // Only a live StrList is taken as the list.
  EXPECT_EQ(ResPropSetResID(&G(lb)->res, "StrListID", layer->res.rID), 0);
  EXPECT_EQ(ResPropSetResID(&G(lb)->res, "StrListID", 99999), 0);
  i32 count = -1;
  EXPECT_EQ(ResPropGetInt(&G(lb)->res, "Count", &count), 1);
  EXPECT_EQ(std::vector<i32>({lb->gStrListID, count}), std::vector<i32>({plain->res.rID, 2}));
}

TEST_F(GuiListboxTest, ChildScrollBarsLineTheEdgesAndScrollTheList) {
  Gui *layer = Layer("L");
  GuiListbox *lb = Listbox("L/lb", layer, 0, 0, 120, 80, Font(10));
  lb->gStrListID = List("rows", Rows(20))->res.rID;
  GuiScrollBar *v = Bar(G(lb), GUI_SCROLLBAR_VERTICAL, 0, 0, 16, 50);
  GuiScrollBar *h = Bar(G(lb), GUI_SCROLLBAR_HORIZONTAL, 0, 0, 50, 12);
  Load(lb);
  EXPECT_EQ(std::vector<i32>({G(v)->gX, G(v)->gY, G(v)->gHeight}),
            std::vector<i32>({120 - 20 - 4, 4, 80 - 8 - 20}));
  EXPECT_EQ(std::vector<i32>({G(h)->gX, G(h)->gY, G(h)->gWidth}),
            std::vector<i32>({4, 80 - 20 - 4, 120 - 8 - 20}));
  // The bars start at 0, not at their default minimum 1, so the list is not scrolled.
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  EXPECT_EQ(std::vector<i32>({v->gValue, h->gValue, lb->gScrollX, lb->gScrollY}),
            std::vector<i32>({0, 0, 0, 0}));
  // Drawing fits the vertical bar to the rows: 200 pixels seen through 80 - 8 - 22.
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  EXPECT_EQ(std::vector<i32>({v->gMinValue, v->gMaxValue, v->gPageSize, v->gScrollRate}),
            std::vector<i32>({0, 150, 50, 10}));
  EXPECT_EQ(h->gMaxValue, 0);  // the rows are narrower than the area
  v->gValue = 30;
  GuiScrollBarLayout(v);
  EXPECT_EQ(lb->gScrollY, -30);
}

TEST_F(GuiListboxTest, RowsAreDrawnInTheListAreaWithTheSelectedRowOnItsBar) {
  Gui *layer = Layer("L");
  Textfont *font = Font(5);
  GuiListbox *lb = Listbox("L/lb", layer, 0, 0, 60, 30, font);
  lb->gStrListID = List("rows", {"ab", "cd", "ef", "gh", "ij", "kl"})->res.rID;
  Load(lb);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  const u32 blue = imagetest::Pixel565(0x0000FF);
  auto glyph = [&](char c) { return imagetest::Pixel565(sheet_.GlyphRgb(c, 0, 0)); };
  auto draw = [&] {
    displayPixels.assign(displayPixels.size(), 0);
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  };
  GuiListboxSetSelectedIndex(lb, 1);
  lb->gListHilightedColor = 0x0000FF;
  draw();
  // The area starts at (4, 4) and is 52 x 22: rows 0..4 start at y 4, 9, .., 24.
  EXPECT_EQ(Pixel(4, 4), glyph('a'));
  EXPECT_EQ(Pixel(6, 4), glyph('b'));
  EXPECT_EQ(Pixel(4, 9), glyph('c'));
  EXPECT_EQ(Pixel(30, 10), blue);  // the bar runs across the area
  EXPECT_EQ(Pixel(30, 5), 0u);
  EXPECT_EQ(Pixel(4, 14), glyph('e'));
  EXPECT_EQ(Pixel(4, 29), 0u);  // "kl" lies below the area
  EXPECT_EQ(Pixel(4, 24), glyph('i'));
  EXPECT_EQ(Pixel(4, 27), 0u);  // clipped at the area's last line, 26
  // Left at the transparent colour, the selected row has no bar.
  lb->gListHilightedColor = (i32)videoTransparentColor;
  draw();
  EXPECT_EQ(Pixel(30, 10), 0u);
  EXPECT_EQ(Pixel(4, 9), glyph('c'));
  // Scrolled, the rows move up; a row font that is gone draws no rows at all.
  lb->gScrollY = -5;
  draw();
  EXPECT_EQ(Pixel(4, 4), glyph('c'));
  lb->gListFontID = layer->res.rID;
  draw();
  EXPECT_EQ(Pixel(4, 4), 0u);
}

}  // namespace
