// The demo game of demo/, run by the real engine from a copy of its directory:
// in a real window with scripted clicks and keys (screenshots of the menu, the map
// and the list, the click in the mixed sound, the two ways to end it), and headless
// with the same steps as console lines, which the sanitizer build runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "wav_fixture.h"
#include "xwin.h"

namespace {

namespace fs = std::filesystem;

// Copies the demo's own files into the game (into its directory `into`), leaving out
// what a run there left behind. Copied to the game's top, it gets its "autoexec.cfg"
// from the defaults, as the demo's set-up (demo/run.sh) makes it on a fresh checkout.
void CopyDemo(const E2EGame &game, const std::string &into = "") {
  const fs::path from = fs::path(BRUME_SOURCE_DIR) / "demo", to = fs::path(game.dir) / into;
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), from);
    const std::string name = rel.filename().string(), ext = rel.extension().string();
    if (it->is_directory()) {
      fs::create_directories(to / rel);
      continue;
    }
    if (ext == ".log" || ext == ".im1" || ext == ".im2" || name == "dirlist.txt" || rel == "autoexec.cfg")
      continue;
    fs::copy_file(it->path(), to / rel, fs::copy_options::overwrite_existing);
  }
  if (into.empty()) fs::copy_file(from / "defaults.cfg", to / "autoexec.cfg");
}

std::string Errors(const E2EGame &game) { return game.Read("error.log"); }

// A key held for a few ticks: the scripts see keys that are down at a tick.
std::string Tap(const char *key) {
  return std::string("xdotool keydown ") + key + "; sleep 0.25; xdotool keyup " + key + "; sleep 0.8\n";
}

// Moves the pointer to display position (x, y) (the 640 x 480 display is centred on
// the harness's 1024 x 768 screen) and clicks there, the button held for a few ticks.
std::string Click(int x, int y) {
  return "xdotool mousemove " + std::to_string(192 + x) + " " + std::to_string(144 + y) +
         "; sleep 0.3; xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.5\n";
}

// Colours of the demo's images (demo/make_world.sh).
constexpr uint32_t kGrass = 0x3C9442, kTunic = 0xD02828;
// The middle of the hero's tunic on map cell (col, row); the map starts at the corner.
struct Spot {
  int x, y;
};
Spot Tunic(int col, int row) { return {col * 32 + 16, row * 32 + 18}; }

// The steps of the real-window tests as console lines: a name and Play, a step of
// the hero, the list activated with nothing selected, and quit. A step begun by hand (the hero moved off
// its cell boundary, with a velocity) stands in for the held key; the hero's script
// ends it on the next cell.
TEST(Demo, RunsTheScriptedStepsCleanWithoutADisplay) {
  E2EGame game;
  CopyDemo(game);
  E2EResult r = game.Run({"!wait boot.log startup complete", "respropset menu.gl/name InputText Ann",
                          "resparseevent menu.gl/play @activate", "!sleep 300",
                          "respropset world/hero.ac MX 36000", "respropset world/hero.ac VelMX 4000",
                          "!sleep 1500", "ressaveas world/hero.ac hero.txt", "!wait hero.txt }",
                          "resparseevent menu.gl/sounds @activate", "quit"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Errors(game), "");
  EXPECT_NE(game.Read("hero.txt").find("  MX = 64000;\n  MY = 64000;\n  VelMX = 0;\n"), std::string::npos)
      << game.Read("hero.txt");
  EXPECT_NE(game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos);
  EXPECT_NE(game.Read("autoexec.cfg").find("set demoName \"Ann\"\n"), std::string::npos)
      << game.Read("autoexec.cfg");
}

// A normal quit gives back everything the run took: with leak detection on (it finds
// something in the sanitizer build only), an almost empty game, the demo's menu and
// the demo after its playfield (Play, some ticks of the map, its particles and actors,
// then back) end with 0 and no leak report.
TEST(Demo, QuitsWithoutLeaksFromAnEmptyGameTheMenuAndThePlayfield) {
  const struct {
    const char *what;
    bool demo;
    std::vector<std::string> steps;
  } cases[] = {
      {"an empty game", false, {}},
      {"the menu", true, {}},
      // What Escape does on the map (world/world.q7): no key reaches a headless engine.
      {"the playfield", true,
       {"resparseevent menu.gl/play @activate", "!wait boot.log Play pressed", "!sleep 1500",
        "respropset world.gl Hidden 1", "respropset menu.gl Hidden 0", "!sleep 300"}},
  };
  for (const auto &c : cases) {
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    Log(LOG_BOOT, \"up\\n\");\n  }\n}\n"}});
    if (c.demo) CopyDemo(game);
    std::vector<std::string> steps = {"!wait boot.log startup complete"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    steps.push_back("quit");
    E2EResult r = game.Run(steps, 30000, {"ASAN_OPTIONS=detect_leaks=1"});
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << c.what;
    EXPECT_NE(game.Read("boot.log").find("bt!: LogUnInit: UnInitializing Logger"), std::string::npos) << c.what;
  }
}

