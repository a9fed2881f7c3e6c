/*
 * Compiles short script bodies and checks what comes out: the exact bytes, the values the code
 * computes, or the result code with the message in q7snoop.log. The fixture's Hex turns a body
 * into a hex string, and Expect fills the local variable numbers into the wanted one, so the byte
 * rows hold for any number of system variables. RunInts and Constants instead walk a block's code
 * section instruction by instruction, one to evaluate integer expressions, the other to collect
 * string handles. The last test needs no compiler and checks the table of built-in functions
 * against its indexes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "script/code.h"
#include "script/codeblock.h"
#include "script/compile.h"
#include "script/sysvar.h"
#include "script_fixture.h"
#include "scriptlib/function.h"

namespace {

class CompileTest : public CompilerTest {
 public:
  // The base SetUp has to come first: nSys is read from the state it leaves behind, and every
  // expected local number is counted from nSys.
  void SetUp() override {
    CompilerTest::SetUp();
    nSys = CodeSysVarCount();
  }

  // Compiles body; the block's bytes (without the end tag) as hex, or "" on failure.
  std::string Hex(const std::string &body, int *rc = nullptr) {
    // Starting from null lets the check below tell a compile that delivered no block from one that
    // did.
    SSTR *block = nullptr;
    int r = Compile(S(body), &block, 1, nullptr);
    if (rc) *rc = r;
    // Because "" stands for failure, callers that expect success also look at rc, which is set
    // before this return.
    if (r || !block) return "";
    std::string out;
    // Four bytes are exactly enough for a space, two hex digits and the terminating zero.
    char b[4];
    for (u32 i = 0; i < block->sLen; i++) {
      // Without the cast to u8, a byte from 0x80 up could be sign-extended where char is signed
      // and print as eight digits, which b would cut short.
      snprintf(b, sizeof b, i ? " %02X" : "%02X", (u8)block->sText[i]);
      out += b;
    }
    return out;
  }
  // Expected hex with L0, L1... standing for the local numbers nSys, nSys + 1...
  std::string Expect(std::string hex) {
    for (int i = 9; i >= 0; i--) {
      std::string key = "L" + std::to_string(i);
      char b[8];
      // Local numbers are stored low byte first. If nSys were 300, L1 would be 301, or 0x012D, and
      // become "2D 01".
      snprintf(b, sizeof b, "%02X %02X", (nSys + i) & 0xFF, (nSys + i) >> 8);
      // One key can occur many times in a row. The loop ends because the replacement holds only
      // hex digits and a space, never another L.
      for (size_t p; (p = hex.find(key)) != std::string::npos;) hex.replace(p, key.size(), b);
    }
    return hex;
  }
  // The message text of the last failed compile, as the trace log holds it.
  std::string Log() { return game.Read("q7snoop.log"); }

  i32 nSys = 0;
};

// Whole blocks are compared, so a changed opcode number, section order or length field shows up
// here even if the code would still run the same.
TEST_F(CompileTest, BodiesCompileToTheirExactBytes) {
  struct Row {
    const char *body;
    const char *hex;
  } rows[] = {
      {"Random(16706,17220);",
       "3C 63 6F 64 65 3E 00 03 16 00 06 42 41 06 44 43 05 02 03 08 00 10 04 1F 00 03 00 02 00 00 00"},
      {"{}", "3C 63 6F 64 65 3E 00 03 0A 00 04 13 00 00 00 00 00 00 00"},
      {"{ }", "3C 63 6F 64 65 3E 00 03 0A 00 04 13 00 00 00 00 00 00 00"},
      // pushv narrowing at 127/128, 32767/32768 and for a negative (wrapped) literal
      {"{int a; a = 127; a = 128; a = 32767; a = 32768; a = 4294967295;}",
       "3C 63 6F 64 65 3E 00 03 35 00 08 L0 05 7F 2A 10 08 L0 06 80 00 2A 10 08 L0 06 FF 7F 2A 10 "
       "08 L0 07 00 80 00 00 2A 10 08 L0 07 FF FF FF FF 2A 10 "
       "01 39 00 01 02 3E 00 61 00 04 47 00 02 00 00 00 01 00"},
      // types and names sections in declaration order
      {"{int a; str s, t; resid r;}",
       "3C 63 6F 64 65 3E 00 03 0A 00 01 11 00 01 02 02 04 02 1C 00 61 00 73 00 74 00 72 00 "
       "04 25 00 00 00 00 00 04 00"},
      // if / else / while jump targets point after their construct
      {"{int a; if (a) a = 1; else a = 2; while (a) a--;}",
       "3C 63 6F 64 65 3E 00 03 2F 00 08 L0 0D 1A 00 08 L0 05 01 2A 10 0C 21 00 08 L0 05 02 2A 10 "
       "08 L0 0E 2F 00 08 L0 3E 10 0C 21 00 01 33 00 01 02 38 00 61 00 04 41 00 02 00 00 00 01 00"},
      {"{stop; return;}", "3C 63 6F 64 65 3E 00 03 0C 00 01 01 04 15 00 00 00 00 00 00 00"},
      // unary operators follow their operand; prefix and postfix increments
      {"{int a; a = -!`a; ++a; a++; --a; a--;}",
       "3C 63 6F 64 65 3E 00 03 29 00 08 L0 08 L0 42 44 43 2A 10 08 L0 41 10 08 L0 3F 10 08 L0 "
       "40 10 08 L0 3E 10 01 2D 00 01 02 32 00 61 00 04 3B 00 02 00 00 00 01 00"},
      // a call with three arguments: count pushed, argument high-water mark 3
      {"Bound(1, 2, 3);",
       "3C 63 6F 64 65 3E 00 03 16 00 05 01 05 02 05 03 05 03 03 0C 00 10 04 1F 00 04 00 03 00 00 00"},
      // character constants are numbers
      {"{int a; a = 'A' + '''; }",
       "3C 63 6F 64 65 3E 00 03 14 00 08 L0 05 41 05 27 39 2A 10 01 18 00 01 02 1D 00 61 00 04 26 00 "
       "03 00 00 00 01 00"},
  };
  for (const Row &row : rows) {
    // The -1 is a result no row expects, so a code that was never stored cannot pass for success.
    int rc = -1;
    // Hex runs while the comparison is evaluated, so rc is set by the next line. Log is read only
    // when the comparison fails, and then shows this row's report.
    EXPECT_EQ(Hex(row.body, &rc), Expect(row.hex)) << row.body << "\n" << Log();
    EXPECT_EQ(rc, 0) << row.body;
  }
}

// Runs the int part of a block's code: enough to see what an expression computes.
std::map<int, i32> RunInts(SSTR *block, i32 nSys) {
  const u8 *c = (const u8 *)block->sText;
  // Only the code section is walked; the block's other sections lie outside the range from code to
  // end.
  i32 code = CodeBlockFindSection(c, block->sLen, CODE_SECTION_CODE);
  i32 end = CodeBlockSectionEnd(c, block->sLen, code);
  // Variables are keyed by their number less nSys, so the first declared one is 0. Reading one
  // that was never assigned creates it as 0, which is why "b == 0 && c == 0" gives 1.
  std::map<int, i32> vars;
  // A value together with the variable it was pushed from. ref is -1 for constants and computed
  // results, and only an assignment looks at it.
  struct Cell {
    i32 v;
    int ref;
  };
  std::vector<Cell> st;
  // The three bytes at the start of the section come before its first instruction and are skipped.
  // Jumps are not followed: their opcodes end in the failure branch, so only straight-line code
  // can be evaluated.
  for (i32 pc = code + 3; pc < end;) {
    int op = c[pc];
    i32 n = CodeOpOperandSize(c, pc, end);
    const u8 *o = c + pc + 1;
    // pc moves on before the instruction is carried out, while o keeps pointing at its operand.
    pc += 1 + n;
    if (op == OP_PUSHV1) st.push_back({o[0], -1});
    else if (op == OP_PUSHV2) st.push_back({CodeRead16(o), -1});
    else if (op == OP_PUSHV4) st.push_back({(i32)CodeRead32(o), -1});
    else if (op == OP_PUSHL) st.push_back({vars[CodeRead16(o) - nSys], CodeRead16(o) - nSys});
    else if (op == OP_POP) st.pop_back();
    else if (op >= OP_ASSIGN && op <= OP_MUL) {
      // b is copied because pop_back destroys its cell. a stays a reference to the new top, so the
      // result replaces the left operand: two cells go in and one remains.
      Cell b = st.back();
      st.pop_back();
      Cell &a = st.back();
      i32 r = 0;
      switch (op) {
        // The assigned value stays on the stack, which makes chains work: for "a = b = c = 5" the
        // cells are a, b, c, 5, and c, b and a receive 5 in that order before the final pop.
        case OP_ASSIGN: r = b.v; vars[a.ref] = r; break;
        case OP_LOG_AND: r = a.v && b.v; break;
        case OP_LOG_OR: r = a.v || b.v; break;
        case OP_EQ: r = a.v == b.v; break;
        case OP_SUB: r = a.v - b.v; break;
        case OP_ADD: r = a.v + b.v; break;
        case OP_MUL: r = a.v * b.v; break;
        // A zero divisor gives 0 here, so a wrongly grouped expression fails its comparison
        // instead of ending the test program.
        case OP_DIV: r = b.v ? a.v / b.v : 0; break;
        case OP_LT: r = a.v < b.v; break;
        // The mask keeps the count within 0 to 31, since C++ leaves larger shifts of a 32-bit
        // value undefined.
        case OP_SHL: r = a.v << (b.v & 31); break;
        default: ADD_FAILURE() << "opcode " << op; break;
      }
      // A computed result no longer names a variable, so the reference is cleared along with
      // storing the value.
      a = {r, -1};
    } else {
      ADD_FAILURE() << "opcode " << op;
    }
  }
  return vars;
}

// The expected values differ from C on purpose: "10 - 4 - 3" is 10 - (4 - 3) = 9, and "8 / 4 * 2"
// is 8 / (4 * 2) = 1. Parentheses restore the other grouping, so "(10 - 4) - 3" is 3.
TEST_F(CompileTest, OperatorsBindByOpcodeAndGroupToTheRight) {
  struct Row {
    const char *expr;
    i32 a;
  } rows[] = {
      {"2 * 3 + 1", 7},      {"2 + 3 * 4", 14},         {"10 - 4 - 3", 9},
      {"8 / 4 * 2", 1},      {"10 - 2 + 3", 5},         {"1 + 2 < 4", 1},
      {"1 << 2 + 1", 8},     {"b == 0 && c == 0", 1},   {"(10 - 4) - 3", 3},
      {"b = c = 5", 5},
  };
  for (const Row &row : rows) {
    std::string body = std::string("{int a, b, c; a = ") + row.expr + ";}";
    SSTR *block = nullptr;
    // This must be an ASSERT, because RunInts reads through block and a failed compile leaves it
    // null.
    ASSERT_EQ(Compile(S(body), &block, 1, nullptr), 0) << body << Log();
    // Key 0 is a, the first variable declared in the body.
    EXPECT_EQ(RunInts(block, nSys)[0], row.a) << row.expr;
  }
}

// The result code cannot be told from the wording: `for' and `float' are both reported as not
// supported, yet the first gives 2 and the second 1. A change to either the text or the code of an
// error has to be matched in its row.
TEST_F(CompileTest, BrokenBodiesGiveTheirMessageAndResult) {
  struct Row {
    const char *body;
    int rc;
    const char *message;
  } rows[] = {
      {"", 1, "compile error: nothing to compile\n"},
      {"{int x; x;}", 1, "compile error: this is not a valid assignment or function call.\n"},
      {"{int x; x + 1;}", 1, "compile error: this is not a valid assignment or function call.\n"},
      {"{int a, b; a = 1 + b++;}", 1,
       "compile error: modifiable lvalue (ie a variable) is needed to use ++ or --\n"},
      {"{If (1) BLOCK_CMD = 1;}", 1, "compile error: undefined label `If'  is invalid here.\n"},
      {"{for (;;) ;}", 2, "compile error: reserved word `for' not supported\n"},
      {"{int abcdefghijklmnopqrstuvwxyz012345;}", 1,
       "compile error: variable name `abcdefghijklmnopqrstuvwxyz012345' exceeds length limit of 32 "
       "chars.\n"},
      {"{TRUE = 1;}", 1, "compile error: invalid lvalue in expression <lvalue>=<rvalue>\n"},
      {"{int a = 1;}", 1, "compile error: operator is invalid here.\n"},
      {"{str s, t, u, v; if (s == t && u == v) ;}", 1,
       "compile error: can only use this operator on `int' types.\n"},
      {"{else ;}", 1, "compile error: reserved word `else' is invalid here.\n"},
      {"{int a; int a;}", 1, "compile error: variable `a' is already defined!\n"},
      {"{float f;}", 1,
       "compile error: reserved word `float' not supported.\n"
       "Only `str', `int', `thing', `local', `global', and `private' are valid\nvariable types.\n"},
      {"{global int g;}", 2, "compile error: global variables unsupported.\n"},
      {"{private int p;}", 2, "compile error: private variables unsupported.\n"},
      {"{local if x;}", 2, "compile error: unrecognized variable type `if'."},
      {"{local x;}", 1, "compile error: undefined label `x'  is invalid here.\n"},
      {"{if () ;}", 1, "compile error: empty `if' (nothing to evaluate)\n"},
      {"{while () ;}", 1, "compile error: empty `while' (nothing to evaluate)\n"},
      {"{str s; if (s) ;}", 1, "compile error: `if' must have integer expression!\n"},
      {"{str s; while (s) ;}", 1, "compile error: `if' must have integer expression!\n"},
      {"{int a; str s; a = s;}", 1, "compile error: assignment involves incompatible data types.\n"},
      {"{int a; str s; a = a + s;}", 1, "compile error: incompatible data types.\n"},
      {"{str s; s += \"x\";}", 1, "compile error: can only use this operator on `int' types.\n"},
      {"{int a; a = ;}", 1, "compile error: invalid rvalue in expression <lvalue>=<rvalue>\n"},
      {"{str s; int a; a = s == 1;}", 1,
       "compile error: equality involves incompatible data types.\n"},
      {"{int a; a = +1;}", 1, "compile error: unexpected operator.\n"},
      {"{Version(1);}", 1, "compile error: this function expects no parameters!\n"},
      {"{Random(1);}", 1,
       "compile error: Mort, while I agree that, in time, our band will be\n           most "
       "triumphant, there's too few parameters passed to this function.\n"},
      {"{Random(1, 2, 3);}", 1,
       "compile error: But Gus, there's too many parameters passed to this function!\n"},
      {"{StrLen(1);}", 1, "compile error: data type of parameter to function is incorrect.\n"},
      {"{(Random(1, 2));}", 1, "compile error: this is not a valid assignment or function call.\n"},
      {"{int a; a = \"x;}", 1,
       "parse error (EOF): Unexpected EOF! You are missing a final \" to your quote!\n"},
      {"{/* x", 1, "parse error (EOF): '/*' comment missing matching '*/' before EOF\n"},
      {"{int a; a = 1 $ 2;}", 1, "parse error (SYNTAX): I don't recognize this character: $\n"},
      {"{stop 1;}", 1, "compile error: use of constant `1' is invalid here.\n"},
      {"{5;}", 1, "compile error: use of constant `5' is invalid here.\n"},
      {"{} x", 1, "compile error: undefined label `x'  is invalid here.\n"},
      {"{", 1, "compile error: EOF is invalid here.\n"},
      {"{int a; a = 1, 2;}", 1, "compile error: comma (,) is invalid here.\n"},
      {"{int a; a[1] = 2;}", 1, "compile error: bracket `[' is invalid here.\n"},
      {"{int a; a = ();}", 1, "compile error: parenthesis `)' is invalid here.\n"},
      {"{Random(1,);}", 1, "compile error: parenthesis `)' is invalid here.\n"},
      {"{int a; a = Random;}", 1, "compile error: semicolon (;) is invalid here.\n"},
      {"{int a; a = \"s\";}", 1, "compile error: assignment involves incompatible data types.\n"},
  };
  for (const Row &row : rows) {
    // Removing the log first ensures that the message found below was written by this row and not
    // left by an earlier one.
    game.Remove("q7snoop.log");
    int rc = -1;
    EXPECT_EQ(Hex(row.body, &rc), "") << row.body;
    EXPECT_EQ(rc, row.rc) << row.body;
    // A search is used because the report also holds the line number and the source around the
    // error.
    EXPECT_NE(Log().find(row.message), std::string::npos) << row.body << "\n" << Log();
  }
}

