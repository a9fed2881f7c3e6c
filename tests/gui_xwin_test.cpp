// Clicks in a real window under Xvfb reach the guis' scripts: the mouse labels of
// one click, the capture of a drag, the front-most gui taking the click, the input
// switch, a bound key acting while guis are up, and list boxes and scroll bars
// answering clicks, drags and held buttons.
#include <gtest/gtest.h>

#include <string>

#include "glyph_sheet.h"
#include "xwin.h"

namespace {

// Four boxes: left and right apart, back and front on the same spot (front drawn last).
const char kLayer[] =
    "{\n"
    "  ScriptID = \"ui.q7\";\n"
    "  ChildID = {\n"
    "    Gui(\"left\") { X = 20; Y = 20; Width = 100; Height = 100; ScriptID = \"log.q7\"; },\n"
    "    Gui(\"right\") { X = 200; Y = 20; Width = 100; Height = 100; ScriptID = \"log.q7\"; },\n"
    "    Gui(\"back\") { X = 400; Y = 20; Width = 100; Height = 100; ScriptID = \"log.q7\"; },\n"
    "    Gui(\"front\") { X = 400; Y = 20; Width = 100; Height = 100; ScriptID = \"log.q7\"; }\n"
    "  };\n"
    "}\n";

const char kLog[] =
    "{\n"
    "  @mousedown { LogStr(0, \"down %s\\n\", ResName(SELF)); }\n"
    "  @mouseup { LogStr(0, \"up %s\\n\", ResName(SELF)); }\n"
    "  @mousemove { LogStr(0, \"move %s\\n\", ResName(SELF)); }\n"
    "  @mouseenter { LogStr(0, \"enter %s\\n\", ResName(SELF)); }\n"
    "  @mouseleave { LogStr(0, \"leave %s\\n\", ResName(SELF)); }\n"
    "  @activate { LogStr(0, \"activate %s\\n\", ResName(SELF)); }\n"
    "}\n";

const char kUi[] =
    "{\n"
    "  @toback { GuiToBack(GuiChildByName(SELF, \"front\")); LogStr(0, \"front to back\\n\"); }\n"
    "  @mark { LogStr(0, \"mark\\n\"); }\n"
    "  @keyed { LogStr(0, \"key f\\n\"); }\n"
    "}\n";

// The boot log with its "bt!: " prefixes, read after the run.
std::string Labels(const E2EGame &game) {
  std::string log = game.Read("boot.log"), out;
  for (size_t pos = 0; pos < log.size();) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    out += (line.rfind("bt!: ", 0) == 0 ? line.substr(5) : line) + "\n";
    pos = end + 1;
  }
  return out;
}

// Position of line in log at or after from; npos when absent.
size_t At(const std::string &log, const std::string &line, size_t from = 0) {
  return from == std::string::npos ? from : log.find(line + "\n", from);
}

E2EGame UiGame() {
  return E2EGame({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"ui.gl\");\n  }\n}\n"},
                  {"autoexec.cfg", "bind f resparseevent ui.gl @keyed\n"},
                  {"ui.gl.p", kLayer},
                  {"log.q7", kLog},
                  {"ui.q7", kUi}});
}

// Moves the pointer to display position (x, y). The engine's display is a 640x480
// fullscreen mode centred on the harness's 1024x768 screen, which confines the
// pointer to it; positions are given on the screen.
std::string Move(int x, int y, const char *pause = "0.3") {
  return "xdotool mousemove " + std::to_string(192 + x) + " " + std::to_string(144 + y) +
         "; sleep " + pause + "\n";
}

// Held for a few ticks: the poller compares the button state once a tick.
const char kClick[] = "xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.3\n";

TEST(GuiXWin, ClickAndDragInARealWindowRunTheMouseLabelsInOrder) {
  E2EGame game = UiGame();
  const std::string actions = Move(60, 60) + kClick +
                              "waitfor boot.log 'up ui.gl/left'\n"
                              "xdotool mousedown 1; sleep 0.3\n" +
                              Move(250, 60, "0.4") +
                              "xdotool mouseup 1; sleep 0.3\n"
                              "waitfor boot.log 'enter ui.gl/right'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string log = Labels(game);
  // One click in place.
  size_t enter = At(log, "enter ui.gl/left");
  size_t down = At(log, "down ui.gl/left", enter);
  size_t activate = At(log, "activate ui.gl/left", down);
  size_t up = At(log, "up ui.gl/left", activate);
  ASSERT_NE(up, std::string::npos) << log;
  EXPECT_LT(At(log, "move ui.gl/left", enter), down) << log;
  // The drag: pressed on left, released over right; left keeps the capture.
  size_t down2 = At(log, "down ui.gl/left", up + 1);
  size_t up2 = At(log, "up ui.gl/left", down2);
  ASSERT_NE(up2, std::string::npos) << log;
  const std::string captured = log.substr(down2, up2 - down2);
  EXPECT_NE(captured.find("move ui.gl/left\n"), std::string::npos) << captured;
  EXPECT_EQ(captured.find("ui.gl/right"), std::string::npos) << captured;
  size_t leave = At(log, "leave ui.gl/left", up2);
  size_t enterRight = At(log, "enter ui.gl/right", up2);
  EXPECT_LT(leave, enterRight) << log;
  EXPECT_NE(enterRight, std::string::npos) << log;
  EXPECT_EQ(log.substr(0, enterRight).find("ui.gl/right"), std::string::npos) << log;
}