// The demo's set-up on a fresh checkout (the demo and .gitignore in a new repository):
// the first run starts from the defaults and keeps a name changed without Play (its
// field's tick label is run at once, as right after start-up no tick may have come
// yet; the real-window test below types and quits through the ticks); the next run
// starts with that name, and what the runs leave behind stays out of git status. A run without a sound device says so on the terminal, once; one with a
// device says nothing about sound.
TEST(Demo, SetUpOnAFreshCheckoutKeepsTheNameAndLeavesTheCheckoutClean) {
  E2EGame game;
  CopyDemo(game, "demo");
  fs::copy_file(fs::path(BRUME_SOURCE_DIR) / ".gitignore", game.Path(".gitignore"));
  // git here sees only the copy, whatever repository the suite runs from.
  const std::string git = "unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE; ";
  const auto commit = game.Shell(git + "git init -q . && git add -A && "
                                  "git -c user.name=demo -c user.email=demo@localhost -c commit.gpgsign=false "
                                  "-c core.hooksPath=/dev/null commit -qm fresh");
  if (commit.first == 127) GTEST_SKIP() << "git is not installed";
  ASSERT_EQ(commit.first, 0) << commit.second;
  game.command = {"bash", "demo/run.sh", BRUME_ENGINE};
  // The run's standard error, beside the game directory, as a name inside it.
  const std::string said = "../" + fs::path(game.dir).filename().string() + ".stderr";
  // The disk driver cannot open a file in a directory that does not exist.
  E2EResult first = game.Run({"!wait demo/boot.log startup complete", "ressaveas menu.gl/name first.txt",
                              "!wait demo/first.txt }", "respropset menu.gl/name InputText Ann",
                              "resparseevent menu.gl/name @animate", "!wait " + said + " without sound", "quit"},
                             30000, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("none/out.raw")});
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(game.Read("demo/boot.log").find("AudioSDLSetPrimary: Unable to open audio"), std::string::npos);
  const std::string terminal = first.out + first.err;
  const size_t sound = terminal.find("demo: runs without sound, as no sound device could be opened (boot.log: "
                                 "AudioSDLSetPrimary: Unable to open audio");
  EXPECT_NE(sound, std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("without sound", terminal.find('\n', sound)), std::string::npos) << terminal;
  EXPECT_NE(game.Read("demo/first.txt").find("InputText = 32:\"Wanderer\";"), std::string::npos)
      << game.Read("demo/first.txt");
  EXPECT_NE(game.Read("demo/autoexec.cfg").find("set demoName \"Ann\"\n"), std::string::npos)
      << game.Read("demo/autoexec.cfg");
  game.Remove("demo/first.txt");
  EXPECT_EQ(game.Shell(git + "git status --porcelain"), std::make_pair(0, std::string()));

  E2EResult second = game.Run({"!wait demo/boot.log startup complete", "ressaveas menu.gl/name second.txt",
                               "!wait demo/second.txt }", "quit"});
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ((second.out + second.err).find("without sound"), std::string::npos) << second.out << second.err;
  EXPECT_NE(game.Read("demo/second.txt").find("InputText = 32:\"Ann\";"), std::string::npos)
      << game.Read("demo/second.txt");
  game.Remove("demo/second.txt");
  EXPECT_EQ(game.Shell(git + "git status --porcelain"), std::make_pair(0, std::string()));
  EXPECT_EQ(game.Read("demo/error.log"), "");
}