// Several bodies are the accepted neighbours of refused ones above. A name of 31 characters
// compiles where 32 fail, "b++ + 1" and "1 + ++b" compile where "1 + b++" fails, and the string
// comparisons need parentheses because otherwise && is applied to the strings themselves.
TEST_F(CompileTest, EdgeCasesThatCompile) {
  const char *bodies[] = {
      "{int a, b; a = b++;}",
      "{int a, b; a = b++ + 1;}",
      "{int a, b; a = 1 + ++b;}",
      "{int x; x++; ++x; -x;}",
      "{BLOCK_CMD = 1;}",
      "{str s, t, u, v; if ((s == t) && (u == v)) ;}",
      "{int x, y; if (x == 1 && y == 2) ;}",
      "{int a; a = strlen(\"abc\");}",
      "{int abcdefghijklmnopqrstuvwxyz01234;}",
      "{exit e, f; e = f; if (e == f) ;}",
      "{StrFormatStr(\"x\"); StrFormatStr(\"%i %s\", 1, \"a\");}",
      "{int a; if (a) if (a) a = 1; else a = 2;}",
      "{ // line comment\n int a; /* block */ a = 1; }",
      "{int a;;;{}{int b;} b = a;}",
      "{str s; s = NULL;}",
  };
  for (const char *body : bodies) {
    int rc = -1;
    EXPECT_NE(Hex(body, &rc), "") << body << "\n" << Log();
    EXPECT_EQ(rc, 0) << body;
  }
}

