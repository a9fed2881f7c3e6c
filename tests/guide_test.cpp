// The walkthrough of docs/guide.md ("A first game"), taken from the guide itself and
// run as printed, so the guide cannot drift from the engine: headless with the dummy
// drivers, and in a real window with keys, a click, the mixed sound and a screenshot.
// In that section a code block whose caption line is **`NAME`** is the whole file
// NAME, and a block marked sh holds commands, run in order in the game's directory
// with the engine on PATH as `engine`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "wav_fixture.h"
#include "xwin.h"

namespace {

struct Walkthrough {
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  std::vector<std::string> commands;                        // the sh blocks, in order
  std::string fault;                                         // a block of neither kind
};

Walkthrough ReadWalkthrough() {
  Walkthrough w;
  std::ifstream in(std::string(BRUME_SOURCE_DIR) + "/docs/guide.md");
  std::string line, caption, info, block;
  bool inSection = false, inBlock = false;
  while (std::getline(in, line)) {
    if (inBlock) {
      if (line != "```") {
        block += line + "\n";
        continue;
      }
      inBlock = false;
      const size_t open = caption.rfind("**`", 0) == 0 ? 3 : std::string::npos;
      const size_t close = caption.size() >= 6 ? caption.size() - 3 : std::string::npos;
      if (open != std::string::npos && close != std::string::npos && caption.compare(close, 3, "`**") == 0)
        w.files.emplace_back(caption.substr(open, close - open), block);
      else if (info == "sh")
        w.commands.push_back(block);
      else if (w.fault.empty())
        w.fault = "a block after \"" + caption + "\" is neither a file nor commands";
      caption.clear();
      continue;
    }
    if (line.rfind("## ", 0) == 0) inSection = line == "## A first game";
    if (!inSection) continue;
    if (line.rfind("```", 0) == 0) {
      inBlock = true;
      info = line.substr(3);
      block.clear();
    } else if (!line.empty()) {
      caption = line;
    }
  }
  return w;
}

// The walkthrough's game, made in the game directory as the guide makes it; `engine`
// is found on PATH through a directory beside the game's.
class GuideGame {
 public:
  GuideGame() {
    bin = game.dir + ".bin";
    game.Shell("mkdir -p '" + bin + "' && ln -sf '" BRUME_ENGINE "' '" + bin + "/engine'");
  }
  ~GuideGame() { game.Shell("rm -rf '" + bin + "'"); }
  // Writes the files and runs the command blocks up to (without) the one at `upTo`;
  // the failures it met, "" when none.
  std::string Make(const Walkthrough &w, size_t upTo) {
    std::string faults;
    for (const auto &f : w.files) game.Write(f.first, f.second);
    for (size_t i = 0; i < upTo && i < w.commands.size(); i++) faults += Run(w.commands[i]);
    return faults;
  }
  std::string Run(const std::string &commands) {
    const auto r = game.Shell("export PATH='" + bin + "':\"$PATH\"; set -e\n" + commands);
    return r.first == 0 ? "" : "commands failed (" + std::to_string(r.first) + "):\n" + commands + r.second;
  }
  E2EGame game;
  std::string bin;
};

bool ToolsInstalled() {
  return system("command -v convert >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
}

TEST(Guide, WalkthroughRunsHeadlessAsPrinted) {
  const Walkthrough w = ReadWalkthrough();
  ASSERT_EQ(w.fault, "");
  ASSERT_GE(w.files.size(), 8u);
  // The pictures and the sound, then the headless run.
  ASSERT_EQ(w.commands.size(), 2u);
  if (!ToolsInstalled()) GTEST_SKIP() << "ImageMagick's convert or sox is not installed";
  GuideGame g;
  ASSERT_EQ(g.Make(w, 1), "");
  ASSERT_EQ(g.Run(w.commands[1]), "");
  EXPECT_FALSE(g.game.Exists("error.log")) << g.game.Read("error.log");
  EXPECT_NE(g.game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos);
  EXPECT_NE(g.game.Read("hero.txt").find("  MX = 0;\n  MY = 0;\n"), std::string::npos) << g.game.Read("hero.txt");
}

// The annotated picture of a glyph sheet in the guide's font rules is the walkthrough's
// font.xpm, row for row, so the rules show a sheet the engine reads.
TEST(Guide, FontRulesPictureTheWalkthroughsSheet) {
  const Walkthrough w = ReadWalkthrough();
  std::string xpm;
  for (const auto &f : w.files)
    if (f.first == "font.xpm") xpm = f.second;
  std::vector<std::string> sheet, picture;
  std::istringstream rows(xpm);
  for (std::string line; std::getline(rows, line);)
    if (line.size() > 2 && line[0] == '"' && line.find(" c #") == std::string::npos &&
        line.find(' ') == std::string::npos)
      sheet.push_back(line.substr(1, line.find('"', 1) - 1));
  std::ifstream in(std::string(BRUME_SOURCE_DIR) + "/docs/guide.md");
  bool inFonts = false, inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("**Fonts**", 0) == 0) inFonts = true;
    if (!inFonts) continue;
    if (line.rfind("```", 0) == 0) {
      if (inBlock) break;
      inBlock = true;
      continue;
    }
    if (inBlock) picture.push_back(line.substr(0, line.find(' ')));
  }
  ASSERT_EQ(sheet.size(), 12u) << xpm;
  EXPECT_EQ(picture, sheet);
}

