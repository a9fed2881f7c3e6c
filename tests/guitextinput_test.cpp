// Text inputs: the key table in insert and overwrite mode at both ends of the text,
// the focus and disabled gates, the full buffer, a cursor and length set out of
// range, the click that focuses and places the cursor, setting the text, and the
// drawing clipped to the text area with the crossed cursor images.
#include <gtest/gtest.h>

#include <string>

#include "glyph_sheet.h"
#include "gui/guitextinput.h"
#include "media/textfont.h"
#include "guiwidget_fixture.h"

namespace {

class GuiTextinputTest : public GuiWidgetTest {
 protected:
  void SetUp() override {
    GuiWidgetTest::SetUp();
    // Every glyph 4 pixels wide and 5 high.
    sheet = MakeGlyphSheet({"abcdefgh xyz"}, 5, std::vector<int>(12, 4));
    Put("font/default_aliased.pcx", sheet.Pcx());
    Put("font/default_aliased.tf.p", sheet.PropFile());
    PutFrame("insert_cursor.pcx", 2, 5, 3);     // blue
    PutFrame("overwrite_cursor.pcx", 2, 5, 2);  // green
    l = Layer("L");
  }
  GuiTextinput *Input(const char *name, const char *text = "", i32 x = 0, i32 y = 0) {
    GuiTextinput *t = Make<GuiTextinput>(GuiTextinputTypeID(), name, l, x, y);
    G(t)->gWidth = 40;
    G(t)->gHeight = 20;
    EXPECT_TRUE(ResPropCopyStr(&G(t)->res, "InputText", text));
    return t;
  }
  // A key through the router; whether the field took it.
  static i32 Key(GuiTextinput *t, i32 code, u32 flags = INPUT_FLAG_DOWN) {
    InputEvent e = {INPUT_TYPE_KEYBOARD, code, flags, 0, 0};
    return GuiTextinputInput(t, &e);
  }
  GlyphSheet sheet;
  Gui *l = nullptr;
};

TEST_F(GuiTextinputTest, EachKeyEditsTheTextAsTheTableGives) {
  struct Case {
    const char *text;
    i32 cursor, overwrite, multiline, key;
    const char *want;
    i32 wantCursor;
  };
  const Case cases[] = {
      {"abc", 0, 0, 0, INPUT_BACKSPACE, "abc", 0},
      {"abc", 3, 0, 0, INPUT_BACKSPACE, "ab", 2},
      {"abc", 1, 0, 0, INPUT_BACKSPACE, "bc", 0},
      {"abc", 1, 0, 0, INPUT_DELETE, "ac", 1},
      {"abc", 0, 0, 0, INPUT_DELETE, "bc", 0},
      {"abc", 3, 0, 0, INPUT_DELETE, "ab", 2},  // at the end: as BACKSPACE
      {"", 0, 0, 0, INPUT_DELETE, "", 0},
      {"", 0, 0, 0, INPUT_BACKSPACE, "", 0},
      {"abc", 0, 0, 0, INPUT_LEFTARROW, "abc", 0},
      {"abc", 2, 0, 0, INPUT_LEFTARROW, "abc", 1},
      {"abc", 3, 0, 0, INPUT_RIGHTARROW, "abc", 3},
      {"abc", 0, 0, 0, INPUT_RIGHTARROW, "abc", 1},
      {"abc", 1, 0, 0, 'x', "axbc", 2},
      {"abc", 3, 0, 0, 'x', "abcx", 4},
      {"abc", 1, 1, 0, 'x', "axc", 2},
      {"abc", 3, 1, 0, 'x', "abcx", 4},  // overwriting at the end appends
      {"abc", 1, 0, 0, INPUT_ENTER, "abc", 1},
      {"abc", 1, 0, 1, INPUT_ENTER, "a\nbc", 2},
      {"abc", 1, 0, 0, 9, "abc", 1},  // TAB has no printable character
      {"abc", 1, 0, 0, INPUT_UPARROW, "abc", 1},
      {"abc", 1, 0, 0, INPUT_SPACE, "a bc", 2},
  };
  GuiTextinput *t = Input("t");
  GuiSetFocus(G(t));
  int row = 0;
  for (const Case &c : cases) {
    ResPropCopyStr(&G(t)->res, "InputText", c.text);
    t->gCursorPos = c.cursor;
    t->gOverwrite = c.overwrite;
    t->gMultiline = c.multiline;
    EXPECT_EQ(Key(t, c.key), 1) << "row " << row;
    EXPECT_STREQ(t->gInputText, c.want) << "row " << row;
    EXPECT_EQ(t->gCursorPos, c.wantCursor) << "row " << row;
    EXPECT_EQ(t->gLength, (i32)strlen(c.want)) << "row " << row;
    row++;
  }
  t->gOverwrite = 0;
  EXPECT_EQ(Key(t, INPUT_INSERT), 1);
  EXPECT_EQ(t->gOverwrite, 1);
  EXPECT_EQ(Key(t, INPUT_INSERT, INPUT_FLAG_REPEAT), 1);
  EXPECT_EQ(t->gOverwrite, 0);

  // A cursor and length set beyond the text are brought back to it before the edit.
  ResPropCopyStr(&G(t)->res, "InputText", "ab");
  ASSERT_TRUE(ResPropSetInt(&G(t)->res, "CursorPos", 5000));
  ASSERT_TRUE(ResPropSetInt(&G(t)->res, "Length", 9000));
  Key(t, 'c');
  EXPECT_STREQ(t->gInputText, "abc");
  EXPECT_EQ(t->gLength, 3);
  ResPropSetInt(&G(t)->res, "CursorPos", -7);
  ResPropSetInt(&G(t)->res, "Length", -7);
  Key(t, INPUT_DELETE);
  EXPECT_STREQ(t->gInputText, "bc");
  EXPECT_EQ(t->gCursorPos, 0);
}

TEST_F(GuiTextinputTest, KeysNeedTheFocusAndAnEnabledFieldAndARefusedCharacterIsNotWritten) {
  GuiTextinput *a = Input("a", "ab"), *b = Input("b", "ab");
  GuiSetFocus(G(b));
  EXPECT_EQ(Key(a, 'x'), 0);
  EXPECT_STREQ(a->gInputText, "ab");
  EXPECT_EQ(Key(b, 'x', INPUT_FLAG_UP), 1);
  EXPECT_STREQ(b->gInputText, "ab");
  b->gInputDisabled = 1;
  EXPECT_EQ(Key(b, 'x'), 0);
  EXPECT_STREQ(b->gInputText, "ab");
  b->gInputDisabled = 0;

  // The buffer made at load holds 4095 characters and the NUL.
  i32 max = 0;
  ASSERT_TRUE(ResPropGetInt(&G(b)->res, "MaxLength", &max));
  EXPECT_EQ(max, GUI_TEXTINPUT_DEFAULT_SIZE);
  const std::string full(GUI_TEXTINPUT_DEFAULT_SIZE - 2, 'a');
  ResPropCopyStr(&G(b)->res, "InputText", full.c_str());
  EXPECT_EQ(Key(b, 'x'), 1);
  EXPECT_EQ(b->gLength, GUI_TEXTINPUT_DEFAULT_SIZE - 1);
  for (i32 overwrite : {0, 1}) {
    b->gOverwrite = overwrite;
    b->gCursorPos = b->gLength;
    EXPECT_EQ(Key(b, 'y'), 1);
    EXPECT_EQ(b->gLength, GUI_TEXTINPUT_DEFAULT_SIZE - 1);
    EXPECT_EQ(b->gInputText[GUI_TEXTINPUT_DEFAULT_SIZE - 2], 'x');
    EXPECT_EQ(b->gInputText[GUI_TEXTINPUT_DEFAULT_SIZE - 1], 0);
  }
  // Overwriting inside a full text still works.
  b->gCursorPos = 0;
  Key(b, 'z');
  EXPECT_EQ(b->gInputText[0], 'z');

  // A text longer than the buffer stops the engine.
  const std::string over(GUI_TEXTINPUT_DEFAULT_SIZE, 'a');
  EXPECT_EXIT(ResPropCopyStr(&G(b)->res, "InputText", over.c_str()),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_TRUE(Logged("error.log", "err: GuiInputtextSetInputText: 'b' len 4096 wont fit in 4096 "
                                  "bytes\n"));
}

TEST_F(GuiTextinputTest, AClickFocusesAndPlacesTheCursorBySimpleWidth) {
  GuiTextinput *a = Input("a", "abcd", 0, 0);
  GuiTextinput *b = Input("b", "xyz", 0, 30);
  b->anim.gIgnoreTransparency = 1;
  Tick();
  struct Case {
    GuiTextinput *t;
    i32 x, y, want;
  };
  // Padding 4, glyphs 4 wide: a click at 4 + w counts the glyphs that start below w.
  const Case cases[] = {{a, 4 + 9, 5, 3}, {a, 4 + 1, 5, 1}, {a, 2, 5, 0},
                        {a, 39, 5, 4},    {b, 4 + 5, 35, 2}};
  for (const Case &c : cases) {
    Motion(c.x, c.y);
    ASSERT_EQ(guiHover, G(c.t)->res.rID);
    Press(c.x, c.y);
    Release(c.x, c.y);
    EXPECT_TRUE(GuiHasFocus(G(c.t))) << c.x;
    EXPECT_EQ(c.t->gCursorPos, c.want) << c.x;
  }
  // A disabled field still takes the focus and the cursor, and ignores keys.
  a->gInputDisabled = 1;
  Motion(4 + 5, 5);
  Press(4 + 5, 5);
  Release(4 + 5, 5);
  EXPECT_TRUE(GuiHasFocus(G(a)));
  EXPECT_EQ(a->gCursorPos, 2);
  EXPECT_EQ(Key(a, 'x'), 0);
  EXPECT_STREQ(a->gInputText, "abcd");
}

TEST_F(GuiTextinputTest, SettingTheTextPutsTheCursorAtItsEndAndABufferIsMadeToFitBeforeLoad) {
  GuiTextinput *t = Input("t", "abc");
  t->gScrollX = -20;
  t->gScrollY = -7;
  t->gCursorPos = 1;
  ResPropCopyStr(&G(t)->res, "InputText", "xy");
  EXPECT_EQ(t->gCursorPos, 2);
  EXPECT_EQ(t->gLength, 2);
  EXPECT_EQ(t->gScrollX, 0);
  EXPECT_EQ(t->gScrollY, 0);
  ResStr got = NULL;
  ASSERT_TRUE(ResPropGetStr(&G(t)->res, "InputText", &got));
  EXPECT_STREQ(got, "xy");

  // Before load a text gets a buffer of 256 bytes, doubled until it fits.
  Res *early = ResCreateWithPropFileByTypeID(GuiTextinputTypeID(), 0, "early", NULL);
  i32 max = 0;
  ResPropGetInt(early, "MaxLength", &max);
  EXPECT_EQ(max, -1);
  ResPropCopyStr(early, "InputText", std::string(300, 'a').c_str());
  ResPropGetInt(early, "MaxLength", &max);
  EXPECT_EQ(max, 512);
  ResTypeLoaded(early, 0);
  ResPropGetInt(early, "MaxLength", &max);
  EXPECT_EQ(max, 512);
  EXPECT_EQ(((GuiTextinput *)early)->gLength, 300);
}

TEST_F(GuiTextinputTest, TheTextIsClippedToItsAreaAndTheCursorImagesAreCrossed) {
  // The box is 40 x 20: the text area runs from (4, 4) over 32 x 12.
  GuiTextinput *t = Input("t", "aaaaaaaaaaaa");
  Tick();
  auto Draw = [&] {
    displayPixels.assign(displayPixels.size(), 0);
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
  };
  auto Columns = [&](int from, int to) {
    int n = 0;
    for (int y = 0; y < 32; y++)
      for (int x = from; x <= to; x++) n += Pixel(x, y) != 0;
    return n;
  };
  Draw();
  EXPECT_GT(Columns(4, 36), 0);
  EXPECT_EQ(Columns(37, 63), 0);
  EXPECT_EQ(Columns(0, 3), 0);
  EXPECT_EQ(display.vsClipX2, 63);  // the clip rectangle is restored

  // Focused in insert mode, the cursor is the overwrite image, standing on the line's
  // bottom at the cursor.
  const u32 green = imagetest::Pixel565(0x00FF00), blue = imagetest::Pixel565(0x0000FF);
  ResPropCopyStr(&G(t)->res, "InputText", "");
  Draw();
  EXPECT_EQ(Pixel(4, 4), 0u);  // no cursor without the focus
  GuiSetFocus(G(t));
  Draw();
  EXPECT_EQ(Pixel(4, 4), green);
  EXPECT_EQ(Pixel(5, 8), green);
  t->gOverwrite = 1;
  Draw();
  EXPECT_EQ(Pixel(4, 4), blue);
  // Scrolled, the text moves and the clip keeps it in the area.
  ResPropCopyStr(&G(t)->res, "InputText", "aaaaaaaaaaaa");
  t->gScrollX = -40;
  Draw();
  EXPECT_EQ(Columns(0, 3) + Columns(37, 63), 0);
  // A field too small for a text area draws no text.
  G(t)->gWidth = 8;
  Draw();
  EXPECT_EQ(Columns(0, 63), 0);
}

}  // namespace