TEST_F(CompileTest, ErrorReportNamesTheLineAndShowsTheSource) {
  int rc = -1;
  Hex("{\n  int a;\n  a = 1;\n  a = ;\n  stop;\n}", &rc);
  EXPECT_EQ(rc, 1);
  // The whole log is compared, so nothing may precede or follow the report. It shows the source
  // line before the error, the failing line up to the marker, and the line after it.
  EXPECT_EQ(Log(),
            "Error at line 4:\n"
            "  a = 1;\n  a = ; <<*ERROR*\n"
            "\n  stop;\n"
            "compile error: invalid rvalue in expression <lvalue>=<rvalue>\n");
  // Nothing is written without enable.
  game.Remove("q7snoop.log");
  // A block that is not null goes in, so the null found afterwards proves that a failed compile
  // clears the caller's pointer.
  SSTR *block = S("x");
  EXPECT_EQ(Compile(S("{5;}"), &block, 0, nullptr), 1);
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(game.Exists("q7snoop.log"));
}

// The handles of the string constants of block, in code order.
std::vector<u32> Constants(SSTR *block) {
  const u8 *c = (const u8 *)block->sText;
  i32 code = CodeBlockFindSection(c, block->sLen, CODE_SECTION_CODE);
  i32 end = CodeBlockSectionEnd(c, block->sLen, code);
  std::vector<u32> out;
  // Stepping by whole instructions keeps an operand byte that happens to equal OP_PUSHPT from
  // being taken for an opcode. Repeated handles are kept, one for each use.
  for (i32 pc = code + 3; pc < end; pc += 1 + CodeOpOperandSize(c, pc, end))
    if (c[pc] == OP_PUSHPT) out.push_back(CodeRead32(c + pc + 1));
  return out;
}

