#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/system.h"
#include "e2e.h"
#include "test_dir.h"
#include "xwin.h"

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
    // A layer's "@draw" tells when a frame was drawn: no fixed wait that a loaded
    // machine would miss.
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"f.gl\");\n  }\n}\n"},
                  {"f.gl.p", "{ ScriptID = \"f.q7\"; }\n"},
                  {"f.q7", "{\n  @draw { LogStr(LOG_DEBUG, \"drawn\\n\"); }\n}\n"}});
    E2EResult r = game.Run({clear, "!wait boot.log startup complete", "!wait debug.log drawn", "quit"});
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

TEST(Engine, BootScriptRunsItsBootLabel) {
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    int i;\n    int sum;\n    i = 1;\n"
                 "    while (i <= 10) {\n      sum = sum + i * 2 - 1;\n      i++;\n    }\n"
                 "    LogStr(LOG_BOOT, \"boot sum %i\\n\", sum);\n  }\n}\n"}});
  E2EResult r = game.Run({"quit"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  ExpectLinesInOrder(game.Read("boot.log"), {R"(bt!: boot sum 100)",
                                             R"(bt!: SystemInit: Brume startup complete)"});
}

TEST(Engine, InstructionLimitStopsAnEndlessBootWhileStartUpCompletes) {
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    while (1) {\n    }\n  }\n}\n"},
                {"q7.ini", "codeMaxInstr=1000\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 20000);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(game.Read("boot.log").find("SystemInit: Brume startup complete"), std::string::npos);
  EXPECT_NE(game.Read("q7snoop.log").find("interp: Max instruction limit 1000 exceeded  - exiting.\n"),
            std::string::npos)
      << game.Read("q7snoop.log");
}

// SDL turns these signals into its quit event; the engine ends as "quit" ends it, so
// the archived variables reach "autoexec.cfg".
TEST(Engine, SigintAndSigtermEndWithTheNormalShutdown) {
  for (int sig : {SIGINT, SIGTERM}) {
    E2EGame game({{"autoexec.q7", kEmptyBoot}, {"autoexec.cfg", "set framerate 20\n"}});
    E2EResult r = game.Run({"!wait boot.log startup complete", "!signal " + std::to_string(sig)});
    ASSERT_FALSE(r.timedOut) << sig;
    EXPECT_EQ(r.status, 0) << sig;
    ExpectLinesInOrder(game.Read("boot.log"),
                       {R"(bt!: Quitting on SDL's quit event \(window closed, SIGINT or SIGTERM\))",
                        R"(bt!: SystemQuit: Normal shutdown)",
                        R"(bt!: SystemUnInit: Total frames was \d+ \(\d+ dropped\))"});
    EXPECT_NE(game.Read("autoexec.cfg").find("set framerate 20\n"), std::string::npos) << sig;
  }
}

// The reason of a fatal stop reaches standard error as well as "error.log", also where
// no log can be written (each log's name taken by a directory) and for the stops that
// end at once.
TEST(Engine, AFatalStopTellsItsReasonOnStandardError) {
  const struct Case {
    bool bootScript;
    bool logsUnwritable;
    const char *env;
    int status;
    const char *err;
  } cases[] = {
      {false, false, "SDL_AUDIODRIVER=dummy", 58,
       "err: ScriptInitProc: autoexec.q7 - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"
       "err: SysSDLExit: Exiting with error level 314\n"},
      {false, true, "SDL_AUDIODRIVER=dummy", 58,
       "err: ScriptInitProc: autoexec.q7 - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"
       "err: SysSDLExit: Exiting with error level 314\n"},
      {true, false, "SDL_VIDEODRIVER=bogus", 1, "err: Exiting with error level 1\n"},
  };
  for (const Case &c : cases) {
    E2EGame game;
    if (c.bootScript) game.Write("autoexec.q7", kEmptyBoot);
    if (c.logsUnwritable)
      for (const char *log : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"})
        game.Write(std::string(log) + "/keep", "");
    E2EResult r = game.Run({"quit"}, 10000, {c.env});
    EXPECT_EQ(r.status, c.status) << c.env;
    ASSERT_GE(r.err.size(), strlen(c.err)) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - strlen(c.err)), c.err);
    if (c.status == 1) {
      EXPECT_NE(r.err.find("err: Couldn't initialize SDL Video: "), std::string::npos) << r.err;
    }
  }
}

// A rate of 1 Hz made SDL's shutdown wait minutes for one audio callback; 65536 would
// wrap to 0 in the mixer's 16 bits. Such a rate keeps the default, before the device
// opens; a negative channel count counts as none.
TEST(Engine, AudioSettingsOutOfRangeFallBackBeforeTheDeviceOpens) {
  const struct Case {
    const char *set, *warning, *kept;
  } cases[] = {
      {"set audio_frequency 1", "wrn: SystemInit: audio_frequency 1 is outside 4000..48000; using 22050\n",
       "set audio_frequency 22050\n"},
      {"set audio_frequency -1", "wrn: SystemInit: audio_frequency -1 is outside 4000..48000; using 22050\n",
       "set audio_frequency 22050\n"},
      {"set audio_frequency 65536",
       "wrn: SystemInit: audio_frequency 65536 is outside 4000..48000; using 22050\n",
       "set audio_frequency 22050\n"},
      {"set audio_frequency 4000", "", "set audio_frequency 4000\n"},
      {"set audio_frequency 48000", "", "set audio_frequency 48000\n"},
      {"set audio_channelnum -1", "wrn: SystemInit: audio_channelnum -1 is negative; using 0\n",
       "set audio_channelnum 0\n"},
      {"set audio_channelnum 0", "", "set audio_channelnum 0\n"},
  };
  for (const Case &c : cases) {
    E2EGame game({{"autoexec.q7", kEmptyBoot}, {"autoexec.cfg", std::string(c.set) + "\n"}});
    E2EResult r = game.Run({"!wait boot.log startup complete", "!sleep 100", "quit"}, 5000);
    ASSERT_FALSE(r.timedOut) << c.set;
    EXPECT_EQ(r.status, 0) << c.set;
    std::string warnings = game.Read("warning.log");
    if (c.warning[0]) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.set << "\n" << warnings;
    } else {
      EXPECT_EQ(warnings.find("SystemInit: audio_"), std::string::npos) << c.set << "\n" << warnings;
    }
    EXPECT_NE(game.Read("autoexec.cfg").find(c.kept), std::string::npos) << c.set;
  }
}

