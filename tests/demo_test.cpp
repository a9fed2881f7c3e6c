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
#include "xwin.h"

namespace {

namespace fs = std::filesystem;

// Copies the demo's own files into the game, leaving out what a run there left behind.
void CopyDemo(const E2EGame &game) {
  const fs::path from = fs::path(BRUME_SOURCE_DIR) / "demo";
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), from);
    const std::string name = rel.filename().string(), ext = rel.extension().string();
    if (it->is_directory()) {
      fs::create_directories(fs::path(game.dir) / rel);
      continue;
    }
    if (ext == ".log" || ext == ".im1" || ext == ".im2" || name == "dirlist.txt") continue;
    fs::copy_file(it->path(), fs::path(game.dir) / rel, fs::copy_options::overwrite_existing);
  }
}

std::string Errors(const E2EGame &game) { return game.Read("error.log"); }

// The 16-bit samples of a PCM WAV file's data chunk, or of a raw 16-bit stream.
std::vector<int> Samples(const std::string &bytes, size_t from = 0) {
  std::vector<int> out;
  for (size_t i = from; i + 2 <= bytes.size(); i += 2)
    out.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
  return out;
}
std::vector<int> WavSamples(const std::string &wav) {
  const size_t data = wav.find("data");
  return data == std::string::npos ? std::vector<int>() : Samples(wav, data + 8);
}
// 1 when the mixed output holds the sound's samples unchanged, one after another:
// the mixer passes a lone sound at the device's rate through as it is.
bool Holds(const std::vector<int> &mixed, const std::vector<int> &sound) {
  return !sound.empty() && std::search(mixed.begin(), mixed.end(), sound.begin(), sound.end()) != mixed.end();
}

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

// Colours as the 16-bit display shows them: each channel within 8 of the drawn one.
bool Near(uint32_t shown, uint32_t drawn) {
  for (int shift : {0, 8, 16})
    if (std::abs((int)(shown >> shift & 0xFF) - (int)(drawn >> shift & 0xFF)) > 8) return false;
  return true;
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

TEST(DemoInARealWindow, ArrowKeysWalkTheHeroAndTheMapEdgeBumps) {
  E2EGame game;
  CopyDemo(game);
  XWinResult r = XWinRun(game, Click(320, 240) + "xdotool mousemove 792 164; sleep 0.5; shot start\n" + Tap("Left") + "shot left\n" + Tap("Left") +
                                   Tap("Down") + "shot down\n",
                         30, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("out.raw")});
  if (!r.available) GTEST_SKIP() << "xvfb-run, xdotool, xwd or convert is not installed";
  ASSERT_TRUE(r.windowFound) << r.log << r.out;
  EXPECT_EQ(r.status, "0\n") << r.out << r.log;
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
    EXPECT_TRUE(Near(img.At(s.hero.x, s.hero.y), kTunic)) << s.shot << std::hex << " " << img.At(s.hero.x, s.hero.y);
    EXPECT_TRUE(Near(img.At(s.left.x, s.left.y), kGrass)) << s.shot << std::hex << " " << img.At(s.left.x, s.left.y);
  }
  EXPECT_TRUE(Holds(Samples(game.Read("out.raw")), WavSamples(game.Read("sounds/bump.wav"))));
}

// Colours of the menu's images (demo/make_data.sh, demo/make_world.sh).
constexpr uint32_t kBackground = 0x141828, kTitle = 0x2A2A40, kButtonUp = 0x3A5A8C,
                   kSelected = 0x3A5A8C,
                   kPanel = 0x1C2030;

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
  if (!r.available) GTEST_SKIP() << "xvfb-run, xdotool, xwd or convert is not installed";
  ASSERT_TRUE(r.windowFound) << r.log << r.out;
  EXPECT_EQ(r.status, "0\n") << r.out << r.log;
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
    EXPECT_TRUE(Near(img.At(p.x, p.y), p.color))
        << p.shot << " " << p.x << "," << p.y << std::hex << " " << img.At(p.x, p.y);
  }
  EXPECT_TRUE(Holds(Samples(game.Read("out.raw")), WavSamples(game.Read("sounds/click.wav"))));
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
  if (!r.available) GTEST_SKIP() << "xvfb-run, xdotool, xwd or convert is not installed";
  ASSERT_TRUE(r.windowFound) << r.log << r.out;
  EXPECT_EQ(r.status, "0\n") << r.out << r.log;
  EXPECT_NE(game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos);
  EXPECT_EQ(Errors(game), "");
#endif
}

}  // namespace