TEST(DemoInARealWindow, ArrowKeysWalkTheHeroAndTheMapEdgeBumps) {
  E2EGame game;
  CopyDemo(game);
  XWinResult r = XWinRun(game, Click(320, 240) + "xdotool mousemove 792 164; sleep 0.5; shot start\n" + Tap("Left") + "shot left\n" + Tap("Left") +
                                   Tap("Down") + "shot down\n",
                         30, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("out.raw")});
  XWIN_ASSERT_RAN(r);
  EXPECT_EQ(Errors(game), "");
  // Play opens the playfield. The hero starts on cell (1, 2) and each tap walks it one
  // cell, but off the map's
  // left edge: that tap only bumps. The cell it left shows grass again.
  const struct {
    const char *shot;
    Spot hero, left;
  } steps[] = {
      {"start", Tunic(1, 2), Tunic(0, 2)},
      {"left", Tunic(0, 2), Tunic(1, 2)},
      {"down", Tunic(0, 3), Tunic(0, 2)},
  };
  for (const auto &s : steps) {
    XWinImage img = XWinReadPpm(game.Path(std::string(s.shot) + ".ppm"));
    ASSERT_EQ(img.width, 640) << s.shot << r.log;
    EXPECT_TRUE(XWinNear(img.At(s.hero.x, s.hero.y), kTunic)) << s.shot << std::hex << " " << img.At(s.hero.x, s.hero.y);
    EXPECT_TRUE(XWinNear(img.At(s.left.x, s.left.y), kGrass)) << s.shot << std::hex << " " << img.At(s.left.x, s.left.y);
  }
  EXPECT_TRUE(WavHolds(WavSamples16(game.Read("out.raw")), WavDataSamples16(game.Read("sounds/bump.wav"))));
}

// Colours of the menu's images (demo/make_data.sh, demo/make_world.sh).
constexpr uint32_t kBackground = 0x141828, kTitle = 0x2A2A40, kButtonUp = 0x3A5A8C,
                   kSelected = 0x3A5A8C,
                   kPanel = 0x1C2030, kInk = 0xF8F4E0;

// The menu: a row of the sound list selected (its bar in the list's colour), a name
// typed into the field, Play (with its click) opens the playfield, Escape comes back,
// Quit ends the demo, and the name is kept in autoexec.cfg.
TEST(DemoInARealWindow, MenuTakesANameOpensThePlayfieldAndQuits) {
  E2EGame game;
  CopyDemo(game);
  const std::string actions =
      "xdotool mousemove 792 164; sleep 0.5; shot menu\n" + Click(320, 370) +
      "xdotool mousemove 792 164; sleep 0.3; shot list\n" + Click(410, 184) +
      "xdotool key --delay 250 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
      "BackSpace BackSpace BackSpace BackSpace A n n\n" +
      Click(320, 240) + "sleep 0.5; shot map\n" + Tap("Escape") + "shot back\n" + Click(320, 300) +
      "noquit\n";
  XWinResult r = XWinRun(game, actions, 30,
                         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("out.raw")});
  XWIN_ASSERT_RAN(r);
  EXPECT_EQ(Errors(game), "");
  const struct {
    const char *shot;
    int x, y;
    uint32_t color;
  } pixels[] = {
      {"menu", 20, 20, kBackground},   {"menu", 150, 110, kTitle},   {"menu", 230, 240, kButtonUp},
      {"menu", 230, 300, kButtonUp},   {"menu", 410, 190, kPanel},   {"menu", 400, 371, kPanel},
      {"list", 400, 371, kSelected},   {"list", 400, 389, kPanel},    {"map", 20, 300, kGrass},
      {"map", 630, 470, kPanel},       {"back", 230, 300, kButtonUp}, {"back", 20, 20, kBackground},
  };
  for (const auto &p : pixels) {
    XWinImage img = XWinReadPpm(game.Path(std::string(p.shot) + ".ppm"));
    ASSERT_EQ(img.width, 640) << p.shot << r.log;
    EXPECT_TRUE(XWinNear(img.At(p.x, p.y), p.color))
        << p.shot << " " << p.x << "," << p.y << std::hex << " " << img.At(p.x, p.y);
  }
  EXPECT_TRUE(WavHolds(WavSamples16(game.Read("out.raw")), WavDataSamples16(game.Read("sounds/click.wav"))));
  EXPECT_NE(game.Read("autoexec.cfg").find("set demoName \"Ann\"\n"), std::string::npos)
      << game.Read("autoexec.cfg");
}

