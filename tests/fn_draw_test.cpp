// The drawing built-ins run from a real script against a display of test memory:
// text from a test-made glyph sheet checked pixel by pixel, lines, rectangles,
// resource drawing, the text measures and the failure messages.
#include <string>

#include "display_fixture.h"
#include "glyph_sheet.h"
#include "res/res.h"
#include "script/code.h"
#include "script/sstr.h"

namespace {

class FnDrawTest : public DisplayTest {
 protected:
  GlyphSheet sheet = MakeGlyphSheet({"abc", "d7 -"}, 5);
  const u32 bg = 0x2104;

  void SetUp() override {
    DisplayTest::SetUp();
    SStrInit();
    Put("q7.ini", "");
    CodeInit();
    resParseEventHook = ResParseEvent;
    Put("font/t.pcx", sheet.Pcx());
    Put("font/t.tf.p", sheet.PropFile());
    Fill(bg);
  }
  void TearDown() override {
    resParseEventHook = nullptr;
    DisplayTest::TearDown();
  }
  // Runs body as @main of a script that serves the resource "runner"; the local f
  // holds the font.
  void Run(const std::string &body) {
    Put("runner.q7", "{ @main { resid f; f = ResByName(\"font/t.tf\");\n" + body + "\n} }");
    Res *script = ResByName("runner.q7", 0);
    ASSERT_NE(script, nullptr);
    Res *runner = ResCreateWithPropFileByTypeID(ResTypeID(), 0, "runner", nullptr);
    runner->rScriptID = script->rID;
    ResParseEvent(runner, "@main", CODE_EVENT_ALWAYS);
  }
  int W(char c) const { return sheet.Find(c)->w; }
};

TEST_F(FnDrawTest, DrawTextStrExpandsItsFormatAndDrawsAtThePosition) {
  Run("DrawTextStr(f, 4, 3, \"a%ib\\nc\", 7);");
  ExpectFrame(ExpectedText(sheet, {{'a', 4, 3}, {'7', 4 + W('a'), 3}, {'b', 4 + W('a') + W('7'), 3},
                                   {'c', 4, 8}},
                           bg, kWholeDisplay),
              "DrawTextStr");
  EXPECT_EQ(ReadFile("error.log"), "");
}

TEST_F(FnDrawTest, DrawTextRectStrWrapsInTheRectangleAndStopsBelowIt) {
  // Widths a 2, b 3, c 4, d 2 and the space 4: at 10 the lines are "ab ", "cd "
  // and "a", at 10, 15 and 20; the rectangle is 8 high, so the line at 20 is not drawn.
  Run("DrawTextRectStr(f, 2, 10, 10, 8, \"ab %s\", \"cd a\");");
  ExpectFrame(ExpectedText(sheet, {{'a', 2, 10}, {'b', 4, 10}, {' ', 7, 10}, {'c', 2, 15},
                                   {'d', 6, 15}, {' ', 8, 15}},
                           bg, kWholeDisplay),
              "DrawTextRectStr");
  EXPECT_EQ(ReadFile("error.log"), "");
}

TEST_F(FnDrawTest, TextMeasuresAndFailuresWithoutAFont) {
  Put("other.pcx", sheet.Pcx());
  Run("resid image; image = ResByName(\"other.pcx\");\n"
      "LogStr(0, \"h %i %i %i\\n\", TextfontGetHeight(f, \"a\\nb\"), TextfontGetHeight(f, \"\"),\n"
      "  TextfontGetHeight(image, \"a\"));\n"
      "LogStr(0, \"w %i %i %i\\n\", TextfontGetWidth(f, \"ab\\nd\"), TextfontGetWidth(RES_INVALID, \"a\"),\n"
      "  TextfontGetWidth(f, NULL));\n"
      "DrawTextStr(RES_INVALID, 0, 0, \"a\"); DrawTextStr(image, 0, 0, \"a\"); DrawTextStr(f, 0, 0, NULL);\n"
      "DrawTextRectStr(RES_INVALID, 0, 0, 50, 50, \"a\"); DrawTextRectStr(f, 0, 0, 50, 50, NULL);");
  const std::string boot = ReadFile("boot.log");
  EXPECT_NE(boot.find("bt!: h 10 5 0\n"), std::string::npos) << boot;
  EXPECT_NE(boot.find("bt!: w " + std::to_string(W('a') + W('b')) + " 0 0\n"), std::string::npos)
      << boot;
  const std::string in = "dbg: In runner@main:\n";
  EXPECT_NE(ReadFile("debug.log").find(in + "dbg: FnDrawTextStr: textfont invalid\n" + in +
                                       "dbg: FnDrawTextStr: textfont invalid\n" + in +
                                       "dbg: FnDrawTextStr: no formatStr\n"),
            std::string::npos)
      << ReadFile("debug.log");
  ExpectFrame(std::vector<u32>(64 * 32, bg), "nothing drawn");
  EXPECT_EQ(ReadFile("error.log"), "");
}

TEST_F(FnDrawTest, LinesRectanglesAndResourcesDrawOnTheDisplay) {
  Put("dot.pcx", GlyphSheetPcx({"x.", "xx"}));
  Run("DrawLine(10, 10, 20, 10, 16711680, 5);\n"
      "DrawRect(30, 2, 4, 3, 65280, 255, 1);\n"
      "ResDraw(ResByName(\"dot.pcx\"), 40, 20); ResDraw(RES_INVALID, 0, 0);");
  const u32 red = imagetest::Pixel565(0xFF0000), green = imagetest::Pixel565(0x00FF00),
            blue = imagetest::Pixel565(0x0000FF);
  std::vector<u32> want(64 * 32, bg);
  for (int x = 10; x <= 20; x++) want[10 * 64 + x] = red;  // one pixel wide whatever the thickness
  for (int y = 2; y <= 5; y++)
    for (int x = 30; x <= 34; x++)
      want[y * 64 + x] = (x == 30 || x == 34 || y == 2 || y == 5) ? blue : green;
  const u32 dot = imagetest::Pixel565(GlyphSheetPalette()[GlyphSheetIndex('x')]);
  want[20 * 64 + 40] = want[21 * 64 + 40] = want[21 * 64 + 41] = dot;
  ExpectFrame(want, "lines, rectangles and an image");
  EXPECT_EQ(ReadFile("error.log"), "");
}

}  // namespace
