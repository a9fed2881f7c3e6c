// Start-up scripts that compute and log through the real engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// A start-up script: @BOOT with body, then further labels.
std::string Boot(const std::string &body, const std::string &labels = "") {
  return "{\n  @BOOT\n  {\n" + body + "  }\n" + labels + "}\n";
}

// Runs the engine until start-up completes; its boot.log.
std::string BootLog(E2EGame &game) {
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.out;
  std::string log = game.Read("boot.log");
  EXPECT_NE(log.find("SystemInit: Brume startup complete"), std::string::npos) << log;
  return log;
}

struct Row {
  const char *code;      // an int expression, or statements that leave the result in r
  const char *expected;  // what LogStr's %i shows
};

// One script logs every row as "row N = value", so the whole table costs one engine start.
void ExpectRows(const std::vector<Row> &rows, bool statements) {
  std::string body = "    int r, i, j, k;\n";
  for (size_t n = 0; n < rows.size(); n++) {
    std::string set = statements ? std::string(rows[n].code) : "r = " + std::string(rows[n].code) + ";";
    body += "    r = 0; i = 0; j = 0; k = 0;\n    " + set + "\n    LogStr(0, \"row " + std::to_string(n) +
            " = %i\\n\", r);\n";
  }
  E2EGame game({{"autoexec.q7", Boot(body)}});
  std::string log = BootLog(game);
  for (size_t n = 0; n < rows.size(); n++)
    EXPECT_NE(log.find("bt!: row " + std::to_string(n) + " = " + rows[n].expected + "\n"), std::string::npos)
        << rows[n].code << "\n" << log;
}

TEST(BootScript, ArithmeticAndPrecedence) {
  // Each operator is its own level, tighter with a higher opcode, equal ones grouping to the right.
  ExpectRows({{"2 + 3 * 4", "14"},
              {"(2 + 3) * 4", "20"},
              {"10 - 4 - 3", "9"},
              {"10 - 2 + 3", "5"},
              {"100 / 10 / 5", "50"},
              {"8 / 2 * 2", "2"},
              {"7 % 4 * 2", "7"},
              {"1 << 2 + 1", "8"},
              {"1 + 2 == 3", "1"},
              {"6 & 3 | 8", "10"},
              {"5 > 3 && 2 > 9 || 1", "1"},
              {"2147483647 + 1", "-2147483648"},
              {"65536 * 65536 + 5", "5"},
              {"-7 / 2", "-3"},
              {"-7 % 2", "-1"},
              {"1 / 0", "0"},
              {"7 % 0", "7"},
              {"1 << 33", "2"},
              {"-8 >> 1", "-4"},
              {"!0 + !5", "1"}},
             false);
}

TEST(BootScript, Loops) {
  ExpectRows({{"i = 1; while (i <= 100) { r += i; i++; }", "5050"},
              {"i = 1; while (i <= 10) { j = 1; while (j <= 10) { r += i * j; j++; } i++; }", "3025"},
              {"i = 10; while (i) { i--; r++; }", "10"},
              {"i = 0; while (i < 10) { if (i % 2) r += i; else r -= 1; i++; }", "20"},
              {"i = 0; while (i < 5) { k = i; i++; } r = k * 100 + i;", "405"},
              {"while (0) { r = 9; } r += 1;", "1"}},
             true);
}

