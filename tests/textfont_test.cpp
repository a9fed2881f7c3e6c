// Fonts loaded through the real file layer and resource manager from glyph sheets
// the tests make: the sheet parse and its fatal stops, measuring, word wrap,
// drawing checked pixel by pixel on a display of test memory, and families.
#include <string>
#include <vector>

#include "display_fixture.h"
#include "glyph_sheet.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/textfont.h"

namespace {

class TextfontTest : public DisplayTest {
 protected:
  // Writes dir/name.pcx and dir/name.tf.p from the sheet and loads dir/name.tf.
  Textfont *LoadFont(const std::string &font, const GlyphSheet &sheet, bool props = true) {
    const std::string base = font.substr(0, font.rfind('.'));
    Put(base + ".pcx", sheet.Pcx());
    if (props) Put(font + ".p", sheet.PropFile());
    Res *r = ResByName(font.c_str(), 0);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(r ? r->rTypeID : -1, TextfontTypeID());
    return (Textfont *)r;
  }
  static void ExpectGlyphs(const Textfont *f, const std::vector<TextfontGlyph> &want) {
    for (size_t k = 0; k < want.size(); k++) {
      const TextfontGlyph &g = f->Glyphs[k], &w = want[k];
      EXPECT_EQ(std::vector<i32>({g.x, g.y, g.width, g.height}),
                std::vector<i32>({w.x, w.y, w.width, w.height}))
          << "glyph " << k;
    }
  }
};

TEST_F(TextfontTest, SheetRowsBecomeGlyphRectanglesAndTheCharacterMap) {
  // Glyph widths 2, 3, 4 in the first row, separated by green and blue columns.
  GlyphSheet sheet = MakeGlyphSheet({"abc", "de", "a"}, 5);
  Textfont *f = LoadFont("font/small.tf", sheet);
  ASSERT_NE(f, nullptr);
  Image *image = (Image *)ResByID(f->ImageID);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->res.rName, "font/small.pcx");
  // The sheet is kept unencoded so glyphs blit straight from it.
  EXPECT_EQ(image->Surface->vsFlags & VIDEO_FLAG_RLE, 0u);
  EXPECT_EQ(f->GlyphNum, 6);
  EXPECT_EQ(f->LineHeight, 5);
  std::vector<TextfontGlyph> want;
  for (const GlyphSheet::Glyph &g : sheet.glyphs) want.push_back({g.x, g.y, g.w, g.h});
  ExpectGlyphs(f, want);
  EXPECT_EQ(f->CharMap['a'], 5);  // a character given twice maps to its last glyph
  EXPECT_EQ(f->CharMap['e'], 4);
  EXPECT_EQ(f->CharMap['z'], -1);
}