// The window manager's close button ends the demo as "quit" does (the walk above ends
// with "quit"); standard input stays silent, so a run that misses it is killed.
TEST(DemoInARealWindow, CloseButtonEndsTheDemoWithTheNormalShutdown) {
#if !defined(BRUME_XCLOSE)
  GTEST_SKIP() << "built without the X11 headers";
#else
  E2EGame game;
  CopyDemo(game);
  XWinResult r = XWinRun(game,
                         "sleep 0.5\ntop=$(xdotool search --onlyvisible --class engine | head -1)\n"
                         "'" BRUME_XCLOSE "' $top; noquit",
                         20);
  XWIN_ASSERT_RAN(r);
  EXPECT_NE(game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos);
  EXPECT_EQ(Errors(game), "");
#endif
}

// A name typed into the field and never played is kept when the demo ends by its
// Quit button.
TEST(DemoInARealWindow, NameTypedWithoutPlayIsKeptAfterQuit) {
  E2EGame game;
  CopyDemo(game);
  const std::string actions =
      Click(410, 184) +
      "xdotool key --delay 250 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
      "BackSpace BackSpace BackSpace BackSpace B o\n" +
      Click(320, 300) + "noquit\n";
  XWinResult r = XWinRun(game, actions, 30);
  XWIN_ASSERT_RAN(r);
  EXPECT_EQ(Errors(game), "");
  EXPECT_NE(game.Read("autoexec.cfg").find("set demoName \"Bo\"\n"), std::string::npos)
      << game.Read("autoexec.cfg");
}

// Clicks as a tablet or xdotool makes them, the pointer put at absolute places: after
// a click in the band near the display's bottom edge, the next two still land where
// the pointer is (the list's first row, then the name field), and none of them on
// Quit. Console lines are read only while the engine runs.
TEST(DemoInARealWindow, ClicksAtAbsolutePlacesLandThereAfterOneNearTheEdge) {
  E2EGame game;
  CopyDemo(game);
  std::string actions;
  for (Spot at : {Spot{320, 476}, Spot{320, 352}, Spot{320, 184}})
    actions += "xdotool mousemove " + std::to_string(192 + at.x) + " " + std::to_string(144 + at.y) +
               " click 1; sleep 0.3\n";
  actions += "sleep 1; say ressaveas menu.gl/name alive.txt; waitfor alive.txt }\n";
  XWinResult r = XWinRun(game, actions, 30);
  XWIN_ASSERT_RAN(r);
  EXPECT_TRUE(game.Exists("alive.txt")) << game.Read("boot.log");
  EXPECT_EQ(Errors(game), "");
}