TEST_F(CompileTest, StringConstantsAreInternedAndOwnedByTheBlock) {
  const char *body = "{str s; s = \"a~b\\r\"; s = \"a~b\\r\";}";
  SSTR *block = nullptr;
  ASSERT_EQ(Compile(S(body), &block, 1, nullptr), 0);
  std::vector<u32> h = Constants(block);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], h[1]);
  SSTR *s = CodeStrGet(h[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->sText, "ab\n");  // tilde dropped, CR made LF
  EXPECT_EQ(s->sNum, 2);           // one reference per operand

  // An equal block is shared and takes no further references.
  SSTR *again = nullptr;
  ASSERT_EQ(Compile(S(body), &again, 1, nullptr), 0);
  EXPECT_EQ(again, block);
  // Each successful compile that returned the block counts as one reference to it, whereas the
  // constant's count depends on its uses inside the block and stays at 2.
  EXPECT_EQ(block->sNum, 2);
  EXPECT_EQ(s->sNum, 2);

  // A failed compile gives back what it took.
  i32 handles = CodeStrCount();
  // The error comes after the constant, so the compiler has already met "zz" when it fails; with
  // the error in front, the unchanged count would prove nothing.
  EXPECT_EQ(Compile(S("{str s; s = \"zz\"; s + 1;}"), &again, 1, nullptr), 1);
  EXPECT_EQ(CodeStrCount(), handles);
}

