// Presses shorter than a tick in a real window under Xvfb: an instant click activates
// a button and typing faster than the polls fills a text input with what was typed.
#include <gtest/gtest.h>

#include <string>

#include "glyph_sheet.h"
#include "xwin.h"

namespace {

std::string Solid(int w, int h, unsigned rgb) {
  return E2EPcx8(w, h, std::vector<unsigned char>((size_t)w * h, 1), {0xFF00FF, rgb});
}

// The display is a 640x480 fullscreen mode centred on the harness's 1024x768 screen.
std::string ClickAt(int x, int y) {
  return "xdotool mousemove " + std::to_string(192 + x) + " " + std::to_string(144 + y) +
         "; sleep 0.3; xdotool click 1\n";
}

TEST(InputXWin, InstantClicksAndFastTypingArriveInARealWindow) {
  const GlyphSheet sheet = MakeGlyphSheet({"BLbeo"}, 8, std::vector<int>(5, 6));
  const char kLayer[] =
      "{\n  ChildID = {\n"
      "    GuiButton(\"go\") { X = 20; Y = 20; UpID = \"up.pcx\"; ScriptID = \"log.q7\"; },\n"
      "    GuiButton(\"done\") { X = 20; Y = 100; UpID = \"up.pcx\"; ScriptID = \"log.q7\"; },\n"
      "    GuiTextinput(\"name\") { X = 200; Y = 20; Width = 200; Height = 20; }\n"
      "  };\n}\n";
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"ui.gl\");\n  }\n}\n"},
                {"ui.gl.p", kLayer},
                {"log.q7", "{\n  @activate { LogStr(0, \"activate %s\\n\", ResName(SELF)); }\n}\n"},
                {"up.pcx", Solid(100, 30, 0xC00000)},
                {"font/default_aliased.pcx", sheet.Pcx()},
                {"font/default_aliased.tf.p", sheet.PropFile()},
                {"insert_cursor.pcx", Solid(2, 8, 0x0000C0)},
                {"overwrite_cursor.pcx", Solid(2, 8, 0x00C0C0)}});
  // xdotool's click releases at once and its typing holds each key for 15 ms: both
  // fall between two polls of 62 ms. The last click comes after the typing, so once it
  // activates its button every key before it has been handled.
  const std::string actions = ClickAt(70, 35) + "waitfor boot.log 'activate ui.gl/go'\n" +
                              ClickAt(300, 30) + "xdotool type --delay 30 'Bob Lee'\n" +
                              ClickAt(70, 115) + "waitfor boot.log 'activate ui.gl/done'\n"
                              "say ressaveas ui.gl saved.gl.p\n"
                              "waitfor saved.gl.p '}'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string log = game.Read("boot.log");
  EXPECT_NE(log.find("activate ui.gl/go\n"), std::string::npos) << log;
  EXPECT_NE(log.find("activate ui.gl/done\n"), std::string::npos) << log;
  const std::string saved = game.Read("saved.gl.p");
  EXPECT_NE(saved.find("InputText = 4096:\"Bob Lee\";"), std::string::npos) << saved;
}

}  // namespace