// Colours the guide's commands draw, and the screen's layout in main.gl.p.
constexpr uint32_t kGrass = 0x3C9442, kHero = 0xD02828, kButton = 0x3A5A8C, kInk = 0xFFFFFF;
constexpr int kMapX = 160, kMapY = 64, kButtonX = 272, kButtonY = 300;

// Right held walks the hero to the map's right edge (it stops there), a click on the
// button mixes the beep unchanged into the output, and the screen shows the map, the
// hero where it stopped and the button with its caption.
TEST(GuideInARealWindow, WalkthroughMovesTheHeroAndBeeps) {
  const Walkthrough w = ReadWalkthrough();
  ASSERT_EQ(w.fault, "");
  ASSERT_GE(w.commands.size(), 1u);
  if (!ToolsInstalled()) GTEST_SKIP() << "ImageMagick's convert or sox is not installed";
  GuideGame g;
  ASSERT_EQ(g.Make(w, 1), "");
  const std::string click = std::to_string(192 + kButtonX + 48) + " " + std::to_string(144 + kButtonY + 16);
  const std::string actions =
      "xdotool mousemove 792 164; xdotool keydown Right\n"
      "for i in $(seq 150); do say ressaveas hero.ac hero.txt; sleep 0.1;"
      " grep -q 'MX = 288000;' hero.txt 2>/dev/null && break; done\n"
      "xdotool keyup Right; shot walked\n"
      "xdotool mousemove " + click + "; sleep 0.3; start=$(stat -c %s out.raw)\n"
      "xdotool mousedown 1; sleep 0.3; xdotool mouseup 1\n"
      // The beep is 8820 bytes of output: wait until well more than that has been mixed.
      "for i in $(seq 300); do [ $(stat -c %s out.raw) -gt $((start + 30000)) ] && break; sleep 0.1; done\n";
  XWinResult r = XWinRun(g.game, actions, 40, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + g.game.Path("out.raw")});
  XWIN_ASSERT_RAN(r);
  EXPECT_FALSE(g.game.Exists("error.log")) << g.game.Read("error.log");
  EXPECT_NE(g.game.Read("hero.txt").find("MX = 288000;"), std::string::npos) << g.game.Read("hero.txt");
  XWinImage img = XWinReadPpm(g.game.Path("walked.ppm"));
  ASSERT_EQ(img.width, 640) << r.log;
  const struct {
    int x, y;
    uint32_t color;
  } pixels[] = {
      {kMapX + 16, kMapY + 16, kGrass},         // the cell the hero left
      {kMapX + 288 + 16, kMapY + 16, kHero},    // the hero on the last cell of the row
      {kMapX + 16, kMapY + 5 * 32 + 16, kGrass},
      {kButtonX + 4, kButtonY + 4, kButton},
  };
  for (const auto &p : pixels)
    EXPECT_TRUE(XWinNear(img.At(p.x, p.y), p.color)) << p.x << "," << p.y << std::hex << " " << img.At(p.x, p.y);
  int ink = 0;
  for (int y = kButtonY; y < kButtonY + 32; y++)
    for (int x = kButtonX; x < kButtonX + 96; x++) ink += XWinNear(img.At(x, y), kInk);
  EXPECT_GT(ink, 20) << "the caption in the font made from font.xpm";
  EXPECT_TRUE(WavHolds(WavSamples16(g.game.Read("out.raw")), WavDataSamples16(g.game.Read("sounds/beep.wav"))));
}

}  // namespace