TEST_F(TextfontTest, MeasuresLinesAndTheCaret) {
  GlyphSheet sheet = MakeGlyphSheet({"abcde"}, 6, {2, 3, 4, 5, 6});
  Textfont *f = LoadFont("font/m.tf", sheet);
  ASSERT_NE(f, nullptr);
  struct Case {
    const char *text;
    i32 caret, height, width, caretX, caretY;
  } cases[] = {
      {"", 0, 6, 0, 0, 6},                  // the empty text is one line high
      {"ab", 1, 6, 5, 2, 6},
      {"ab\ncde", 4, 12, 15, 4, 12},        // the wider second line gives the width
      {"abcde\na", 9, 12, 20, 2, 12},       // a caret past the end goes to the end
      {"a?b", 2, 6, 5, 2, 6},               // a byte without a glyph takes no room
      {"a\n", 1, 12, 2, 2, 6},              // the caret on a line feed ends its line
      {"a\n\n", -1, 18, 2, 0, 6},           // a negative caret stays at the start
  };
  for (const Case &c : cases) {
    i32 h = -1, w = -1, cx = -1, cy = -1;
    EXPECT_EQ(TextfontMeasure(f, c.text, &h, &w, c.caret, &cx, &cy), c.width) << c.text;
    EXPECT_EQ(h, c.height) << c.text;
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(cx, c.caretX) << c.text;
    EXPECT_EQ(cy, c.caretY) << c.text;
    EXPECT_EQ(TextfontTextHeight(f, c.text), c.height) << c.text;
    EXPECT_EQ(TextfontTextWidth(f, c.text), c.width) << c.text;
  }
  // The caret is written only with both of its outputs; nothing needs a font or text.
  i32 cx = 77;
  TextfontMeasure(f, "ab", nullptr, nullptr, 1, &cx, nullptr);
  EXPECT_EQ(cx, 77);
  EXPECT_EQ(TextfontMeasure(nullptr, "ab", nullptr, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(TextfontTextHeight(f, nullptr), 0);
}

TEST_F(TextfontTest, CharsInWidthCountsTheCharacterThatReachesTheWidth) {
  GlyphSheet sheet = MakeGlyphSheet({"abcd"}, 3, {10, 10, 10, 10});
  Textfont *f = LoadFont("font/w.tf", sheet);
  ASSERT_NE(f, nullptr);
  struct Case {
    const char *text;
    i32 width, count;
  } cases[] = {{"abcd", 25, 3}, {"abcd", 20, 2}, {"abcd", 1, 1}, {"abcd", 100, 4},
               {"abcd", 0, 0},  {"abcd", -5, 0}, {"", 10, 0},    {"a?b", 15, 3}};
  for (const Case &c : cases)
    EXPECT_EQ(TextfontCharsInWidth(f, c.text, c.width), c.count) << c.text << " " << c.width;
  EXPECT_EQ(TextfontCharsInWidth(f, nullptr, 10), 0);
}

TEST_F(TextfontTest, WordWrapBreaksAtSpacesAndHyphensAndTakesACharacterPerLineAtLeast) {
  // Every glyph 10 wide, the space and the hyphen too.
  GlyphSheet sheet = MakeGlyphSheet({"abcdenotw -"}, 4, std::vector<int>(11, 10));
  Textfont *f = LoadFont("font/wrap.tf", sheet);
  ASSERT_NE(f, nullptr);
  struct Case {
    const char *text;
    i32 width, height, widest;  // of TextfontMeasureWrapped
    i32 drawnLines;             // lines TextfontDrawWrapped draws
  } cases[] = {
      {"abc", 30, 8, 20, 1},       // exactly as wide as the box: measure wraps, draw fits
      {"one two", 55, 8, 40, 2},   // "one " and "two"
      {"ab-cd", 45, 8, 30, 2},     // "ab-" and "cd"
      {"abcde", 25, 12, 20, 3},    // no break inside: hard breaks
      {"ab\nc", 100, 8, 20, 2},
      {"abc", 0, 12, 10, 3},       // narrower than any glyph: one character per line
      {"abc", 1, 12, 10, 3},
      {"", 50, 0, 0, 0},
  };
  for (const Case &c : cases) {
    i32 h = -1, w = -1;
    EXPECT_EQ(TextfontMeasureWrapped(f, c.text, c.width, &h, &w, 0, nullptr, nullptr), c.widest)
        << c.text << " " << c.width;
    EXPECT_EQ(h, c.height) << c.text << " " << c.width;
    EXPECT_EQ(w, c.widest) << c.text << " " << c.width;
    EXPECT_EQ(TextfontTextHeightWrapped(f, c.text, c.width), c.height);
    EXPECT_EQ(TextfontTextWidthWrapped(f, c.text, c.width), c.widest);
    // Drawn lines show as rows of glyph pixels, 4 apart; the top line of every glyph
    // is opaque in these sheets.
    Fill(0);
    TextfontDrawWrapped(&display, f, c.text, 0, 0, c.width, 31, 0);
    i32 lines = 0;
    for (int y = 0; y < 32; y += 4) lines += Pixel(0, y) != 0;
    EXPECT_EQ(lines, c.drawnLines) << c.text << " " << c.width;
  }
}

TEST_F(TextfontTest, WrappedCaretFollowsItsLineAndSkipsCharactersWithoutGlyphs) {
  GlyphSheet sheet = MakeGlyphSheet({"onetw "}, 4, std::vector<int>(6, 10));
  Textfont *f = LoadFont("font/caret.tf", sheet);
  ASSERT_NE(f, nullptr);
  struct Case {
    const char *text;
    i32 caret, caretX, caretY;
  } cases[] = {
      {"one two", 0, 0, 4},  {"one two", 2, 20, 4}, {"one two", 3, 30, 4},
      {"one two", 4, 0, 8},  // the first character of the second line
      {"one two", 6, 20, 8}, {"one two", 50, 30, 8},
      {"on?two", 2, 0, 4},   // "?" has no glyph: the caret is never matched there
  };
  for (const Case &c : cases) {
    i32 cx = -1, cy = -1;
    TextfontMeasureWrapped(f, c.text, 55, nullptr, nullptr, c.caret, &cx, &cy);
    EXPECT_EQ(cx, c.caretX) << c.text << " " << c.caret;
    EXPECT_EQ(cy, c.caretY) << c.text << " " << c.caret;
  }
}

TEST_F(TextfontTest, DrawsGlyphPixelsWithTransparencyLinesAndClipping) {
  GlyphSheet sheet = MakeGlyphSheet({"abc", "d"}, 5);
  Textfont *f = LoadFont("font/draw.tf", sheet);
  ASSERT_NE(f, nullptr);
  const u32 bg = 0x1234;
  Fill(bg);
  TextfontDraw(&display, f, "ab\ncd", 3, 2, 0);
  const int wa = sheet.Find('a')->w, wc = sheet.Find('c')->w;
  ExpectFrame(ExpectedText(sheet, {{'a', 3, 2}, {'b', 3 + wa, 2}, {'c', 3, 7}, {'d', 3 + wc, 7}}, bg,
                       kWholeDisplay),
              "two lines");

  // A glyph partly left of and above the clip rectangle shows its visible part, and
  // the pen still moves on by the glyph's whole width; the right edge cuts too.
  const int clip[4] = {5, 4, 9, 31};
  VideoSetClip(&display, clip[0], clip[1], clip[2], clip[3], nullptr);
  Fill(bg);
  TextfontDraw(&display, f, "cab", 3, 2, 0);
  const int wc2 = sheet.Find('c')->w;
  ExpectFrame(ExpectedText(sheet, {{'c', 3, 2}, {'a', 3 + wc2, 2}, {'b', 3 + wc2 + wa, 2}}, bg, clip),
              "clipped");

  // Far off the display, nothing is drawn and nothing breaks.
  VideoResetClip(&display);
  Fill(bg);
  TextfontDraw(&display, f, "abc", -100000, 2000000000, 0);
  TextfontDraw(&display, f, "abc", 2147483600, 0, 0);
  ExpectFrame(std::vector<u32>(64 * 32, bg), "off the display");

  Sh("rm -f error.log");
  TextfontDraw(nullptr, f, "a", 0, 0, 0);
  TextfontDraw(&display, f, nullptr, 0, 0, 0);
  TextfontDrawWrapped(&display, f, nullptr, 0, 0, 10, 10, 0);
  const std::string missing = "err: TextfontDraw: missing video surface or text to draw.\n";
  EXPECT_EQ(ReadFile("error.log"), missing + missing + missing);
}

TEST_F(TextfontTest, ALongTextDrawsAndCountsEveryGlyphWhereItsPenPutsIt) {
  // Two hundred characters in lines of nine, placed so that the lines on the display
  // hold glyphs from the whole length of the text.
  GlyphSheet sheet = MakeGlyphSheet({"abcd"}, 5);
  Textfont *f = LoadFont("font/long.tf", sheet);
  ASSERT_NE(f, nullptr);
  std::string text;
  std::vector<Pen> pens;
  const int x0 = -7, y0 = 2 - 9 * f->LineHeight;
  int x = x0, y = y0;
  u32 visible = 0;
  for (int i = 0; i < 200; i++) {
    if (i % 10 == 9) {
      text += '\n';
      x = x0;
      y += f->LineHeight;
      continue;
    }
    const char c = "abcd"[i % 4];
    text += c;
    pens.push_back({(unsigned char)c, x, y});
    const GlyphSheet::Glyph *g = sheet.Find(c);
    if (x < display.vsWidth && x + g->w > 0 && y < display.vsHeight && y + g->h > 0) visible++;
    x += g->w;
  }
  const u32 bg = 0x4321;
  Fill(bg);
  const u32 blits = videoBlitCount;
  TextfontDraw(&display, f, text.c_str(), x0, y0, 0);
  ExpectFrame(ExpectedText(sheet, pens, bg, kWholeDisplay), "long text");
  EXPECT_EQ(videoBlitCount - blits, visible);
}

TEST_F(TextfontTest, WrappedDrawStopsBelowTheBoxAndKeepsTheSurfaceClip) {
  GlyphSheet sheet = MakeGlyphSheet({"ab"}, 5, {4, 4});
  Textfont *f = LoadFont("font/box.tf", sheet);
  ASSERT_NE(f, nullptr);
  const u32 bg = 0x0841;
  Fill(bg);
  // Width 9 takes two glyphs a line; lines start at 10, 15, 20 and 25: the line
  // at 25 lies below 10 + 12 and is not drawn, the one at 20 is drawn whole.
  TextfontDrawWrapped(&display, f, "abababab", 2, 10, 9, 12, 0);
  ExpectFrame(ExpectedText(sheet,
                       {{'a', 2, 10}, {'b', 6, 10}, {'a', 2, 15}, {'b', 6, 15}, {'a', 2, 20},
                        {'b', 6, 20}},
                       bg, kWholeDisplay),
              "box");
}

TEST_F(TextfontTest, DefaultGlyphStringNamesTheSheetWithoutAPropertyFile) {
  const std::string glyphs = textfontDefaultGlyphs;
  ASSERT_EQ(glyphs.size(), 103u);
  EXPECT_EQ(glyphs.substr(0, 4), "abcd");
  EXPECT_EQ(glyphs.substr(52, 10), "1234567890");
  EXPECT_EQ(glyphs.substr(62, 33), "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/? ");
  EXPECT_EQ(glyphs.substr(95), "\xE9\xE2\xE4\xE0\xE7\xEA\xEB\xE8");
  GlyphSheet sheet = MakeGlyphSheet({glyphs.substr(0, 52), glyphs.substr(52)}, 4);
  Textfont *f = LoadFont("font/default_aliased.tf", sheet, false);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GlyphStr, textfontDefaultGlyphs);
  EXPECT_EQ(ResStrSize(f->GlyphStr), 104u);
  EXPECT_EQ(f->GlyphNum, 103);
  EXPECT_EQ(f->CharMap[' '], 94);
  EXPECT_EQ(f->CharMap[0xE8], 102);
  EXPECT_EQ(TextfontTextWidth(f, "Hi 0"), sheet.Width("Hi 0"));
}

TEST_F(TextfontTest, ShiftedFirstRowAndRunLengthAndTinySheetsParseInsideTheSheet) {
  // Column 0 is green beside the first glyph row, so that row is scanned from
  // column 1; the next row from column 0 again.
  Put("font/shift.pcx", GlyphSheetPcx({"GGGGGG",
                                       "GxxBzB",
                                       "GxxBzB",
                                       "GGGGGG",
                                       "yyBBBB",
                                       "yyBBBB",
                                       "GGGGGG"}));
  Put("font/shift.tf.p", "{\nGlyphStr = \"xzy\";\n}\n");
  // Loaded first without the font's flag, the sheet stays run-length encoded; the
  // parse reads it through its runs.
  Image *image = (Image *)ResByName("font/shift.pcx", 0);
  ASSERT_NE(image->Surface->vsFlags & VIDEO_FLAG_RLE, 0u);
  Textfont *f = (Textfont *)ResByName("font/shift.tf", 0);
  ASSERT_NE(f, nullptr);
  ExpectGlyphs(f, {{1, 1, 2, 2}, {4, 1, 1, 2}, {0, 4, 2, 2}});
  // Drawn from the run-length sheet as from raw rows.
  TextfontDraw(&display, f, "yz", 0, 0, 0);
  const std::vector<unsigned> pal = GlyphSheetPalette();
  EXPECT_EQ(Pixel(1, 1), imagetest::Pixel565(pal[GlyphSheetIndex('y')]));
  EXPECT_EQ(Pixel(2, 1), imagetest::Pixel565(pal[GlyphSheetIndex('z')]));
  EXPECT_EQ(Pixel(3, 0), 0u);

  // Sheets of a pixel or two, the shifted column of some outside the sheet.
  struct Tiny {
    std::vector<std::string> rows;
    int lineHeight;  // 0: the parse finds no glyph
  } tiny[] = {{{"x"}, 1}, {{"Gx", "Gx"}, 2}, {{"x", "G"}, 0}, {{"G"}, 0}};
  for (const Tiny &t : tiny) {
    const std::string dir = "tiny" + std::to_string(&t - tiny);
    Put(dir + "/t.pcx", GlyphSheetPcx(t.rows));
    Put(dir + "/t.tf.p", "{\nGlyphStr = \"a\";\n}\n");
    const std::string font = dir + "/t.tf";
    if (t.lineHeight) {
      Textfont *tf = (Textfont *)ResByName(font.c_str(), 0);
      EXPECT_EQ(tf->LineHeight, t.lineHeight) << dir;
    } else {
      EXPECT_EXIT(ResByName(font.c_str(), 0), ExitedWith(314), "") << dir;
      EXPECT_TRUE(Logged("error.log", "err: TextfontParse: Unexpected # of glyphs (0 instead of 1) in " +
                                          dir + "/t.pcx\n"))
          << ReadFile("error.log");
    }
  }
}

TEST_F(TextfontTest, BrokenSheetsAndMissingFilesStopTheEngine) {
  const std::string mixed = GlyphSheetPcx({"GGGGGG",
                                           "BxxBxB",
                                           "BxxBxB",
                                           "BxxBxB",
                                           "GGGGGG",
                                           "BxxBBB",
                                           "BxxBBB",
                                           "BxxBBB",
                                           "BxxBBB",
                                           "GGGGGG"});
  struct Case {
    std::string font;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> errors;  // in this order
  } cases[] = {
      {"f/extra.tf",
       {{"f/extra.pcx", MakeGlyphSheet({"abc"}, 3).Pcx()},
        {"f/extra.tf.p", "{\nGlyphStr = \"ab\";\n}\n"}},
       {"err: Unexpected glyph 2 - ignoring\n",
        "err: TextfontParse: Unexpected # of glyphs (3 instead of 2) in f/extra.pcx\n"}},
      {"f/mixed.tf",
       {{"f/mixed.pcx", mixed}, {"f/mixed.tf.p", "{\nGlyphStr = \"abc\";\n}\n"}},
       {"err: TextfontParse: glyph c / 2 has inconstent height (expected 3) in f/mixed.pcx\n"}},
      {"nowhere/x.tf",
       {},
       {"err: TextfontInit: No path nowhere exists containing textfont x while loading "
        "'nowhere/x.tf'\n",
        "err: XFileLogPathStack: searched = "}},
      {"f/none.tf",
       {{"f/other.pcx", mixed}, {"f/none.pcx.txt", "not an image"}},
       {"err: TextfontInit: No image file found for textfont f/none.tf\n"}},
  };
  for (const Case &c : cases) {
    Sh("rm -rf f error.log");
    for (const auto &file : c.files) Put(file.first, file.second);
    EXPECT_EXIT(ResByName(c.font.c_str(), 0), ExitedWith(314), "") << c.font;
    const std::string log = ReadFile("error.log");
    size_t at = 0;
    for (const std::string &e : c.errors) {
      at = log.find(e, at);
      EXPECT_NE(at, std::string::npos) << e << log;
    }
  }
}

TEST_F(TextfontTest, OverlongGlyphStringIsCutToTheGlyphTable) {
  std::string glyphs;
  for (int i = 1; i < 256; i++) glyphs += (char)(i == '"' ? 'q' : i);
  glyphs += "abcdefghij";  // 265 characters, the last ten again
  std::vector<std::string> rows;
  for (size_t i = 0; i < 256; i += 32) rows.push_back(glyphs.substr(i, 32));
  GlyphSheet sheet = MakeGlyphSheet(rows, 2, std::vector<int>(256, 1));
  Put("font/long.pcx", sheet.Pcx());
  Put("font/long.tf.p", "{\nGlyphStr = \"" + glyphs + "\";\n}\n");
  Textfont *f = (Textfont *)ResByName("font/long.tf", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GlyphNum, 256);
  EXPECT_EQ(strlen(f->GlyphStr), 256u);
  EXPECT_EQ(f->CharMap['a'], 255);  // the 256th glyph
  EXPECT_EQ(f->CharMap['b'], 'b' - 1);  // its second entry was cut
  EXPECT_TRUE(Logged("error.log",
                     "err: TextfontLoadedProc: GlyphStr of font/long.tf has 265 characters, only "
                     "the first 256 are used\n"))
      << ReadFile("error.log");
}

TEST_F(TextfontTest, FamilyLoadsItsMembersAndPicksTheNearestHeight) {
  const int heights[] = {9, 5, 14};
  for (int h : heights) {
    const std::string n = "big" + std::to_string(h);
    Put("fam/" + n + ".pcx", MakeGlyphSheet({"ab"}, h).Pcx());
    Put("fam/" + n + ".tf.p", MakeGlyphSheet({"ab"}, h).PropFile());
    Put(n + ".textfont.a", "fam/" + n + ".tf\n");
  }
  Put("fam/big.txt", "not an image");
  Put("fam/small5.pcx", MakeGlyphSheet({"ab"}, 5).Pcx());
  Res *r = TextfontFamilyAllocProc("fam/big", 0, 0);
  TextfontFamily *family = (TextfontFamily *)r;
  ASSERT_EQ(family->FontCount, 3);
  r->rName = const_cast<char *>("fam/big");
  TextfontInitProc(r, 0);
  // The listing is in name order: big14, big5, big9.
  const int order[] = {14, 5, 9};
  for (int i = 0; i < 3; i++) {
    Textfont *member = (Textfont *)ResByID(family->FontIDs[i]);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->LineHeight, order[i]);
  }
  struct Case {
    i32 height, index;
  } cases[] = {{5, 1}, {1, 1}, {7, 1}, {8, 2}, {11, 2}, {12, 0}, {100, 0}};  // 7: tie, first wins
  for (const Case &c : cases) {
    i32 index = -2;
    Textfont *picked = TextfontFamilyPick(family, c.height, &index);
    EXPECT_EQ(index, c.index) << c.height;
    EXPECT_EQ(picked, (Textfont *)ResByID(family->FontIDs[c.index]));
  }
  EXPECT_EQ(TextfontFamilyTextHeight(family, 13, "a\nb"), 28);
  EXPECT_EQ(TextfontFamilyTextWidth(family, 5, "ab"), MakeGlyphSheet({"ab"}, 5).Width("ab"));
  i32 index = 0;
  EXPECT_EQ(TextfontFamilyPick(nullptr, 5, &index), nullptr);
  EXPECT_EQ(index, -1);
}

}  // namespace