TEST_F(CompileTest, CommentsAreTextInstructionsOnlyWhenKept) {
  // Without the flag a comment leaves no trace in the block: the bytes are those of an empty body,
  // and only the warning tells of it.
  EXPECT_EQ(Hex("{// hi\n}"), Expect("3C 63 6F 64 65 3E 00 03 0A 00 04 13 00 00 00 00 00 00 00"));
  EXPECT_NE(Log().find("compile warning: comments are turf'd.\n"), std::string::npos);
  codeFlags |= CODE_FLAG_SAVE_COMMENT;
  EXPECT_EQ(Hex("{// hi\n}"),
            Expect("3C 63 6F 64 65 3E 00 03 0F 00 0F 20 68 69 00 04 18 00 00 00 00 00 00 00"));
  // codeFlags outlives this test object, so it is put back here. The checks above are EXPECTs,
  // which carry on after a failure and still reach this line.
  codeFlags = 0;
}

TEST_F(CompileTest, TooLongCodeIsRefusedInsteadOfWrapping) {
  std::string body = "{int a;";
  // 4100 statements of 8 bytes make 32800 bytes of code, just past 32767, the largest signed
  // 16-bit number. The value 1000 does not fit the one-byte push, and a smaller constant would
  // shorten each statement and could bring the total back under the limit.
  for (int i = 0; i < 4100; i++) body += "a = 1000;";  // 8 bytes each
  body += "}";
  int rc = -1;
  EXPECT_TRUE(Hex(body, &rc).empty());
  EXPECT_EQ(rc, 2);
  EXPECT_NE(Log().find("compile error: program too long"), std::string::npos);
}

