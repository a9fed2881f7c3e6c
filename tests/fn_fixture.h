// Table runner for built-in tests: one engine run whose "autoexec.q7" @BOOT logs
// the value of every case to boot.log, so a whole family is checked through real
// scripts in one start-up.
//
//   FnRun run = FnRunCases({{'s', "IntToCommaStr(1234567)", "1,234,567"},
//                           {'i', "Max(3, -4)", "3"}});
//   FnExpectCases(run);               // every case logged its expected value
//   run.bootLog, run.status            // for messages and fatal stops
//   run.errorLog, run.debugLog         // the other logs the run left
//
// setup is Q7 placed before the cases (declarations and statements); files are
// extra game files; env adds "NAME=value" entries to the engine's environment.
// TZ is UTC unless env gives another.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

struct FnCase {
  char kind;         // 'i' logs the value with %i, 's' with %s
  std::string expr;  // a Q7 expression
  std::string want;  // the text it must log
};

struct FnRun {
  std::vector<FnCase> cases;
  std::vector<std::string> got;  // per case the logged text, "<not logged>" when missing
  std::string bootLog;
  std::string errorLog, debugLog;  // for messages the cases leave there
  int status = -1;
};

inline FnRun FnRunCases(const std::vector<FnCase> &cases, const std::string &setup = "",
                        const std::vector<std::pair<std::string, std::string>> &files = {},
                        const std::vector<std::string> &env = {}) {
  std::string body = "{\n  @BOOT\n  {\n" + setup + "\n";
  for (size_t k = 0; k < cases.size(); k++) {
    body += "    LogStr(0, \"case " + std::to_string(k) + " [%" + std::string(1, cases[k].kind) +
            "]\\n\", " + cases[k].expr + ");\n";
  }
  body += "  }\n}\n";
  E2EGame game({{"autoexec.q7", body}});
  for (const auto &f : files) game.Write(f.first, f.second);
  std::vector<std::string> fullEnv = {"TZ=UTC"};
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, fullEnv);

  FnRun run;
  run.cases = cases;
  run.status = r.status;
  run.bootLog = game.Read("boot.log");
  run.errorLog = game.Read("error.log");
  run.debugLog = game.Read("debug.log");
  for (size_t k = 0; k < cases.size(); k++) {
    std::string tag = "case " + std::to_string(k) + " [";
    size_t at = run.bootLog.find(tag);
    size_t end = at == std::string::npos ? at : run.bootLog.find("]\n", at + tag.size());
    run.got.push_back(end == std::string::npos
                          ? "<not logged>"
                          : run.bootLog.substr(at + tag.size(), end - at - tag.size()));
  }
  return run;
}

// Checks every case; a failure names the expression.
inline void FnExpectCases(const FnRun &run) {
  EXPECT_EQ(run.status, 0) << run.bootLog;
  for (size_t k = 0; k < run.cases.size(); k++)
    EXPECT_EQ(run.got[k], run.cases[k].want) << run.cases[k].expr;
}
