// The walkthrough of docs/guide.md ("A first game") and the guide's worked examples,
// taken from the guide itself and run as printed, so the guide cannot drift from the
// engine: headless with the dummy drivers, and in a real window with keys, a click,
// the mixed sound and a screenshot. A code block whose caption line is **`NAME`** is
// the whole file NAME, and a block marked sh holds commands, run in order in the
// game's directory with the engine on PATH as `engine` and its build folder in
// BRUME_BUILD.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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

// The guide as its text lines and code blocks, in order. A block carries the last
// line that is not blank before it (its caption) and its info string.
struct Piece {
  bool block = false;
  std::string line;                // a line outside the blocks
  std::string caption, info, text;  // a block
};

std::vector<Piece> ReadGuide() {
  std::vector<Piece> pieces;
  std::ifstream in(std::string(BRUME_SOURCE_DIR) + "/docs/guide.md");
  std::string line, caption;
  Piece *open = nullptr;
  while (std::getline(in, line)) {
    if (open) {
      if (line == "```") open = nullptr;
      else open->text += line + "\n";
      continue;
    }
    Piece p;
    if (line.rfind("```", 0) == 0) {
      p.block = true;
      p.caption = caption;
      p.info = line.substr(3);
      pieces.push_back(p);
      open = &pieces.back();
      caption.clear();
      continue;
    }
    if (!line.empty()) caption = line;
    p.line = line;
    pieces.push_back(p);
  }
  return pieces;
}

// The file a block's caption names: **`NAME`** is the whole file NAME; "" for none.
std::string FileNamed(const std::string &caption) {
  if (caption.size() <= 6 || caption.rfind("**`", 0) != 0 || caption.compare(caption.size() - 3, 3, "`**") != 0)
    return "";
  return caption.substr(3, caption.size() - 6);
}

Walkthrough ReadWalkthrough() {
  Walkthrough w;
  bool inSection = false;
  for (const Piece &p : ReadGuide()) {
    if (!p.block) {
      if (p.line.rfind("## ", 0) == 0) inSection = p.line == "## A first game";
      continue;
    }
    if (!inSection) continue;
    const std::string file = FileNamed(p.caption);
    if (!file.empty()) w.files.emplace_back(file, p.text);
    else if (p.info == "sh") w.commands.push_back(p.text);
    else if (w.fault.empty()) w.fault = "a block after \"" + p.caption + "\" is neither a file nor commands";
  }
  return w;
}

// A worked example: the blocks from a line that starts with "**Example: TITLE.**" up
// to the next heading or paragraph that starts in bold (a file's caption aside). It
// starts from the walkthrough's game with its pictures made, adds or replaces its
// files and runs its command blocks in order; a block marked text right after a
// command block is what those commands print.
struct Example {
  std::string title, name;  // name: the title's letters and digits, for the test's name
  std::vector<std::pair<std::string, std::string>> files;
  struct Step {
    std::string commands, printed;
    bool shown = false;  // a text block shows what it prints
  };
  std::vector<Step> steps;
  std::string fault;
  // Its commands start an X server of their own.
  bool RealWindow() const {
    for (const auto &s : steps)
      if (s.commands.find("xvfb-run") != std::string::npos) return true;
    return false;
  }
};

void PrintTo(const Example &e, std::ostream *os) { *os << e.title; }

std::vector<Example> ReadExamples() {
  std::vector<Example> examples;
  bool inExample = false, afterCommands = false;
  for (const Piece &p : ReadGuide()) {
    if (!p.block) {
      const std::string &line = p.line;
      if (line.rfind("#", 0) == 0 || (line.rfind("**", 0) == 0 && FileNamed(line).empty())) inExample = false;
      if (line.rfind("**Example: ", 0) == 0) {
        inExample = true;
        Example e;
        e.title = line.substr(11, line.find("**", 11) - 11);
        bool wordStart = true;
        for (char c : e.title) {
          if (isalnum((unsigned char)c)) e.name += wordStart ? (char)toupper((unsigned char)c) : c;
          wordStart = c == ' ';
        }
        examples.push_back(e);
      }
      if (!line.empty()) afterCommands = false;
      continue;
    }
    if (!inExample) continue;
    Example &e = examples.back();
    const std::string file = FileNamed(p.caption);
    if (!file.empty()) {
      e.files.emplace_back(file, p.text);
    } else if (p.info == "sh") {
      e.steps.push_back({p.text, "", false});
    } else if (p.info == "text" && afterCommands) {
      e.steps.back().printed = p.text;
      e.steps.back().shown = true;
    } else if (e.fault.empty()) {
      e.fault = "a block after \"" + p.caption + "\" is neither a file, commands nor what they print";
    }
    afterCommands = file.empty() && p.info == "sh";
  }
  return examples;
}