// A press on Play with the pointer moved on to Quit within a few milliseconds, before
// the engine's next poll, is Play's: Play activates at the release, far below both.
TEST(DemoInARealWindow, APressIsTheButtonsThatWasUnderThePointerWhenItWasMade) {
  E2EGame game;
  CopyDemo(game);
  const std::string actions =
      "xdotool mousemove 512 384; sleep 0.5\n"
      "xdotool mousedown 1 mousemove 512 444; sleep 0.3\n"
      "xdotool mousemove 512 544; sleep 0.3; xdotool mouseup 1; sleep 0.5\n"
      "say ressaveas menu.gl/name alive.txt; waitfor alive.txt }\n";
  XWinResult r = XWinRun(game, actions, 30, {"SDL_MOUSE_RELATIVE=0"});
  XWIN_ASSERT_RAN(r);
  EXPECT_TRUE(game.Exists("alive.txt")) << game.Read("boot.log");
  EXPECT_NE(game.Read("boot.log").find("Brume demo: Play pressed\n"), std::string::npos) << game.Read("boot.log");
  EXPECT_EQ(Errors(game), "");
}

// A name cleared to nothing is kept as the empty name: the next start shows an empty
// field, and a name typed there is kept in its turn (the emptied name used to drop
// out of autoexec.cfg, and with it every name typed after).
TEST(DemoInARealWindow, NameClearedThenRetypedIsKeptAcrossRestarts) {
  E2EGame game;
  CopyDemo(game);
  const std::string clear = "xdotool key --delay 250 BackSpace BackSpace BackSpace BackSpace BackSpace "
                            "BackSpace BackSpace BackSpace BackSpace BackSpace\n";
  const struct {
    std::string typed;
    const char *saved;
  } runs[] = {
      {clear, "set demoName \"\"\n"},
      {"xdotool key --delay 250 Z e d\n", "set demoName \"Zed\"\n"},
  };
  for (const auto &run : runs) {
    XWinResult r = XWinRun(game, Click(410, 184) + run.typed + Click(320, 300) + "noquit\n", 30);
    XWIN_ASSERT_RAN(r);
    EXPECT_NE(game.Read("autoexec.cfg").find(run.saved), std::string::npos) << run.saved << "\n"
                                                                             << game.Read("autoexec.cfg");
  }
  EXPECT_EQ(Errors(game), "");
}

// Keys that act type nothing into the focused name: the tilde opens and closes the
// console, and the quit keys, Control-Q or Alt-Q, end the demo with the name as typed.
TEST(DemoInARealWindow, ConsoleAndQuitKeysTypeNothingIntoTheName) {
  for (const char *modifier : {"ctrl", "alt"}) {
    E2EGame game;
    CopyDemo(game);
    const std::string actions =
        Click(410, 184) +
        "xdotool key --delay 250 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
        "BackSpace BackSpace BackSpace BackSpace C e e space Q grave grave\n"
        "sleep 0.5; xdotool keydown " + modifier + "; sleep 0.3; xdotool keydown q; sleep 0.5; "
        "xdotool keyup q; xdotool keyup " + modifier + "\nnoquit\n";
    XWinResult r = XWinRun(game, actions, 30);
    SCOPED_TRACE(modifier);
    XWIN_ASSERT_RAN(r);
    EXPECT_EQ(Errors(game), "") << modifier;
    EXPECT_NE(game.Read("boot.log").find("Quitting via Alt/Command - Q\n"), std::string::npos) << modifier;
    EXPECT_NE(game.Read("autoexec.cfg").find("set demoName \"Cee Q\"\n"), std::string::npos)
        << modifier << "\n" << game.Read("autoexec.cfg");
  }
}

