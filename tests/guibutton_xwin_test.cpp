// Buttons of a style in a real window under Xvfb, captions drawn with a font the
// test makes: the up and the down face with the caption moved while held, the
// labels of one click with "@activate" once on the release, a press dragged onto
// the other button still activating the pressed one, and a style without an up
// animation drawing nothing while the engine goes on.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "glyph_sheet.h"
#include "xwin.h"

namespace {

const unsigned kUp = 0xC00000, kDown = 0x0000C0;

std::string Solid(int w, int h, unsigned rgb) {
  return E2EPcx8(w, h, std::vector<unsigned char>((size_t)w * h, 1), {0xFF00FF, rgb});
}

const char kLog[] =
    "{\n"
    "  @mousedown { LogStr(0, \"down %s\\n\", ResName(SELF)); }\n"
    "  @mouseup { LogStr(0, \"up %s\\n\", ResName(SELF)); }\n"
    "  @activate { LogStr(0, \"activate %s\\n\", ResName(SELF)); }\n"
    "  @mark { LogStr(0, \"mark\\n\"); }\n"
    "}\n";

// Two 100 x 30 buttons of one style with captions, and below them a button whose
// style has no up animation (its own is not used).
const char kLayer[] =
    "{\n"
    "  ChildID = {\n"
    "    GuiButton(\"a\") { X = 20; Y = 20; StyleID = \"face.gbs\"; TextID = \"ab\"; "
    "ScriptID = \"log.q7\"; },\n"
    "    GuiButton(\"b\") { X = 200; Y = 20; StyleID = \"face.gbs\"; TextID = \"ba\"; "
    "ScriptID = \"log.q7\"; },\n"
    "    GuiButton(\"blank\") { X = 20; Y = 100; Width = 100; Height = 30; "
    "StyleID = \"bare.gbs\"; UpID = \"up.pcx\"; ScriptID = \"log.q7\"; }\n"
    "  };\n"
    "}\n";

// Mostly green: the glyph pixels of the test font.
bool IsGlyph(unsigned rgb) { return (rgb >> 8 & 0xFF) > 0x60 && (rgb >> 16 & 0xFF) < 0x60; }

// Top left of the glyph pixels in the box; (-1, -1) when there are none.
std::pair<int, int> CaptionCorner(const XWinImage &img, int x0, int y0, int w, int h) {
  int left = -1, top = -1;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++)
      if (IsGlyph(img.At(x, y))) {
        if (top < 0) top = y;
        if (left < 0 || x < left) left = x;
      }
  return {left, top};
}

// The display is a 640x480 fullscreen mode centred on the harness's 1024x768 screen.
std::string Move(int x, int y) {
  return "xdotool mousemove " + std::to_string(192 + x) + " " + std::to_string(144 + y) +
         "; sleep 0.3\n";
}
const char kPress[] = "xdotool mousedown 1; sleep 0.3\n";
const char kRelease[] = "xdotool mouseup 1; sleep 0.3\n";

size_t Count(const std::string &log, const std::string &line) {
  size_t n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
  return n;
}

TEST(GuiButtonXWin, ButtonsShowTheirStatesAndActivateOnReleaseInARealWindow) {
  const GlyphSheet sheet = MakeGlyphSheet({"ab"}, 8, {6, 6});
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"ui.gl\");\n  }\n}\n"},
                {"ui.gl.p", kLayer},
                {"log.q7", kLog},
                {"face.gbs.p", "{ UpID = \"up.pcx\"; DownID = \"down.pcx\"; }\n"},
                {"bare.gbs.p", "{ DownID = \"down.pcx\"; }\n"},
                {"up.pcx", Solid(100, 30, kUp)},
                {"down.pcx", Solid(100, 30, kDown)},
                {"font/default_aliased.pcx", sheet.Pcx()},
                {"font/default_aliased.tf.p", sheet.PropFile()}});
  const std::string actions = Move(400, 300) + "shot up\n" + Move(112, 46) + kPress +
                              "shot down\n" + kRelease +
                              "waitfor boot.log 'activate ui.gl/a'\n" + kPress + Move(292, 46) +
                              kRelease + "say resparseevent ui.gl/b @mark\n" +
                              "waitfor boot.log mark\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);

  XWinImage up = XWinReadPpm(game.Path("up.ppm")), down = XWinReadPpm(game.Path("down.ppm"));
  ASSERT_EQ(up.width, 640) << r.log;
  ASSERT_EQ(down.width, 640) << r.log;
  // The caption "ab" (12 x 8) in the middle of the 100 x 30 face.
  const std::pair<int, int> centred = {20 + (100 - 12) / 2, 20 + (30 - 8) / 2};
  EXPECT_EQ(CaptionCorner(up, 20, 20, 100, 30), centred);
  EXPECT_EQ(CaptionCorner(up, 200, 20, 100, 30), std::make_pair(centred.first + 180, centred.second));
  EXPECT_GT(up.At(22, 22) >> 16 & 0xFF, 0x80u);  // the up face
  // Held: the down face and the caption one pixel right and down; the other stays up.
  EXPECT_GT(down.At(22, 22) & 0xFF, 0x80u);
  EXPECT_LT(down.At(22, 22) >> 16 & 0xFF, 0x40u);
  // (The pointer's cursor sits at the button's bottom right corner, out of the way.)
  EXPECT_EQ(CaptionCorner(down, 20, 20, 90, 25),
            std::make_pair(centred.first + 1, centred.second + 1));
  EXPECT_GT(down.At(202, 22) >> 16 & 0xFF, 0x80u);
  // No up animation: nothing where the blank button is, the same as the empty screen.
  for (const XWinImage *img : {&up, &down}) {
    EXPECT_EQ(img->At(30, 110), img->At(400, 400));
    EXPECT_EQ(CaptionCorner(*img, 20, 100, 100, 30), std::make_pair(-1, -1));
  }

  const std::string log = game.Read("boot.log");
  // One click in place: the router's and the button's own labels, "@activate" once,
  // at the release.
  EXPECT_NE(log.find("bt!: down ui.gl/a\nbt!: down ui.gl/a\nbt!: up ui.gl/a\n"
                     "bt!: activate ui.gl/a\nbt!: up ui.gl/a\n"),
            std::string::npos)
      << log;
  // Pressed on a, released over b: a activates once more, b never hears of it.
  EXPECT_EQ(Count(log, "activate ui.gl/a\n"), 2u) << log;
  for (const char *label : {"down", "up", "activate"})
    EXPECT_EQ(log.find(std::string(label) + " ui.gl/b\n"), std::string::npos) << log;
}

}  // namespace