// The walkthrough's game, made in the game directory as the guide makes it; `engine`
// is found on PATH through a directory beside the game's, and ends after five minutes
// should an example leave it waiting for a "quit" that never comes.
class GuideGame {
 public:
  GuideGame() {
    bin = game.dir + ".bin";
    mkdir(bin.c_str(), 0755);
    std::ofstream(bin + "/engine") << "#!/bin/sh\nexec timeout -s KILL 300 '" BRUME_ENGINE "' \"$@\"\n";
    chmod((bin + "/engine").c_str(), 0755);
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
  // Runs commands as a game maker's shell would, without the suite's dummy drivers:
  // their exit status and everything they printed.
  std::pair<int, std::string> Output(const std::string &commands) const {
    const std::string engine = BRUME_ENGINE;
    return game.Shell("unset SDL_VIDEODRIVER SDL_AUDIODRIVER; export PATH='" + bin + "':\"$PATH\" BRUME_BUILD='" +
                      engine.substr(0, engine.rfind('/')) + "'; set -e\n" + commands);
  }
  std::string Run(const std::string &commands) const {
    const auto r = Output(commands);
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

// Runs an example as printed: its commands succeed and print what the guide shows,
// and every line its runs left in "error.log" is one the guide shows it printing.
void RunExample(const Example &e) {
  ASSERT_EQ(e.fault, "") << e.title;
  ASSERT_FALSE(e.steps.empty()) << e.title << " has no commands";
  GuideGame g;
  ASSERT_EQ(g.Make(ReadWalkthrough(), 1), "");
  for (const auto &f : e.files) g.game.Write(f.first, f.second);
  std::string printed;
  for (const auto &step : e.steps) {
    const auto r = g.Output(step.commands);
    ASSERT_EQ(r.first, 0) << step.commands << r.second;
    if (step.shown) {
      EXPECT_EQ(r.second, step.printed) << step.commands;
    }
    printed += step.printed;
  }
  std::istringstream errors(g.game.Read("error.log"));
  for (std::string line; std::getline(errors, line);)
    EXPECT_NE(printed.find(line + "\n"), std::string::npos) << "error.log holds " << line;
}

std::vector<Example> ExamplesOf(bool realWindow) {
  std::vector<Example> chosen;
  for (const Example &e : ReadExamples())
    if (e.RealWindow() == realWindow) chosen.push_back(e);
  return chosen;
}

std::string ExampleName(const testing::TestParamInfo<Example> &info) { return info.param.name; }

TEST(Guide, ExamplesAreWellFormed) {
  const std::vector<Example> examples = ReadExamples();
  EXPECT_GE(examples.size(), 15u);
  for (const Example &e : examples) {
    EXPECT_EQ(e.fault, "") << e.title;
    EXPECT_FALSE(e.name.empty()) << e.title;
    EXPECT_FALSE(e.steps.empty()) << e.title;
  }
}

class GuideExample : public testing::TestWithParam<Example> {};

TEST_P(GuideExample, RunsHeadlessAsPrinted) {
  if (!ToolsInstalled()) GTEST_SKIP() << "ImageMagick's convert or sox is not installed";
  RunExample(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExample, testing::ValuesIn(ExamplesOf(false)), ExampleName);

class GuideExampleInARealWindow : public testing::TestWithParam<Example> {};

TEST_P(GuideExampleInARealWindow, RunsAsPrinted) {
  if (!ToolsInstalled() || system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "ImageMagick, sox, xvfb-run or xdotool is not installed";
  RunExample(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExampleInARealWindow, testing::ValuesIn(ExamplesOf(true)), ExampleName);

}  // namespace
