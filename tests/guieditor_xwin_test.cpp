// The property editor in a real window under Xvfb: CONTROL+E opens it, a click picks
// a box, SPACE locks it, RIGHT moves it by 1 pixel and SHIFT+RIGHT snaps it to the
// grid of 5, ESCAPE closes it (arrows then move nothing), "ressaveas" writes the
// moved layout and a restart reads the position back.
#include <gtest/gtest.h>

#include <string>

#include "editor_files.h"
#include "glyph_sheet.h"
#include "xwin.h"

namespace {

const char kBoot[] =
    "{\n  @BOOT\n  {\n    ResByName(\"menu.gl\");\n    ResByName(\"editor.gel\");\n"
    "    LogStr(LOG_BOOT, \"box at %i %i\\n\", ResPropGetInt(ResByName(\"menu.gl/box\"), \"X\"),\n"
    "           ResPropGetInt(ResByName(\"menu.gl/box\"), \"Y\"));\n  }\n}\n";

E2EGame EditorGame() {
  GlyphSheet sheet = MakeGlyphSheet({"abcdefghijklmnopqrstuvwxyz()/._0123456789"}, 8);
  return E2EGame(
      {{"autoexec.q7", kBoot},
       {"menu.gl.p", "{ ChildID = { Gui(\"box\") { X = 12; Y = 20; Width = 40; Height = 40; } }; }\n"},
       {"font/default_aliased.pcx", sheet.Pcx()},
       {"font/default_aliased.tf.p", sheet.PropFile()},
       {"insert_cursor.pcx", E2EMakePcx8(2, 8)},
       {"overwrite_cursor.pcx", E2EMakePcx8(2, 8)}});
}

TEST(GuiEditorXWin, PickLockNudgeAndSaveInARealWindow) {
  E2EGame game = EditorGame();
  for (const auto &file : EditorFiles()) game.Write(file.first, file.second);
  const std::string actions =
      "xdotool key --delay 200 ctrl+e\n"
      "xdotool mousemove 222 174; sleep 0.3; xdotool mousedown 1; sleep 0.3; xdotool mouseup 1;"
      " sleep 0.3\n"
      "xdotool key --delay 200 space Right shift+Right Escape Right\n"
      "say ressaveas menu.gl menu.gl.p\n"
      "waitfor menu.gl.p 'X = 15'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string saved = game.Read("menu.gl.p");
  EXPECT_NE(saved.find("X = 15;"), std::string::npos) << saved << r.log;

  E2EResult again = game.Run({"!wait boot.log box at", "quit"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(game.Read("boot.log").find("box at 15 20\n"), std::string::npos) << game.Read("boot.log");
}

}  // namespace