// The longest name the field takes (31 characters of the widest letter) shows whole in
// the field, with the cursor after it once a click at the field's end gives it the
// keys; and the status line under the map still ends inside the display: its strip's
// right margin holds no ink, while the name reaches far across.
TEST(DemoInARealWindow, TheLongestNameShowsWholeInTheFieldAndTheStatusLine) {
  E2EGame game;
  CopyDemo(game);
  const std::string name(31, 'W');
  const std::string actions = "say respropset menu.gl/name InputText " + name +
                              "\nsay ressaveas menu.gl/name name.txt\nwaitfor name.txt " + name + "\n" +
                              Click(556, 184) + "xdotool mousemove 792 164; sleep 0.5; shot field\n" +
                              Click(320, 240) +
                              "waitfor boot.log 'Play pressed'\nxdotool mousemove 792 164; sleep 0.5; shot status\n";
  XWinResult r = XWinRun(game, actions, 30);
  XWIN_ASSERT_RAN(r);
  EXPECT_EQ(Errors(game), "");
  // The text line inside the field's padding; the cursor is the 8 x 16 bar of
  // menu/overwrite_cursor.pcx, shown in insert mode, its #9CB8E0 as the 16-bit
  // display shows it.
  const XWinImage field = XWinReadPpm(game.Path("field.ppm"));
  ASSERT_EQ(field.width, 640) << r.log;
  constexpr uint32_t kCursor = 0x90B4D8;
  int fieldInkRight = -1, cursorLeft = 640, cursor = 0;
  for (int y = 174; y < 194; y++)
    for (int x = 80; x < 560; x++) {
      if (XWinNear(field.At(x, y), kInk)) fieldInkRight = std::max(fieldInkRight, x);
      if (XWinNear(field.At(x, y), kCursor)) {
        cursorLeft = std::min(cursorLeft, x);
        cursor++;
      }
    }
  EXPECT_GT(fieldInkRight, 530) << "the last letters";
  EXPECT_GT(cursorLeft, fieldInkRight - 8) << "the cursor after the text";
  EXPECT_EQ(cursor, 8 * 16);
  const XWinImage img = XWinReadPpm(game.Path("status.ppm"));
  ASSERT_EQ(img.width, 640) << r.log;
  int inkRight = -1;
  for (int y = 450; y < 480; y++)
    for (int x = 0; x < 640; x++)
      if (XWinNear(img.At(x, y), kInk)) inkRight = std::max(inkRight, x);
  EXPECT_GT(inkRight, 400);
  EXPECT_LT(inkRight, 628);
  for (int y = 450; y < 480; y++)
    for (int x = 628; x < 640; x++)
      ASSERT_TRUE(XWinNear(img.At(x, y), kPanel)) << x << "," << y << std::hex << " " << img.At(x, y);
}

// The tilde key shows the console in the demo: the log lines in the demo's console font
// ("font/verdana_9.tf") over a cleared display, and a second tilde gives the menu back.
TEST(DemoInARealWindow, TildeShowsTheConsoleInItsFont) {
  E2EGame game;
  CopyDemo(game);
  // Shots until the menu's background is gone from the picture (or is back).
  const std::string shown = "convert $1.ppm -format %c histogram:info:- | grep -qi '#101420'";
  const std::string actions =
      "menu() { " + shown + "; }\n"
      "xdotool mousemove 792 164; sleep 0.5; shot menu\n"
      "xdotool key grave\n"
      "for i in $(seq 60); do shot console; menu console || break; sleep 1; done\n"
      "xdotool key grave\n"
      "for i in $(seq 60); do shot after; menu after && break; sleep 1; done\n";
  XWinResult r = XWinRun(game, actions, 30);
  XWIN_ASSERT_RAN(r);
  EXPECT_EQ(Errors(game), "");
  EXPECT_EQ(game.Read("warning.log").find("SystemDrawConsole"), std::string::npos) << game.Read("warning.log");
  const XWinImage menu = XWinReadPpm(game.Path("menu.ppm")), console = XWinReadPpm(game.Path("console.ppm")),
                  after = XWinReadPpm(game.Path("after.ppm"));
  for (const XWinImage *img : {&menu, &console, &after}) ASSERT_EQ(img->width, 640) << r.log;
  int background = 0, ink = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      background += XWinNear(console.At(x, y), kBackground);
      ink += XWinNear(console.At(x, y), kInk);
    }
  EXPECT_EQ(background, 0) << "the console clears the display";
  EXPECT_GT(ink, 1000) << "lines of the logs in the console's font";
  for (const XWinImage *img : {&menu, &after})
    EXPECT_TRUE(XWinNear(img->At(20, 20), kBackground)) << std::hex << img->At(20, 20);
}

}  // namespace
