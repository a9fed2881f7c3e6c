// The script engine's console commands, typed on the real engine's console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// @BOOT holds real code while the body of note does not, so the listings show note as "{
// uncompiled script }".
const char kScript[] =
    "{\n  @BOOT\n  {\n    int i;\n    i = 2;\n  }\n  note\n  {\n    not code\n  }\n}\n";

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Types the commands once start-up is done; returns the named log files' texts.
std::vector<std::string> RunCommands(std::vector<std::string> lines,
                                     const std::vector<std::string> &logs) {
  E2EGame game({{"autoexec.q7", kScript}});
  // The wait goes in front so that no command is typed before start-up ends, and quit goes last so
  // that Run can return. The list is a by-value copy, so the caller's is unchanged.
  lines.insert(lines.begin(), "!wait boot.log startup complete");
  lines.push_back("!sleep 200");
  lines.push_back("quit");
  E2EResult r = game.Run(lines);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> texts;
  for (const std::string &log : logs) texts.push_back(game.Read(log));
  return texts;
}

TEST(CodeCommands, DisasmAndDumpListEveryLabelInOrder) {
  std::vector<std::string> logs =
      RunCommands({"disasm autoexec.q7", "dump autoexec.q7", "disass nosuch", "dump nosuch"},
                  {"q7snoop.log", "debug.log"});
  const std::string &snoop = logs[0];
  // Header and label are matched as one string, so @boot must follow directly. The script spells
  // it @BOOT, but the listing is in lower case.
  size_t list = snoop.find("Disassembling scripts for autoexec.q7\n@boot\n");
  ASSERT_NE(list, std::string::npos) << snoop;
  size_t code = snoop.find("Disassemble: start=", list);
  size_t note = snoop.find("note\n{ uncompiled script }\n", list);
  size_t dump = snoop.find("Dumping scripts for autoexec.q7\n@boot\n0000:  3C 63 6F 64 65 3E 00 ");
  // A failed search gives npos, the largest size_t, so a missing disassembly fails this comparison
  // too.
  EXPECT_LT(code, note);
  ASSERT_NE(dump, std::string::npos) << snoop;
  EXPECT_NE(snoop.find("note\n{ uncompiled script }\n", dump), std::string::npos) << snoop;
  EXPECT_EQ(Count(snoop, "{ uncompiled script }"), 2u);

  const std::string &debug = logs[1];
  EXPECT_EQ(Count(debug, "dbg: Unable to locate nosuch - resource not found\n"), 2u) << debug;
}

TEST(CodeCommands, DisasmListsManyLabelsInOrder) {
  // Labels read out of order and in both cases are listed sorted without regard to case.
  std::string script = "{\n  @BOOT\n  {\n  }\n";
  for (int k = 0; k < 40; k++) {
    // 11 and 40 share no factor, so i takes each value from 0 to 39 once, in the order 0, 11, 22,
    // 33, 4 and so on.
    int i = k * 11 % 40;
    // Multiples of 3 are spelt @eV and the rest @Ev, so a sort that minded case would split them
    // into two runs. Adding 100 keeps three digits, so text order equals number order.
    script += std::string(i % 3 ? "  @Ev" : "  @eV") + std::to_string(100 + i) + "\n  {\n  }\n";
  }
  E2EGame game({{"autoexec.q7", script + "}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "disasm autoexec.q7", "!sleep 200", "quit"});
  EXPECT_EQ(r.status, 0);
  std::string snoop = game.Read("q7snoop.log");
  size_t at = snoop.find("Disassembling scripts for autoexec.q7\n@boot\n");
  ASSERT_NE(at, std::string::npos) << snoop;
  for (int i = 0; i < 40; i++) {
    size_t next = snoop.find("\n@ev" + std::to_string(100 + i) + "\n", at);
    ASSERT_NE(next, std::string::npos) << i << "\n" << snoop;
    // This steps past the newline before the label but not the one after it, which may also open
    // the next match.
    at = next + 1;
  }
}

TEST(CodeCommands, TraceTogglesAndRefusesUnknownResources) {
  std::string debug = RunCommands(
      {"trace autoexec.q7", "trace autoexec.q7", "trace nosuch", "trace 0x1"}, {"debug.log"})[0];
  size_t on = debug.find("dbg: Starting trace on autoexec.q7\n");
  ASSERT_NE(on, std::string::npos) << debug;
  // Searching from the start message proves that the second trace, not the first, switched tracing
  // off.
  EXPECT_NE(debug.find("dbg: Stopping trace on autoexec.q7\n", on), std::string::npos);
  EXPECT_NE(debug.find("dbg: Unable to trace nosuch - resource not found\n"), std::string::npos);
  // Only a whole decimal number is taken as an id.
  EXPECT_NE(debug.find("dbg: Unable to trace 0x1 - resource not found\n"), std::string::npos);
}

}  // namespace
