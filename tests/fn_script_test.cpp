// The script and debugging built-ins through real boot scripts: version
// numbers, the dumps of the running script, tracing and event arguments.
#include <gtest/gtest.h>

#include <string>

#include "fn_fixture.h"

namespace {

// RunGame fills these fields by position, so their order has to match its return statement. The
// last three are all strings, and swapping two of them would still compile while handing each test
// the wrong log.
struct Logs {
  int status;
  std::string boot, debug, error;
};

// Runs autoexec.q7 holding files["autoexec.q7"] (plus other game files) and
// collects the logs the built-ins write to.
Logs RunGame(const std::vector<std::pair<std::string, std::string>> &files) {
  // The game lives only as long as this call, so the logs are copied into strings before it goes
  // out of scope.
  E2EGame game;
  for (const auto &f : files) game.Write(f.first, f.second);
  // Quitting waits for the startup line in boot.log, so the boot script's output is there to be
  // read once Run returns.
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
  return {r.status, game.Read("boot.log"), game.Read("debug.log"), game.Read("error.log")};
}

// The label is written @BOOT here, but the logs print it in lower case, which is why expected
// lines say autoexec.q7@boot. A test that needs further events writes its whole script out
// instead.
std::string Boot(const std::string &body) { return "{\n  @BOOT\n  {\n" + body + "  }\n}\n"; }

// A failed check prints the whole log and lets the test go on. The text argument appears twice in
// the expansion, so pass a variable, not a call with side effects.
#define EXPECT_HAS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)

TEST(FnScript, VersionNumbers) {
  FnExpectCases(FnRunCases({{'i', "Version()", "259"}, {'i', "Q7Version()", "265"}}));
}

TEST(FnScript, DumpsNameTheRunningScript) {
  Logs l = RunGame({{"autoexec.q7", Boot("    int score;\n    str name;\n    score = 65;\n"
                                         "    name = \"abc\";\n    LogLocalTable();\n"
                                         "    LogCallStack();\n")}});
  EXPECT_EQ(l.status, 0);
  // One unbroken string checks both dumps, their order and that nothing is logged between them.
  // The int is zero-padded decimal: 65 shows as 00000065, where hexadecimal would give 00000041.
  EXPECT_HAS(l.debug, "dbg: In autoexec.q7@boot:\n"
                      "dbg:   Local 00 score                          = 00000065\n"
                      "dbg:   Local 01 name                           = abc\n"
                      "dbg: In autoexec.q7@boot:\n"
                      "dbg: Q7 Callstack:\n"
                      "dbg: 00. autoexec.q7@boot");
}

TEST(FnScript, TraceOnAndOff) {
  // Trace(5) must log the same start line as Trace(1), and the second Trace(0) must log a stop
  // although tracing is already off.
  Logs l = RunGame({{"autoexec.q7", Boot("    Trace(1);\n    Trace(5);\n    Trace(0);\n"
                                         "    Trace(0);\n")}});
  EXPECT_EQ(l.status, 0);
  EXPECT_HAS(l.debug, "dbg: Starting trace on autoexec.q7@boot\n"
                      "dbg: Starting trace on autoexec.q7@boot\n"
                      "dbg: Stopping trace on autoexec.q7@boot\n"
                      "dbg: Stopping trace on autoexec.q7@boot\n");
}

// A traced run writes its alias transfers to q7snoop.log; a second Trace(1)
// must not count the run twice, or Trace(0) would leave tracing on.
TEST(FnScript, TraceSwitchesAliasLines) {
  // Two starts are followed by a single stop. "tone" is bound while tracing is on and "ttwo" after
  // it went off, so only the first may leave a line. RunGame is not used because Logs does not
  // carry q7snoop.log.
  E2EGame game({{"autoexec.q7", Boot("    int a, b;\n    Trace(1);\n    Trace(1);\n"
                                     "    CVarAlias(\"tone\", \"a\");\n    Trace(0);\n"
                                     "    CVarAlias(\"ttwo\", \"b\");\n")}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
  EXPECT_EQ(r.status, 0);
  std::string snoop = game.Read("q7snoop.log");
  EXPECT_HAS(snoop, "CVARALIAS: Local a = tone");
  // The name is searched for anywhere in the log, so this also catches a trace line from storing
  // the local back to "ttwo" when the run ends.
  EXPECT_EQ(snoop.find("ttwo"), std::string::npos) << snoop;
}

// Event arguments: ResParseEvent(id, label, extra...) hands the extras to the
// event by number; a nested event call must not disturb the outer ones. The
// same with the interpreter's trace on, which answers no call in place.
TEST(FnScript, ParamsReadTheCallersExtraArguments) {
  // An empty q7.ini leaves the interpreter's trace off and the second turns it on; both must give
  // the same values and the same errors.
  for (const char *ini : {"", "codeDebugInterp 1\n"}) {
    SCOPED_TRACE(ini);
    Logs l = RunGame({{"q7.ini", ini}, {"autoexec.q7",
                       "{\n  @BOOT\n  {\n    ResParseEvent(SELF, \"@callee\", 7, \"seven\", SELF);\n"
                       "    ResParseEvent(SELF, \"@bare\");\n  }\n"
                       "  @callee\n  {\n"
                       "    LogStr(0, \"int [%i] str [%s] self [%i]\\n\", ParamInt(0), ParamStr(1), "
                       "ParamResID(2) == SELF);\n"
                       "    ResParseEvent(SELF, \"@inner\", 99, \"deep\");\n"
                       "    LogStr(0, \"after [%i] [%s]\\n\", ParamInt(0), ParamStr(1));\n"
                       "    LogStr(0, \"bad [%i] [%s] [%i] [%i] [%i]\\n\", ParamInt(1), ParamStr(0), "
                       "ParamResID(0), ParamInt(3), ParamInt(-1));\n  }\n"
                       "  @inner\n  {\n    LogStr(0, \"inner [%i] [%s]\\n\", ParamInt(0), ParamStr(1));\n  }\n"
                       "  @bare\n  {\n    LogStr(0, \"bare [%i]\\n\", ParamInt(0));\n  }\n}\n"}});
    EXPECT_EQ(l.status, 0);
    EXPECT_HAS(l.boot, "int [7] str [seven] self [1]\n");
    EXPECT_HAS(l.boot, "inner [99] [deep]\n");
    // This line is logged after @inner ran with 99 and "deep", so it shows that the caller's own
    // arguments are back in force.
    EXPECT_HAS(l.boot, "after [7] [seven]\n");
    // Each failed read gives its type's default: 0 for an int, empty text for a str, -1 for a
    // resid. Three extras were passed, so index 3 is one past the last.
    EXPECT_HAS(l.boot, "bad [0] [] [-1] [0] [0]\n");
    EXPECT_HAS(l.boot, "bare [0]\n");
    // The errors come in the order of the LogStr arguments, left to right, and all carry the
    // prefix FnParamInt whichever of the three built-ins was called.
    EXPECT_HAS(l.error, "err: FnParamInt: autoexec.q7@callee - param 1 is not an int\n"
                        "err: FnParamInt: autoexec.q7@callee - param 0 is not a str\n"
                        "err: FnParamInt: autoexec.q7@callee - param 0 is not a resid\n"
                        "err: FnParamInt: autoexec.q7@callee - too few arguments passed to script\n"
                        "err: FnParamInt: autoexec.q7@callee - no parms #-1 is possible\n");
    EXPECT_HAS(l.error, "err: FnParamInt: autoexec.q7@bare - too few arguments passed to script\n");
  }
}

TEST(FnScript, ParamsOutsideAnEventCallFail) {
  Logs l = RunGame({{"autoexec.q7",
                     Boot("    LogStr(0, \"got [%i] [%s] [%i]\\n\", ParamInt(0), ParamStr(0), "
                          "ParamResID(0));\n")}});
  EXPECT_EQ(l.status, 0);
  EXPECT_HAS(l.boot, "got [0] [] [-1]\n");
  // Unlike @bare, which was called by an event without extras, the boot run has no calling script
  // at all and gets its own message, once for each of the three reads.
  std::string msg = "err: FnParamInt: autoexec.q7@boot - this script wasnt called by another, "
                    "no parms possible\n";
  EXPECT_HAS(l.error, msg + msg + msg);
}

}  // namespace
