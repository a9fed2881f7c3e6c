// The frame loop's debugging overlays drawn with test-made fonts on a display of
// test memory: the statistics line and the console lines, pixel by pixel.
#include <string>

#include "core/console.h"
#include "core/frame.h"
#include "display_fixture.h"
#include "glyph_sheet.h"
#include "res/respool.h"

namespace {

class FrameOverlayTest : public DisplayTest {
 protected:
  // Every character the statistics and the console lines below use.
  GlyphSheet sheet = MakeGlyphSheet({"DropedRsMmNaTtiK", "0123456789: Ilnwhr"}, 4);
  const u32 bg = 0x0861;

  void SetUp() override {
    DisplayTest::SetUp();
    UseDisplay(2, 700, 40);
    cvarScreenMaxY = CVarCreateInt("SCREEN_MAX_Y", 40, 0);
    cvarSystemVideoClear = CVarCreateInt("systemVideoClear", 0, 0);
    for (const char *font : {"font/default_aliased", "font/verdana_9"}) {
      Put(std::string(font) + ".pcx", sheet.Pcx());
      Put(std::string(font) + ".tf.p", sheet.PropFile());
    }
    Fill(bg);
  }
  // The pens of text drawn from (x, y) on one line.
  std::vector<Pen> Line(const std::string &text, int x, int y) const {
    std::vector<Pen> pens;
    for (unsigned char c : text) {
      pens.push_back({c, x, y});
      x += sheet.Find(c)->w;
    }
    return pens;
  }
};

TEST_F(FrameOverlayTest, StatisticsLineSitsAboveTheBottomInFiveColumns) {
  systemInfo.systemDroppedFrames = 7;
  systemInfo.systemMemNative = 5 * 1024 + 1000;
  systemInfo.systemDrawTimeLast = 12;
  // Loading the font uses pool memory, so the figure is taken after the overlay ran once.
  SystemDrawStats();
  const i32 resK = (i32)(ResMemoryUsed() / 1024);
  Fill(bg);
  SystemDrawStats();
  char res[32], tot[32];
  snprintf(res, sizeof res, "ResMem:%6dK", (int)resK);
  snprintf(tot, sizeof tot, "TotMem:%6dK", (int)resK + 5);
  std::vector<Pen> pens;
  const struct {
    std::string text;
    int x;
  } columns[] = {{"Dropped:   7", 5}, {res, 150}, {"NatMem:     5K", 300}, {tot, 450},
                 {"DrawTime: 12ms", 600}};
  for (const auto &c : columns) {
    std::vector<Pen> line = Line(c.text, c.x, 25);
    pens.insert(pens.end(), line.begin(), line.end());
  }
  ExpectFrame(ExpectedText(sheet, pens, bg, kWholeDisplay), "statistics");
}

TEST_F(FrameOverlayTest, ConsoleClearsTheDisplayAndShowsTheNewestLinesThatFit) {
  ResByName("font/verdana_9.tf", 0);  // loaded before the console starts, so it logs nothing there
  ConsoleInit(128, 400);
  ConsolePrintf("line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nnow written");
  SystemDrawConsole();
  // (40 - 20) / 4 = 5 lines fit; the line still being written is not among them.
  std::vector<Pen> pens;
  for (int i = 0; i < 5; i++) {
    std::vector<Pen> line = Line("line " + std::to_string(i + 2), 5, 5 + 4 * i);
    pens.insert(pens.end(), line.begin(), line.end());
  }
  ExpectFrame(ExpectedText(sheet, pens, 0, kWholeDisplay), "console");

  // With "systemVideoClear" set the display is left as it was around the text.
  CVarSetInt(cvarSystemVideoClear, 1);
  Fill(bg);
  SystemDrawConsole();
  ExpectFrame(ExpectedText(sheet, pens, bg, kWholeDisplay), "console over the frame");
  ConsoleUnInit();
}

}  // namespace
