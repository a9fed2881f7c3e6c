#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/system.h"
#include "e2e.h"
#include "test_dir.h"

namespace {

// Checks that every pattern matches a line of text, each one after the line the
// previous pattern matched.
void ExpectLinesInOrder(const std::string &text, const std::vector<std::string> &patterns) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  size_t at = 0;
  for (const std::string &p : patterns) {
    std::regex re(p);
    while (at < lines.size() && !std::regex_match(lines[at], re)) at++;
    ASSERT_LT(at, lines.size()) << "no line matching \"" << p << "\" in order in:\n" << text;
    at++;
  }
}

const char *kEmptyBoot = "{\n}\n";

}  // namespace

TEST(Engine, BootLogHoldsStartUpAndShutdownInOrder) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}});
  E2EResult r = game.Run({"quit"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Initing SDL\n", 0), 0u) << r.out;
  ExpectLinesInOrder(game.Read("boot.log"),
                     {
                         R"(bt!: EndianInit: Architecture is little endian)",
                         R"(bt!: SystemInit: Starting Brume)",
                         R"(bt!: Running on OS: Linux Version: .+)",
                         R"(bt!: Desktop settings: 80x24x1-bit color, Driver: Console)",
                         R"(bt!: Memory Available: 0K / 0K)",
                         R"(bt!: ms per frame is 62)",
                         R"(bt!: SystemInit: Brume startup complete)",
                         R"(bt!: SystemInit: Startup time was \d+\.\d{3}s)",
                         R"(bt!: SystemInit: Initial dynamic allocation was \d+K)",
                         R"(bt!: SystemQuit: Normal shutdown)",
                         R"(bt!: SystemUnInit: Shutting down brume)",
                         R"(bt!: SystemUnInit: Total system time \d+\.\d{3}s)",
                         R"(bt!: SystemUnInit: Total frames was 0 \(0 dropped\))",
                         R"(bt!: SystemUnInit: Average Draw Time -?nanms \(Projected Frame rate -?nan fps\))",
                         R"(bt!: SystemUnInit: Shutdown time was \d+\.\d{3}s)",
                         R"(bt!: LogUnInit: UnInitializing Logger)",
                     });
}

TEST(Engine, FramesRunUntilQuit) {
  // Both ways of clearing the display between frames.
  for (const char *clear : {"set systemVideoClear 0", "set systemVideoClear 1"}) {
    E2EGame game({{"autoexec.q7", kEmptyBoot}});
    E2EResult r =
        game.Run({clear, "!wait boot.log startup complete", "!sleep 400", "quit"});
    ASSERT_FALSE(r.timedOut) << clear;
    EXPECT_EQ(r.status, 0) << clear;
    std::smatch m;
    std::string boot = game.Read("boot.log");
    ASSERT_TRUE(std::regex_search(boot, m, std::regex(R"(Total frames was (\d+) \((\d+) dropped\))")));
    EXPECT_GE(std::stoi(m[1]), 1) << clear;
    EXPECT_TRUE(std::regex_search(boot, m, std::regex(R"(Average Draw Time (\d+\.\d\d)ms)"))) << clear;
  }
}

TEST(Engine, ErrorLogIsKeptAndTheOthersStartEmpty) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}});
  for (const char *f : {"boot.log", "q7snoop.log", "debug.log", "warning.log"})
    game.Write(f, "old run\n");
  game.Write("error.log", "err: an earlier run\n");
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(game.Read("error.log").rfind("err: an earlier run\n", 0), 0u);
  for (const char *f : {"boot.log", "q7snoop.log", "debug.log", "warning.log"})
    EXPECT_EQ(game.Read(f).find("old run"), std::string::npos) << f;
}

TEST(Engine, SdlStartFailureExitsWithOne) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}});
  E2EResult r = game.Run({"quit"}, 30000, {"SDL_VIDEODRIVER=bogus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(game.Read("error.log").find("err: Couldn't initialize SDL Video: "), std::string::npos)
      << game.Read("error.log");
  EXPECT_EQ(game.Read("boot.log").find("SystemInit: Starting"), std::string::npos);
}

TEST(Engine, QuitDuringStartUpEndsBeforeTheFirstFrame) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}, {"autoexec.cfg", "quit\n"}});
  E2EResult r = game.Run({"!sleep 300"}, 10000);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  ExpectLinesInOrder(game.Read("boot.log"), {R"(bt!: SystemQuit: Normal shutdown)",
                                             R"(bt!: SystemInit: Brume startup complete)",
                                             R"(bt!: SystemUnInit: Total frames was 0 \(0 dropped\))"});
}

namespace {

using SysExitTest = TestDir;
int dumps = 0;

}  // namespace

TEST_F(SysExitTest, ShellSeesTheCodeModulo256AndTheLogTheFullCode) {
  struct Case {
    int code, shell;
  } cases[] = {{314, 58}, {666, 154}, {1, 1}};
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          systemHooks.interpDumpCallstack = [] { dumps++; };
          SysExit(c.code);
        },
        ::testing::ExitedWithCode(c.shell), "");
    std::string line = "err: SysSDLExit: Exiting with error level " + std::to_string(c.code) + "\n";
    EXPECT_NE(TestSlurp("error.log").find(line), std::string::npos) << c.code;
  }
}

TEST_F(SysExitTest, AFatalStopInsideAFatalStopEndsAtOnce) {
  EXPECT_EXIT(
      {
        systemHooks.interpDumpCallstack = [] { SysExit(666); };
        SysExit(314);
      },
      ::testing::ExitedWithCode(154), "");
  EXPECT_EQ(TestSlurp("error.log"), "<missing>");
}