TEST(GuiXWin, FrontMostGuiSwitchAndBoundKeyInARealWindow) {
  E2EGame game = UiGame();
  const std::string actions =
      Move(450, 60) + kClick +
      "waitfor boot.log 'up ui.gl/front'\n"
      "say resparseevent ui.gl @toback\n"
      "waitfor boot.log 'front to back'\n" +
      Move(452, 62) + kClick +
      "waitfor boot.log 'up ui.gl/back'\n"
      "say set guiInputEnabled 0\n" +
      Move(60, 60) + kClick +
      "say resparseevent ui.gl @mark\n"
      "waitfor boot.log mark\n"
      "say set guiInputEnabled 1\n"
      "xdotool key --delay 300 f\n"
      "waitfor boot.log 'key f'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string log = Labels(game);
  size_t front = At(log, "down ui.gl/front");
  size_t moved = At(log, "front to back", front);
  size_t back = At(log, "down ui.gl/back", moved);
  size_t mark = At(log, "mark", back);
  ASSERT_NE(mark, std::string::npos) << log;
  EXPECT_EQ(log.find("down ui.gl/back"), back) << log;  // never before the move
  // With the switch off no gui hears of the pointer or the click; switched on again,
  // the guis see the key and pass it on to its binding.
  size_t up = At(log, "up ui.gl/back", back);
  const std::string off = log.substr(up, mark - up);
  EXPECT_EQ(off.find("ui.gl/left"), std::string::npos) << off;
  EXPECT_NE(At(log, "key f", mark), std::string::npos) << log;
}

// A list box of ten rows "r0".."r9" (10 pixels each, from y 24) and a scroll bar
// from 1 to 1000 with a track from y 40 to 240 and its increment button below.
E2EGame ListGame() {
  GlyphSheet sheet = MakeGlyphSheet({"r0123456789"}, 10, std::vector<int>(11, 4));
  std::string boot = "{\n  @BOOT\n  {\n    resid lb;\n    lb = GuiChildByName(ResByName(\"list.gl\"), \"lb\");\n";
  for (int k = 0; k < 10; k++) boot += "    GuiListboxAppend(lb, \"r" + std::to_string(k) + "\");\n";
  boot += "  }\n}\n";
  const char *button = "{ Width = 16; Height = 20; }";
  const std::string layer =
      std::string("{\n  FontID = \"font/f.tf\";\n  ChildID = {\n") +
      "    GuiListbox(\"lb\") { X = 20; Y = 20; Width = 200; Height = 100; ScriptID = \"lb.q7\"; },\n"
      "    GuiScrollBar(\"bar\") { X = 400; Y = 20; Width = 16; Height = 240; ScrollRate = 1;\n"
      "      MaxValue = 1000; ScriptID = \"bar.q7\";\n      ChildID = { GuiButton(\"thumb\") " +
      button + ", GuiButton(\"dec\") " + button + ", GuiButton(\"inc\") " + button +
      " }; }\n  };\n}\n";
  return E2EGame(
      {{"autoexec.q7", boot},
       {"list.gl.p", layer},
       {"font/f.pcx", sheet.Pcx()},
       {"font/f.tf.p", sheet.PropFile()},
       {"lb.q7", "{\n  @activate { LogStr(0, \"activate %s %i\\n\", GuiListboxGetSelected(SELF), "
                 "GuiListboxGetSelectedIndex(SELF)); }\n}\n"},
       {"bar.q7", "{\n  @report { LogStr(0, \"value %i\\n\", ResPropGetInt(SELF, \"Value\")); }\n}\n"}});
}

// The values the bar reported, in order.
std::vector<int> Values(const std::string &log) {
  std::vector<int> values;
  for (size_t at = log.find("value "); at != std::string::npos; at = log.find("value ", at + 1))
    values.push_back(std::stoi(log.substr(at + 6)));
  return values;
}

