// The console overlay in a real window under Xvfb: "toggleconsole" replaces the
// game's picture with the newest console lines, drawn with "font/verdana_9.tf", and
// a second "toggleconsole" gives the picture back.
#include <gtest/gtest.h>

#include <string>

#include "glyph_sheet.h"
#include "xwin.h"

namespace {

// The layer draws its whole screen every frame, as a game does: black with a red
// square; and a line in "debug.log" per frame (a channel the console does not show),
// so the actions can wait for frames.
const char kUi[] =
    "{\n"
    "  @draw\n"
    "  {\n"
    "    DrawRect(0, 0, 640, 480, 0, 0, 0);\n"
    "    DrawRect(250, 250, 100, 100, 16711680, 16711680, 0);\n"
    "    LogStr(LOG_DEBUG, \"frame\\n\");\n"
    "  }\n"
    "}\n";

// Waits until two more frames began, so that one whole frame was drawn after the call.
const char kFrames[] =
    "frames() { n=$(grep -c frame debug.log 2>/dev/null); n=${n:-0}\n"
    "  for i in $(seq 600); do\n"
    "    [ \"$(grep -c frame debug.log 2>/dev/null)\" -gt $((n + 1)) ] && return 0; sleep 0.1\n"
    "  done; return 1; }\n";

// Whether the glyph of c is drawn with its top left corner at (x, y).
bool GlyphAt(const XWinImage &img, const GlyphSheet &sheet, unsigned char c, int x, int y) {
  const GlyphSheet::Glyph *g = sheet.Find(c);
  if (x + g->w > img.width || y + g->h > img.height) return false;
  for (int gy = 0; gy < g->h; gy++)
    for (int gx = 0; gx < g->w; gx++) {
      const unsigned rgb = sheet.GlyphRgb(c, gx, gy);
      const uint32_t want = rgb == GlyphSheet::kTransparent ? 0 : rgb;
      if (!XWinNear(img.At(x + gx, y + gy), want)) return false;
    }
  return true;
}

TEST(ConsoleXWin, ToggleconsoleShowsTheConsoleLinesInARealWindow) {
  // Only '#' has a glyph, so of every console line just the marker's "##" is drawn.
  const GlyphSheet sheet = MakeGlyphSheet({"#"}, 9, {6});
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    ResByName(\"ui.gl\");\n    LogStr(LOG_BOOT, \"##\\n\");\n  }\n}\n"},
                {"ui.gl.p", "{ ScriptID = \"ui.q7\"; }\n"},
                {"ui.q7", kUi},
                {"font/verdana_9.pcx", sheet.Pcx()},
                {"font/verdana_9.tf.p", sheet.PropFile()}});
  const std::string actions = std::string(kFrames) +
                              "frames; shot before\n"
                              "say toggleconsole; frames; frames; shot console\n"
                              "say toggleconsole; frames; frames; shot after\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const XWinImage before = XWinReadPpm(game.Path("before.ppm"));
  const XWinImage console = XWinReadPpm(game.Path("console.ppm"));
  const XWinImage after = XWinReadPpm(game.Path("after.ppm"));
  for (const XWinImage *img : {&before, &console, &after}) {
    ASSERT_EQ(img->width, 640) << r.log;
    ASSERT_EQ(img->height, 480) << r.log;
  }
  EXPECT_TRUE(XWinNear(before.At(300, 300), 0xFF0000)) << std::hex << before.At(300, 300);
  // The overlay clears the display: the square is gone and the marker's two glyphs
  // stand side by side at the left margin of one of the line rows from y = 5.
  EXPECT_TRUE(XWinNear(console.At(300, 300), 0x000000)) << std::hex << console.At(300, 300);
  int found = -1;
  for (int y = 0; y < 480 && found < 0; y++)
    if (GlyphAt(console, sheet, '#', 5, y) && GlyphAt(console, sheet, '#', 11, y)) found = y;
  EXPECT_GE(found, 5) << "no \"##\" line at the left margin" << r.log;
  EXPECT_EQ((found - 5) % 9, 0) << "a line row is 9 pixels, the glyphs' height: " << found;
  EXPECT_TRUE(XWinNear(after.At(300, 300), 0xFF0000)) << std::hex << after.At(300, 300);
  EXPECT_FALSE(GlyphAt(after, sheet, '#', 5, found < 0 ? 5 : found));
  EXPECT_EQ(game.Read("warning.log").find("SystemDrawConsole"), std::string::npos)
      << game.Read("warning.log");
}

// Without the overlay's font the console draws nothing: the picture stays, one
// warning says why, and the game goes on to its normal end.
TEST(ConsoleXWin, WithoutItsFontTheConsoleLeavesThePictureInARealWindow) {
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"ui.gl\");\n  }\n}\n"},
                {"ui.gl.p", "{ ScriptID = \"ui.q7\"; }\n"},
                {"ui.q7", kUi}});
  const std::string actions = std::string(kFrames) +
                              "say toggleconsole; frames; frames; shot console\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const XWinImage console = XWinReadPpm(game.Path("console.ppm"));
  ASSERT_EQ(console.width, 640) << r.log;
  EXPECT_TRUE(XWinNear(console.At(300, 300), 0xFF0000)) << std::hex << console.At(300, 300);
  const std::string warning =
      "wrn: SystemDrawConsole: font font/verdana_9.tf is missing or unusable; the console is "
      "not drawn\n";
  const std::string warnings = game.Read("warning.log");
  const size_t first = warnings.find(warning);
  EXPECT_NE(first, std::string::npos) << warnings;
  EXPECT_EQ(warnings.find(warning, first + 1), std::string::npos) << "warned more than once";
}

}  // namespace