TEST_F(CompileTest, VariableTableFullIsResultTwo) {
  std::string body = "{";
  // The names must differ, since a repeated one would stop with result 1 as already defined before
  // the table is full.
  for (int i = 0; i < COMPILE_VAR_MAX; i++) body += "int v" + std::to_string(i) + ";";
  body += "}";
  int rc = -1;
  Hex(body, &rc);
  EXPECT_EQ(rc, 2);
  EXPECT_NE(Log().find("compile error: variable table full. You've got too many variables!\n"),
            std::string::npos);
}

// Each row ties a name to a fixed index, so inserting or removing an entry in the middle of the
// table shifts those behind it and fails here.
TEST(FunctionTable, HasEveryBuiltInAtItsIndex) {
  struct Row {
    i32 index;
    const char *name;
    int ret;
    const char *params;  // one letter per parameter: i, s, r, e (etc)
  } rows[] = {
      {0, "Version", CODE_TYPE_INT, ""},       {8, "Random", CODE_TYPE_INT, "ii"},
      {19, "StrFormatStr", CODE_TYPE_STR, "se"}, {25, "StrIn", CODE_TYPE_INT, "se"},
      {57, "TimeAddTime", CODE_TYPE_INT, "iiiiiii"}, {59, "LogStr", CODE_TYPE_NONE, "ise"},
      {70, "ResParseEvent", CODE_TYPE_NONE, "re"}, {103, "GuiListboxLoadDir", CODE_TYPE_NONE, "rs"},
      {112, "ResPropAlias", CODE_TYPE_INT, "rss"}, {119, "Release", CODE_TYPE_NONE, "s"},
      {123, "DrawTextRectStr", CODE_TYPE_NONE, "riiiise"},
      {157, "GuiTileMapGetCol", CODE_TYPE_INT, "rii"},
  };
  for (const Row &row : rows) {
    const FunctionEntry &e = FunctionTable[row.index];
    EXPECT_STREQ(e.name, row.name);
    EXPECT_EQ(e.returnType, row.ret) << row.name;
    std::string p;
    // A zero ends the parameter list. A type without a letter becomes '?', which no expected
    // string contains, so it fails the comparison.
    for (int i = 0; e.paramTypes[i]; i++)
      p += e.paramTypes[i] == CODE_TYPE_INT ? 'i' : e.paramTypes[i] == CODE_TYPE_STR ? 's'
         : e.paramTypes[i] == CODE_TYPE_RESID ? 'r' : e.paramTypes[i] == CODE_TYPE_ETC ? 'e' : '?';
    EXPECT_EQ(p, row.params) << row.name;
  }
  // The table has one more entry than FUNCTION_COUNT, with a null name to mark its end.
  EXPECT_EQ(FunctionTable[FUNCTION_COUNT].name, nullptr);
  for (i32 i = 0; i < FUNCTION_COUNT; i++) {
    ASSERT_NE(FunctionTable[i].name, nullptr) << i;
    ASSERT_NE(FunctionTable[i].handler, nullptr) << i;
    // Finding each name at its own index also proves the names unique, because of two equal ones
    // only one index could be returned.
    EXPECT_EQ(FunctionFind(FunctionTable[i].name), i);
    for (int p = 0; p < FunctionParamCount(i); p++) {
      if (FunctionTable[i].paramTypes[p] == CODE_TYPE_ETC) {
        // The open-ended parameter type may stand only in last place, as it takes whatever
        // arguments are left.
        EXPECT_EQ(p, FunctionParamCount(i) - 1);
      }
    }
  }
  // These pairs are separate names for one handler, so their table entries have to change
  // together.
  EXPECT_EQ(FunctionTable[92].handler, FunctionTable[103].handler);
  EXPECT_EQ(FunctionTable[93].handler, FunctionTable[104].handler);
  EXPECT_EQ(FunctionTable[94].handler, FunctionTable[105].handler);
  // Function names are found without regard to case, unlike reserved words: the body with `If'
  // above is refused as an undefined label.
  EXPECT_EQ(FunctionFind("strlen"), 24);
  EXPECT_EQ(FunctionFind("NoSuchFunction"), -1);
}

}  // namespace