// A script failing inside a fan-out of events can log without end; "error.log" is kept
// across runs. Each file takes 64 MiB in a run, then one line says the rest is dropped.
TEST(Engine, EachLogTakesAtMost64MiBInARun) {
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    int i;\n    str s;\n    s = \"0123456789abcdef\";\n"
                 "    while (i < 8) {\n      s = StrCat(s, s);\n      i++;\n    }\n"
                 "    i = 0;\n    while (i < 17000) {\n      Log(LOG_DEBUG, s);\n      i++;\n    }\n"
                 "    Log(LOG_DEBUG, \"after the cap\\n\");\n  }\n}\n"},
                {"q7.ini", "codeMaxInstr=10000000\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 60000);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  std::string debug = game.Read("debug.log");
  const std::string drop = "Log: debug.log reached 64 MiB in this run; further messages are dropped\n";
  ASSERT_GE(debug.size(), drop.size());
  EXPECT_LE(debug.size(), (size_t)(64 << 20) + drop.size() + 1);
  EXPECT_EQ(debug.substr(debug.size() - drop.size()), drop);
  EXPECT_EQ(debug.find("after the cap"), std::string::npos);
  // The other channels go on.
  EXPECT_NE(game.Read("boot.log").find("SystemUnInit: Shutting down brume"), std::string::npos);
}

// The window manager's close button sends WM_DELETE_WINDOW; a window destroyed by
// another client only reports its destruction. Both end the engine as "quit" does.
// Standard input stays silent, so a run that misses them is killed (status 137).
TEST(Engine, CloseButtonInARealWindowEndsWithTheNormalShutdown) {
#if !defined(BRUME_XCLOSE)
  GTEST_SKIP() << "built without the X11 headers";
#else
  for (const char *how : {"", " destroy"}) {
    E2EGame game({{"autoexec.q7", kEmptyBoot}, {"autoexec.cfg", "set framerate 20\n"}});
    // The window manager acts on the top-level window, the one that carries the class.
    XWinResult r = XWinRun(game,
                           std::string("top=$(xdotool search --onlyvisible --class engine | head -1)\n"
                                       "'" BRUME_XCLOSE "' $top") + how + "; noquit", 20);
    SCOPED_TRACE(how);
    XWIN_ASSERT_RAN(r);
    EXPECT_NE(game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos) << how;
    EXPECT_NE(game.Read("autoexec.cfg").find("set framerate 20\n"), std::string::npos) << how;
  }
#endif
}

// An engine started while another holds the display waits for it; SIGINT and SIGTERM
// end it there as they end a running one, with the normal shutdown, which writes the
// archived variables to "autoexec.cfg". Engine b is started by the actions beside the
// harness's running engine, with SIGINT's default handling back (a shell's background
// job ignores it); a b that stays is killed after 10 s.
TEST(Engine, SigintAndSigtermEndAnEngineWaitingForTheDisplayInARealWindow) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}});
  E2EGame b({{"autoexec.q7", kEmptyBoot}});
  const std::string actions =
      "b='" + b.dir + "'\n"
      "for sig in INT TERM; do\n"
      "  rm -f \"$b/boot.log\" \"$b/autoexec.cfg\"\n"
      "  (cd \"$b\" && exec env --default-signal=INT SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
      "'" BRUME_ENGINE "' </dev/null >\"$b/out-$sig.txt\" 2>&1) &\n"
      "  pid=$!\n"
      "  waitfor \"$b/boot.log\" 'Setting primary surface'; sleep 1\n"
      "  kill -$sig $pid\n"
      "  for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "  kill -0 $pid 2>/dev/null && { echo still waiting > \"$b/stayed-$sig.txt\"; kill -KILL $pid; }\n"
      "  wait $pid; echo $? > \"$b/status-$sig.txt\"\n"
      "  cp \"$b/boot.log\" \"$b/boot-$sig.log\"; cp \"$b/autoexec.cfg\" \"$b/autoexec-$sig.cfg\"\n"
      "done\n";
  XWinResult r = XWinRun(game, actions, 60);
  XWIN_ASSERT_RAN(r);
  for (const char *sig : {"INT", "TERM"}) {
    EXPECT_FALSE(b.Exists(std::string("stayed-") + sig + ".txt")) << sig << r.log;
    EXPECT_EQ(b.Read(std::string("status-") + sig + ".txt"), "0\n") << sig << r.log;
    ExpectLinesInOrder(b.Read(std::string("boot-") + sig + ".log"),
                       {R"(bt!: Setting primary surface to .*)",
                        R"(bt!: Quitting on SDL's quit event while waiting for the display)",
                        R"(bt!: SystemQuit: Normal shutdown)",
                        R"(bt!: SystemUnInit: Total frames was 0 \(0 dropped\))"});
    EXPECT_NE(b.Read(std::string("autoexec-") + sig + ".cfg").find("set framerate 16\n"), std::string::npos)
        << sig;
  }
}
