// The script and debugging built-ins through real boot scripts: version
// numbers, the dumps of the running script, tracing and event arguments.
#include <gtest/gtest.h>

#include <string>

#include "fn_fixture.h"

namespace {

struct Logs {
  int status;
  std::string boot, debug, error;
};

// Runs autoexec.q7 holding files["autoexec.q7"] (plus other game files) and
// collects the logs the built-ins write to.
Logs RunGame(const std::vector<std::pair<std::string, std::string>> &files) {
  E2EGame game;
  for (const auto &f : files) game.Write(f.first, f.second);
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
  return {r.status, game.Read("boot.log"), game.Read("debug.log"), game.Read("error.log")};
}

std::string Boot(const std::string &body) { return "{\n  @BOOT\n  {\n" + body + "  }\n}\n"; }

#define EXPECT_HAS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)

TEST(FnScript, VersionNumbers) {
  FnExpectCases(FnRunCases({{'i', "Version()", "259"}, {'i', "Q7Version()", "265"}}));
}

TEST(FnScript, DumpsNameTheRunningScript) {
  Logs l = RunGame({{"autoexec.q7", Boot("    int score;\n    str name;\n    score = 65;\n"
                                         "    name = \"abc\";\n    LogLocalTable();\n"
                                         "    LogCallStack();\n")}});
  EXPECT_EQ(l.status, 0);
  EXPECT_HAS(l.debug, "dbg: In autoexec.q7@boot:\n"
                      "dbg:   Local 00 score                          = 00000065\n"
                      "dbg:   Local 01 name                           = abc\n"
                      "dbg: In autoexec.q7@boot:\n"
                      "dbg: Q7 Callstack:\n"
                      "dbg: 00. autoexec.q7@boot");
}

TEST(FnScript, TraceOnAndOff) {
  Logs l = RunGame({{"autoexec.q7", Boot("    Trace(1);\n    Trace(5);\n    Trace(0);\n"
                                         "    Trace(0);\n")}});
  EXPECT_EQ(l.status, 0);
  EXPECT_HAS(l.debug, "dbg: Starting trace on autoexec.q7@boot\n"
                      "dbg: Starting trace on autoexec.q7@boot\n"
                      "dbg: Stopping trace on autoexec.q7@boot\n"
                      "dbg: Stopping trace on autoexec.q7@boot\n");
}

TEST(FnScript, ParamsOutsideAnEventCallFail) {
  Logs l = RunGame({{"autoexec.q7",
                     Boot("    LogStr(0, \"got [%i] [%s] [%i]\\n\", ParamInt(0), ParamStr(0), "
                          "ParamResID(0));\n")}});
  EXPECT_EQ(l.status, 0);
  EXPECT_HAS(l.boot, "got [0] [] [-1]\n");
  std::string msg = "err: FnParamInt: autoexec.q7@boot - this script wasnt called by another, "
                    "no parms possible\n";
  EXPECT_HAS(l.error, msg + msg + msg);
}

}  // namespace