TEST(BootScript, StringsBuildFromLocalsAndFormats) {
  // %{name} inserts a str local's text and one character for an int local; built strings
  // are shared like constants, so == compares their text.
  E2EGame game({{"autoexec.q7",
                 Boot("    str a, b, empty;\n    int c, n;\n    a = \"Hello\";\n    b = \"world\";\n"
                      "    c = 33;\n    n = 3;\n"
                      "    LogStr(0, \"[%s, %s%c] [%s] n=%i\\n\", a, b, c, empty, n);\n"
                      "    LogStr(0, \"[%{a}-%{b}%{c}]\\n\");\n"
                      "    if (a == \"Hello\") LogStr(0, \"same text is the same string\\n\");\n"
                      "    if (a == \"hello\") LogStr(0, \"case ignored\\n\");\n"
                      "    str t;\n    n = 0;\n    while (n < 3) {\n      t = StrCat(t, \"ab\");\n      n++;\n    }\n"
                      "    LogStr(0, \"built %s\\n\", t);\n"
                      "    if (t == \"ababab\") LogStr(0, \"a built string is the constant's string\\n\");\n")}});
  std::string log = BootLog(game);
  EXPECT_NE(log.find("bt!: [Hello, world!] [] n=3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("bt!: [Hello-world!]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("bt!: same text is the same string\n"), std::string::npos);
  EXPECT_EQ(log.find("case ignored"), std::string::npos);
  EXPECT_NE(log.find("bt!: built ababab\n"), std::string::npos) << log;
  EXPECT_NE(log.find("bt!: a built string is the constant's string\n"), std::string::npos) << log;
}

TEST(BootScript, EventRecursionStopsAtAHundredRuns) {
  // Each @deep level counts itself through an aliased console variable, stored
  // before it fires the next level and read back afterwards.
  E2EGame game({{"autoexec.q7",
                 Boot("    ResParseEvent(SELF, \"@deep\");\n    LogStr(0, \"levels %{depth}\\n\");\n"
                      "    ResParseEvent(SELF, \"@deep\");\n    LogStr(0, \"again %{depth}\\n\");\n",
                      "  @deep\n  {\n    int d;\n    CVarAlias(\"depth\", \"d\");\n    d++;\n"
                      "    ResParseEvent(SELF, \"@deep\");\n  }\n")}});
  std::string log = BootLog(game);
  // @BOOT is the first run, so 99 levels of @deep fit under the limit of 100.
  EXPECT_NE(log.find("bt!: levels 99\n"), std::string::npos) << log;
  // The event runs without a bit, so the refused run switches nothing off: the label runs again.
  EXPECT_NE(log.find("bt!: again 198\n"), std::string::npos) << log;
  std::string err = game.Read("error.log");
  const std::string refused =
      "Interp: Tried to exceed maximum recursion depth of 100 - cut it out\n"
      "err: Q7 Error in autoexec.q7 (@deep); code deactivated.\n";
  size_t first = err.find(refused);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_NE(err.find(refused, first + 1), std::string::npos) << err;
}

TEST(BootScript, MessagesNameTheRunAsItStarted) {
  // sub.q7 releases itself and loads another script over the memory its name
  // was in; the label of the last run makes a name longer than runs keep.
  const std::string longLabel = "@" + std::string(130, 'x');
  E2EGame game({{"autoexec.q7",
                 Boot("    resid s;\n    Mark(\"m\");\n    s = ResByName(\"sub.q7\");\n"
                      "    ResParseEvent(s, \"@go\");\n    ResParseEvent(SELF, \"" + longLabel + "\");\n",
                      "  " + longLabel + "\n  {\n    Trace(1);\n    Trace(0);\n  }\n")},
                {"sub.q7",
                 "{\n  @go\n  {\n    Release(\"m\");\n    ResByName(\"filler.q7\");\n    LogCallStack();\n"
                 "    Trace(1);\n    Trace(0);\n  }\n}\n"},
                {"filler.q7", "{\n  @xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n  {\n  }\n}\n"}});
  BootLog(game);
  std::string dbg = game.Read("debug.log");
  const std::string cut = ("autoexec.q7" + longLabel).substr(0, 127);
  for (const std::string &line :
       {std::string("dbg: In sub.q7@go:\ndbg: Q7 Callstack:\n"), std::string("dbg: 01. sub.q7@go "),
        std::string("dbg: 00. autoexec.q7@boot "), std::string("dbg: Starting trace on sub.q7@go\n"),
        std::string("dbg: Stopping trace on sub.q7@go\n"), "dbg: Starting trace on " + cut + "\n",
        "dbg: Stopping trace on " + cut + "\n"})
    EXPECT_NE(dbg.find(line), std::string::npos) << line << "\n" << dbg;
}

TEST(BootScript, ConsoleVariableAliasesAroundAnEvent) {
  // @outer binds three locals, @change sees what they held and changes them;
  // afterwards the int and resid locals show the change, the str local keeps its own text,
  // and the end of @outer stores it back.
  const std::string bind =
      "    int n;\n    resid id;\n    str s;\n"
      "    CVarAlias(\"cn\", \"n\");\n    CVarAlias(\"cid\", \"id\");\n    CVarAlias(\"cs\", \"s\");\n";
  E2EGame game({{"autoexec.q7",
                 Boot("    ResParseEvent(SELF, \"@outer\");\n"
                      "    LogStr(0, \"stored %{cn} %{cid} %{cs}\\n\");\n",
                      "  @outer\n  {\n" + bind +
                          "    n = 5;\n    id = SELF;\n    s = \"mine\";\n    ResParseEvent(SELF, \"@change\");\n"
                          "    LogStr(0, \"after %i %i %s\\n\", n, id == RES_INVALID, s);\n  }\n"
                          "  @change\n  {\n" + bind +
                          "    LogStr(0, \"inside %i %i %s\\n\", n, id == SELF, s);\n"
                          "    n = 6;\n    id = RES_INVALID;\n    s = \"theirs\";\n  }\n")}});
  std::string log = BootLog(game);
  EXPECT_NE(log.find("bt!: inside 5 1 mine\n"), std::string::npos) << log;
  EXPECT_NE(log.find("bt!: after 6 1 mine\n"), std::string::npos) << log;
  EXPECT_NE(log.find("bt!: stored 6 -1 mine\n"), std::string::npos) << log;
}

// A slot of the id table finds only its newest resource: past 16,384 live resources
// the older one of a slot is lost to every look-up by id, and warning.log says so
// once, naming both.
TEST(BootScript, AResourceHidingAnotherFromLookUpsByIDIsWarnedOnce) {
  E2EGame game({{"autoexec.q7",
                 Boot("    int i; resid r; resid first;\n    ResTypeStart(\"\", \"Dot\");\n    ResTypeEnd();\n"
                      "    while (i < 16385)\n    {\n      r = ResCreate(\"Dot\", StrCat(\"dot\", IntToStr(i)));\n"
                      "      if (i == 0) first = r;\n      i++;\n    }\n"
                      "    LogStr(0, \"first dot %i\\n\", first);\n")}});
  const std::string log = BootLog(game);
  const size_t at = log.find("bt!: first dot ");
  ASSERT_NE(at, std::string::npos) << log;
  const int first = atoi(log.c_str() + at + 15);
  const std::string warnings = game.Read("warning.log");
  const std::string line = "wrn: ResCreateWithPropFileByTypeID: \"dot" + std::to_string(16384 - first) +
                           "\" (id 16384) hides an unnamed AnimationPlayer (id 0) from look-ups by id: each of "
                           "the 16384 id slots finds only its newest resource, so more than 16384 live resources "
                           "lose some\n";
  const size_t found = warnings.find(line);
  EXPECT_NE(found, std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("hides", found + line.size()), std::string::npos) << warnings;
}

}  // namespace
