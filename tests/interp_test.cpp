#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/res.h"
#include "script/code.h"
#include "script/codeblock.h"
#include "script/compile.h"
#include "script/interp.h"
#include "script/sstr.h"
#include "script_fixture.h"
#include "scriptlib/function.h"

namespace {

class InterpTest : public ScriptTest {
 public:
  void Start(const std::string &ini = "") {
    if (!ini.empty()) game.Write("q7.ini", ini);
    CodeInit();
    res.rID = 77;
    res.rName = name;
    res.rScriptID = -1;
  }
  void TearDown() override {
    interpLibrary.functions = saved;
    CodeUnInit();
  }
  SSTR *Block(const std::string &body) {
    SSTR *block = nullptr;
    EXPECT_EQ(Compile(S(body), &block, 1, nullptr), 0) << body << "\n" << game.Read("q7snoop.log");
    return block;
  }
  // Runs body; the final BLOCK_CMD.
  i32 Run(const std::string &body, int *rc = nullptr) {
    SSTR *block = Block(body);
    i32 cmd = -12345;
    int r = Interp("@test", block, &res, &cmd);
    if (rc) *rc = r;
    return cmd;
  }
  // Replaces built-in 0 ("Version") by handler for this test.
  void Override(InterpHandler handler, int index = 0) {
    saved = interpLibrary.functions;
    table.assign(saved, saved + interpLibrary.functionCount);
    table[index].handler = handler;
    interpLibrary.functions = table.data();
  }
  Res res = {};
  char name[16] = "thing";
  const InterpFunction *saved = interpLibrary.functions;
  std::vector<InterpFunction> table;
};

TEST_F(InterpTest, ArithmeticIs32BitAndNeverTraps) {
  Start();
  struct Row {
    const char *expr;
    i32 value;
  } rows[] = {
      {"1 / 0", 0}, {"7 % 0", 7}, {"-7 / 2", -3}, {"-7 % 2", -1}, {"1 << 33", 2},
      {"-8 >> 1", -4}, {"2 * 3 + 1", 7}, {"2 + 3 * 4", 14}, {"2147483647 + 1", INT32_MIN}, {"65536 * 65536", 0},
      {"5 > 3 && 2 > 9", 0}, {"0 || 7", 1}, {"!0 + `0", 0}, {"-(3)", -3}, {"6 \\ 3", 5},
      {"6 & 3 | 8", 10}, {"3 <= 3", 1}, {"-1 < 1", 1},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Run(std::string("{BLOCK_CMD = ") + r.expr + ";}"), r.value) << r.expr;
}

TEST_F(InterpTest, VariablesAssignmentsAndLoops) {
  Start();
  struct Row {
    const char *body;
    i32 value;
  } rows[] = {
      {"{int x; x = 9; x %= 0; BLOCK_CMD = x;}", 9},
      {"{int x; x = 9; x /= 0; BLOCK_CMD = x;}", 0},
      {"{int x; x = -20; x /= 3; x -= 1; x *= 2; x <<= 1; x >>= 1; BLOCK_CMD = x;}", -14},
      {"{int x; x = 5; x++; ++x; x--; BLOCK_CMD = x;}", 6},
      {"{int i, s; i = 0; s = 0; while (i < 100) { s += i; i++; } BLOCK_CMD = s;}", 4950},
      {"{int i; i = 0; while (1) { i++; if (i == 10) stop; BLOCK_CMD = i;}}", 9},
      {"{str a, b; a = \"Ab\"; b = \"Ab\"; BLOCK_CMD = a == b;}", 1},
      {"{str a, b; a = \"Ab\"; b = \"ab\"; BLOCK_CMD = a == b;}", 0},
      {"{int m, d; m = 0 - 2147483647; m -= 1; d = 0 - 1; BLOCK_CMD = m / d;}", INT32_MIN},
      {"{int m, d; m = 0 - 2147483647; m -= 1; d = 0 - 1; BLOCK_CMD = m % d;}", 0},
      {"{int m, d; m = 0 - 2147483647; m -= 1; d = 0 - 1; m /= d; BLOCK_CMD = m;}", INT32_MIN},
  };
  for (const Row &r : rows) EXPECT_EQ(Run(r.body), r.value) << r.body;
}

TEST_F(InterpTest, AnEmptyBlockRunsNothingAndLeavesTheOutValue) {
  Start();
  std::string bytes("<code>\0\0", 8);
  i32 cmd = 5;
  EXPECT_EQ(Interp("@x", S(bytes), &res, &cmd), 0);
  EXPECT_EQ(cmd, 5);
  EXPECT_EQ(Interp("@x", S("plain text"), &res, &cmd), 1);
}

TEST_F(InterpTest, LogAndLogStrExpandFormats) {
  Start();
  Run("{int x; str s; x = 65; s = \"hi\"; LogStr(0, \"[%s=%i %c \\\\%]\", s, x, x); Log(4, \"warned\"); Log(9, \"lost\");}");
  EXPECT_NE(game.Read("boot.log").find("bt!: [hi=65 A %]"), std::string::npos) << game.Read("boot.log");
  EXPECT_NE(game.Read("warning.log").find("warned"), std::string::npos);
  Run("{int score; score = 65; LogStr(0, \"<%{score}>\");}");
  EXPECT_NE(game.Read("boot.log").find("<A>"), std::string::npos);
  std::string err = game.Read("error.log");
  EXPECT_NE(err.find("In thing@test:\n"), std::string::npos);
  EXPECT_NE(err.find("FnProcessStrSubstitute: Too few parameters passed to function - no such param 0\n"),
            std::string::npos);
  Run("{LogStr(0, \"(%s %s)\", \"x\"); LogStr(0, \"{%s}\", 5); LogStr(0, \"ab%%\");}");
  std::string boot = game.Read("boot.log");
  EXPECT_NE(boot.find("(x )"), std::string::npos);
  EXPECT_NE(boot.find("{}"), std::string::npos);
  EXPECT_NE(boot.find("ab"), std::string::npos);
  err = game.Read("error.log");
  EXPECT_NE(err.find("Param 1 - not a STR type (type0)"), std::string::npos);
  EXPECT_NE(err.find("Param 0 - not a STR type (type1)"), std::string::npos);
  EXPECT_NE(err.find("format entry %% - unknown format (skipping parm 0 type0)"), std::string::npos);
  Run("{LogStr(0, \"open %{name\");}");
  EXPECT_NE(game.Read("error.log").find("FnProcessStrSubstitute: no matching } to %{name\n"),
            std::string::npos);
}

SSTR *nestBlock = nullptr;
Res *nestRes = nullptr;
int nestDepth = 0, nestRefused = 0;
void Nest(InterpCell *, InterpVar *) {
  nestDepth++;
  if (Interp("@nest", nestBlock, nestRes, nullptr)) nestRefused++;
}

// A built-in that waits, then runs a block of its own on top of the caller's run.
SSTR *laterBlock = nullptr;
void WaitThenRun(InterpCell *, InterpVar *) {
  SDL_Delay(60);
  if (laterBlock) Interp("@later", laterBlock, nestRes, nullptr);
}

// TIME is the start of the newest run wherever a script reads it, even when the
// runs between never name it: a run below sees the start of the one nested in
// it, a later run its own start.
TEST_F(InterpTest, TimeIsTheNewestRunsStartWhereverItIsRead) {
  Start();
  Override(WaitThenRun);
  nestRes = &res;
  struct Case {
    const char *later;  // the nested run's block, none for no nested run
    i32 least, most;    // what the caller sees of TIME across its call
  } cases[] = {
      {"{int x; x = 1;}", 60, 1000},               // a nested run that never reads TIME
      {"{int x; x = TIME;}", 60, 1000},            // one that does
      {"{int x; x = 1; Log(0, \"x\");}", 60, 1000},  // one that calls built-ins
      {nullptr, 0, 0},                              // no run between: TIME stays
  };
  for (const Case &c : cases) {
    laterBlock = c.later ? Block(c.later) : nullptr;
    i32 d = Run("{int t0, t1; t0 = TIME; Version(); t1 = TIME; BLOCK_CMD = t1 - t0;}");
    EXPECT_GE(d, c.least) << (c.later ? c.later : "none");
    EXPECT_LE(d, c.most) << (c.later ? c.later : "none");
  }
  // A run that never reads TIME, then one that does: the second sees its own start.
  laterBlock = nullptr;
  const i32 first = Run("{BLOCK_CMD = TIME;}");
  Run("{int x; x = Version();}");
  EXPECT_GE(Run("{BLOCK_CMD = TIME;}") - first, 60);
  laterBlock = nullptr;
}

TEST_F(InterpTest, RunsNestAHundredDeepAndRestoreTheirVariables) {
  Start();
  Override(Nest);
  // Every level holds locals and a pending expression, so the arrays are shared at depth.
  nestBlock = Block("{int a, b; str s; a = 3; s = \"q\"; BLOCK_CMD = 1; b = a + Version(); BLOCK_CMD = a + b;}");
  nestRes = &res;
  i32 cmd = 0;
  EXPECT_EQ(Interp("@nest", nestBlock, &res, &cmd), 0);
  EXPECT_EQ(nestDepth, 100);
  EXPECT_EQ(nestRefused, 1);
  // The handler writes no result: the call yields the argument count that lay in its cell (0).
  EXPECT_EQ(cmd, 6);
  EXPECT_NE(game.Read("error.log").find("Interp: Tried to exceed maximum recursion depth of 100 - cut it out\n"),
            std::string::npos);
  i32 count = -1;
  InterpGetStates(&count);
  EXPECT_EQ(count, 0);
}

// A block whose locals come in two TYPES sections, together more than a run
// stacked on one with 32 locals has room for; built-in 0 runs it and gives Interp's result.
SSTR *twoTypesBlock = nullptr;
void RunTwoTypes(InterpCell *result, InterpVar *) {
  result->icValue = (u32)Interp("@two", twoTypesBlock, nestRes, nullptr);
}

TEST_F(InterpTest, TheRoomARunAsksForCountsTheLocalsOfEveryTypesSection) {
  Start();
  Override(RunTwoTypes);
  std::string b(codePrefix, CODE_PREFIX_LEN);
  auto section = [&](u8 tag, size_t bytes, u8 fill) {
    const size_t end = b.size() + CODE_SECTION_HEADER + bytes;
    b += (char)tag;
    b += (char)(end & 0xFF);
    b += (char)(end >> 8);
    b.append(bytes, (char)fill);
  };
  section(CODE_SECTION_TYPES, 32000, CODE_TYPE_INT);
  section(CODE_SECTION_TYPES, 0xFFFF - 2 * CODE_SECTION_HEADER - 1 - b.size(), CODE_TYPE_INT);
  section(CODE_SECTION_CODE, 1, OP_STOP);
  twoTypesBlock = S(b);
  nestRes = &res;
  std::string locals;
  for (int i = 0; i < 32; i++) locals += (i ? ", v" : "int v") + std::to_string(i);
  EXPECT_EQ(Run("{" + locals + "; BLOCK_CMD = Version();}"), 1);
  EXPECT_NE(game.Read("error.log").find("Interp: thing@two needs more room than the interpreter has - not run\n"),
            std::string::npos);
}

// A run may ask for the stack's last cell, and not for one more.
TEST_F(InterpTest, AStackRoomToTheLastCellRunsAndOneMoreDoesNot) {
  Start();
  for (const u16 cells : {(u16)(INTERP_STACK_CELLS - 1), (u16)INTERP_STACK_CELLS}) {
    std::string b(codePrefix, CODE_PREFIX_LEN);
    const size_t req = b.size();
    b += (char)CODE_SECTION_REQ;
    b += std::string(2, 0);
    b += (char)(cells & 0xFF);
    b += (char)(cells >> 8);
    b += std::string(4, 0);  // no arguments, no locals
    b[req + 1] = (char)(b.size() & 0xFF);
    b[req + 2] = (char)(b.size() >> 8);
    const size_t code = b.size();
    b += (char)CODE_SECTION_CODE;
    b += std::string(2, 0);
    b += (char)OP_STOP;
    b[code + 1] = (char)(b.size() & 0xFF);
    b[code + 2] = (char)(b.size() >> 8);
    const size_t from = game.Read("error.log").size();
    const bool fits = cells < INTERP_STACK_CELLS;
    SSTR *block = S(b);
    EXPECT_EQ(Interp("@deep", block, &res, nullptr), fits ? 0 : 1) << cells;
    EXPECT_EQ(game.Read("error.log").substr(from).find("needs more room") != std::string::npos, !fits) << cells;
    SStrFree(block);
  }
}

void MakeString(InterpCell *result, InterpVar *) { result->icValue = (uintptr_t)FnStrNew("scoped-text", 0); }

TEST_F(InterpTest, StringsOfBuiltinsLiveUntilTheRunEnds) {
  Start();
  Override(MakeString, 6);
  SSTR *probe = S("scoped-text");
  SSTR *block = Block("{str s; s = ParamStr(1); BLOCK_CMD = s == \"scoped-text\";}");
  i32 before = probe->sNum, cmd = 0;
  EXPECT_EQ(Interp("@test", block, &res, &cmd), 0);
  EXPECT_EQ(cmd, 1);
  EXPECT_EQ(probe->sNum, before);
}

void DumpStack(InterpCell *, InterpVar *) { InterpDumpCallstack(); }

TEST_F(InterpTest, CallStackDumpListsRunsAndLocals) {
  Start();
  Override(DumpStack);
  Run("{int x; str s; x = 42; Version();}");
  std::string dbg = game.Read("debug.log");
  EXPECT_NE(dbg.find("Q7 Callstack:\n"), std::string::npos) << dbg;
  EXPECT_NE(dbg.find("00. thing@test"), std::string::npos) << dbg;
  EXPECT_NE(dbg.find("  Local 00 x                              = 00000042\n"), std::string::npos) << dbg;
  // A str local holding no string shows as empty text.
  EXPECT_NE(dbg.find("  Local 01 s                              = \n"), std::string::npos) << dbg;
}

TEST_F(InterpTest, InstructionLimitStopsTheRun) {
  Start("codeMaxInstr 0\n");
  int rc = -1;
  EXPECT_EQ(Run("{BLOCK_CMD = 1; BLOCK_CMD = 2;}", &rc), 0);
  EXPECT_EQ(rc, 0);
  std::string snoop = game.Read("q7snoop.log");
  EXPECT_NE(snoop.find("In thing@test: "), std::string::npos) << snoop;
  EXPECT_NE(snoop.find("\ninterp: Max instruction limit 0 exceeded  - exiting.\n"), std::string::npos);
}

TEST_F(InterpTest, EndlessLoopEndsAtTheLimit) {
  Start("codeMaxInstr 1000\n");
  int rc = -1;
  EXPECT_GT(Run("{int i; while (1) { i++; BLOCK_CMD = i; }}", &rc), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(game.Read("q7snoop.log").find("Max instruction limit 1000 exceeded"), std::string::npos);
}

TEST_F(InterpTest, TraceModeLogsInstructionsAndStillHandsBackBlockCmd) {
  Start("codeDebugInterp 1\n");
  EXPECT_EQ(Run("{BLOCK_CMD = 4; stop;}"), 4);
  std::string snoop = game.Read("q7snoop.log");
  EXPECT_NE(snoop.find("interp: TERM encountered - exiting.\n"), std::string::npos) << snoop;
  EXPECT_NE(snoop.find("Instructions executed: "), std::string::npos);
  EXPECT_NE(snoop.find(" 00000004"), std::string::npos);
}

TEST_F(InterpTest, HexDump) {
  Start();
  InterpHexDump(S(std::string("A\x01z", 3)), 1);
  EXPECT_NE(game.Read("q7snoop.log").find("0000:  41 01 7A " + std::string(13 * 3, ' ') + "  A.z\n"),
            std::string::npos)
      << game.Read("q7snoop.log");
}

// Patches the first instruction op with operand from of body's code to to.
void Patch(SSTR *block, u8 op, u16 from, u16 to) {
  u8 *code = (u8 *)block->sText;
  i32 at = CodeBlockFindSection(code, block->sLen, CODE_SECTION_CODE);
  ASSERT_GE(at, 0);
  for (i32 pc = at + 3; pc + 2 < (i32)block->sLen; pc++)
    if (code[pc] == op && CodeRead16(code + pc + 1) == from) {
      CodeWrite16(code + pc + 1, to);
      return;
    }
  FAIL() << "no such instruction";
}

TEST_F(InterpTest, ABadOperandInALoopStopsTheRunWhereItIsReached) {
  Start();
  struct Row {
    u8 op;
    bool local;  // the operand is local j's number, else Max's built-in number
    u16 to;
    const char *message;
  } rows[] = {
      {OP_PUSHL, true, 0x7000, "Interp: variable number out of range at "},
      {OP_EXECR, false, 999, "Interp: call of an unknown built-in at "},
  };
  for (const Row &r : rows) {
    SSTR *block = Block("{int i, j; while (1) { i++; BLOCK_CMD = i; if (i == 5) j = Max(1, 2); }}");
    Patch(block, r.op, r.local ? (u16)(InterpSysCount() + 1) : (u16)FunctionFind("Max"), r.to);
    i32 cmd = 0;
    size_t from = game.Read("error.log").size();
    EXPECT_EQ(Interp("@test", block, &res, &cmd), 0);
    EXPECT_EQ(cmd, 5) << r.message;
    std::string err = game.Read("error.log").substr(from);
    EXPECT_NE(err.find("In thing@test:\nerr: " + std::string(r.message)), std::string::npos) << err;
  }
}

// Runs body once untraced and once with the instruction trace, which executes
// every instruction checked one by one: the results, the limit line and where
// the limit stopped the run must agree.
struct ModeRun {
  i32 cmd;
  std::string limitLine;  // the last "In thing@test: " line of q7snoop.log, or ""
};

class InterpModeTest : public InterpTest {
 public:
  // inner, when given, is what built-in 0 runs as a nested run.
  ModeRun RunIn(const std::string &body, i32 limit, bool trace, const std::string &inner = "") {
    CodeUnInit();
    Start("codeMaxInstr " + std::to_string(limit) + (trace ? "\ncodeDebugInterp 1\n" : "\n"));
    if (!inner.empty()) {
      innerBlock = Block(inner);
      nestRes = &res;
      Override(RunInner);
    }
    size_t from = game.Read("q7snoop.log").size();
    ModeRun r{Run(body), ""};
    std::string snoop = game.Read("q7snoop.log").substr(from);
    size_t at = snoop.rfind("In thing@test: ");
    if (at != std::string::npos) r.limitLine = snoop.substr(at, snoop.find('\n', at) - at);
    return r;
  }
  void ExpectSameInBothModes(const std::string &body, i32 limit, const std::string &inner = "") {
    ModeRun plain = RunIn(body, limit, false, inner), traced = RunIn(body, limit, true, inner);
    EXPECT_EQ(plain.cmd, traced.cmd) << body << " limit " << limit;
    EXPECT_EQ(plain.limitLine, traced.limitLine) << body << " limit " << limit;
  }
  static void RunInner(InterpCell *result, InterpVar *) {
    i32 cmd = 0;
    Interp("@inner", innerBlock, nestRes, &cmd);
    result->icValue = (u32)cmd;
  }
  static SSTR *innerBlock;
};
SSTR *InterpModeTest::innerBlock = nullptr;

TEST_F(InterpModeTest, LoopsStopAtTheSameInstructionTracedOrNot) {
  Start();
  // Each statement of the body shows in BLOCK_CMD, so a stop one instruction
  // earlier or later changes the result.
  const char *bodies[] = {
      "{int i, a, b; while (1) { i++; a = i; b = a + 1; b -= 1; BLOCK_CMD = i * 1000 + a * 10 + b - a; }}",
      "{int i, j; str s; while (1) { j = 0; while (j < 3) { j += 1; s = \"x\"; if (j == 2) s = \"y\"; } i--; BLOCK_CMD = i * 10 - j + (s == \"y\"); }}",
      "{int i; i = 0; while (i < 50) { i++; } BLOCK_CMD = i;}",
  };
  for (const char *body : bodies)
    for (i32 limit : {0, 1, 2, 5, 37, 100, 333, 1000, 4099}) ExpectSameInBothModes(body, limit);
}

TEST_F(InterpModeTest, ANestedRunHandsItsCountToTheLoopThatCalledIt) {
  Start();
  // The inner run restarts the count, and the outer loop goes on from the inner run's count.
  const std::string inner = "{int k; k = 0; while (k < 12) k++; BLOCK_CMD = k;}";
  const std::string outer =
      "{int j, r; while (1) { r += Version(); j = 0; while (j < 40) { j++; BLOCK_CMD = r * 100 + j; } }}";
  // Each pass of the outer loop runs about 450 instructions after the call, so every limit below stops it.
  for (i32 limit : {150, 300, 301, 420}) ExpectSameInBothModes(outer, limit, inner);
  // Only the count the inner run left counts against the limit: the first pass stops inside its loop.
  ModeRun r = RunIn(outer, 300, false, inner);
  EXPECT_EQ(r.cmd / 100, 12) << r.cmd;
  EXPECT_GT(r.cmd % 100, 0) << r.cmd;
  EXPECT_LT(r.cmd % 100, 40) << r.cmd;
  EXPECT_NE(r.limitLine, "");
}

TEST_F(InterpModeTest, GroupedLocalInstructionsStopWhereEachAloneWould) {
  Start();
  // Tests of a local against constants of every width and comparison, under
  // "if" and "while"; "a += b;", "a -= b;", "a++;" and "a--;" of int locals; a
  // local plus or minus constants of every width, wrapping.
  const char *bodies[] = {
      "{int i, n, m; while (1) { i++; n = n + 1; m = m - 300; n = n + 70000; m = m - 2147483647; BLOCK_CMD = m - 9 + n; }}",
      "{int i, n; while (i < 100000) { i++; if (i > 3) n++; if (i <= 250) n--; if (i >= 7) n += i;"
      " if (i == 9) n -= i; if (i != 11) n--; BLOCK_CMD = n * 1000 + i; }}",
      "{int i, j, k; while (1) { j = 0; while (j < 4) { j++; k += j; } while (j > 1) j--; i -= k;"
      " BLOCK_CMD = i * 10 + j; }}",
  };
  for (const char *body : bodies)
    for (i32 limit : {0, 1, 2, 3, 5, 17, 37, 100, 333, 1000, 4099}) ExpectSameInBothModes(body, limit);
}

TEST_F(InterpModeTest, AKeptBlockRunsAgainAndNestedWithItsOwnLocals) {
  Start();
  const std::string inner = "{int x, y; x = 1; while (x < 4) { y += x; x++; } BLOCK_CMD = y;}";
  const std::string outer = "{int a, b; a = 5; while (a < 8) { b += Version(); a++; } BLOCK_CMD = a * 1000 + b;}";
  for (i32 limit : {40, 90, 100000}) ExpectSameInBothModes(outer, limit, inner);
  // Each of the three nested runs of the same block sums 1 + 2 + 3 in its own
  // locals, and the outer run's locals stay its own; a second run of the same
  // block gives the same.
  EXPECT_EQ(RunIn(outer, 100000, false, inner).cmd, 8018);
  EXPECT_EQ(Run(outer), 8018);
}

}  // namespace