TEST(GuiXWin, ListboxAndScrollBarAnswerClicksDragsAndHeldButtonsInARealWindow) {
  E2EGame game = ListGame();
  const std::string report = "say resparseevent list.gl/bar @report\n";
  const std::string actions =
      Move(100, 59) + kClick + "waitfor boot.log 'activate r3'\n" + Move(100, 39) +
      "xdotool mousedown 1; sleep 0.3\n" + Move(100, 79, "0.4") +
      "xdotool mouseup 1; sleep 0.3\nwaitfor boot.log 'activate r5'\n" + Move(408, 140) + kClick +
      report + "waitfor boot.log value\n" + Move(408, 250) +
      "xdotool mousedown 1; sleep 1; xdotool mouseup 1; sleep 0.3\n" + report + "sleep 0.5\n" +
      report + "sleep 1\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string log = Labels(game);
  // One activation per click, on the release, with the row under the pointer then.
  size_t first = At(log, "activate r3 3");
  size_t second = At(log, "activate r5 5", first);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find("activate", first + 1), second) << log;
  EXPECT_EQ(log.find("activate", second + 1), std::string::npos) << log;
  // The track press at y 140 jumps to 1 + 100 x 999 / 200; the held increment
  // button steps once per tick and stops with the release.
  std::vector<int> values = Values(log);
  ASSERT_EQ(values.size(), 3u) << log;
  EXPECT_EQ(values[0], 500) << log;
  EXPECT_GT(values[1], 502) << log;
  EXPECT_EQ(values[2], values[1]) << log;
}

// A directory list box over a directory of two files and a subdirectory: its rows
// "[Parent]", "a.txt", "B", "c.TXT" are 10 pixels high from y 24.
TEST(GuiXWin, ADirectoryListboxBrowsesByClicksInARealWindow) {
  GlyphSheet sheet = MakeGlyphSheet({"[]ParentBcTXinx."}, 10, std::vector<int>(16, 4));
  E2EGame game(
      {{"autoexec.q7",
        "{\n  @BOOT\n  {\n    resid dlb;\n"
        "    dlb = GuiChildByName(ResByName(\"list.gl\"), \"dlb\");\n"
        "    ResPropSetResID(dlb, \"StrListID\", ResCreateWithPropFile(\"StrList\", \"rows\", "
        "\"indexed.p\"));\n"
        "    GuiDirListboxLoadDir(dlb, \"../\");\n"
        "    GuiDirListboxLoadDir(dlb, \"data\");\n"
        "    LogStr(0, \"rows %s %s %s %s [%s]\\n\", GuiListboxAt(dlb, 0), GuiListboxAt(dlb, 1),\n"
        "           GuiListboxAt(dlb, 2), GuiListboxAt(dlb, 3), GuiListboxAt(dlb, 4));\n  }\n}\n"},
       {"indexed.p", "{ Indexed = true; }\n"},
       {"list.gl.p",
        "{\n  FontID = \"font/f.tf\";\n  ChildID = {\n"
        "    GuiDirListbox(\"dlb\") { X = 20; Y = 20; Width = 200; Height = 100; ScriptID = "
        "\"dlb.q7\";\n      ChildID = { GuiLayer(\"icon\") { ChildID = { Gui(\"default_dir\") "
        "{ Width = 8; }, Gui(\"default_file\") { Width = 8; } }; } }; }\n  };\n}\n"},
       {"dlb.q7",
        "{\n  @activate { LogStr(0, \"activate %s\\n\", GuiListboxGetSelected(SELF)); }\n"
        "  @where { LogStr(0, \"dir %s count %i\\n\", ResPropGetStr(SELF, \"Directory\"), "
        "ResPropGetInt(SELF, \"Count\")); }\n}\n"},
       {"font/f.pcx", sheet.Pcx()},
       {"font/f.tf.p", sheet.PropFile()},
       {"data/a.txt", "x"},
       {"data/c.TXT", "x"},
       {"data/B/inner.txt", "x"}});
  const std::string where = "say resparseevent list.gl/dlb @where\n";
  const std::string actions = Move(100, 49) + kClick + where + "waitfor boot.log 'dir data/B'\n" +
                              Move(100, 29) + kClick + where + "waitfor boot.log 'dir data '\n" +
                              Move(100, 39) + kClick + "waitfor boot.log activate\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string log = Labels(game);
  size_t rows = At(log, "rows [Parent] a.txt B c.TXT []");
  size_t into = At(log, "dir data/B count 2", rows);
  size_t back = At(log, "dir data count 4", into);
  size_t file = At(log, "activate a.txt", back);
  ASSERT_NE(file, std::string::npos) << log;
  EXPECT_EQ(log.find("activate"), file) << log;  // directories load instead of activating
  EXPECT_NE(game.Read("error.log").find("err: GuiDirListboxLoadDir: refused \"../\": it leaves "
                                        "the game directory\n"),
            std::string::npos)
      << game.Read("error.log");
}

}  // namespace
