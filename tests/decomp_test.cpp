#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/codeblock.h"
#include "script/compile.h"
#include "script/decomp.h"
#include "script/disasm.h"
#include "script/sysvar.h"
#include "script_fixture.h"
#include "scriptlib/function.h"

namespace {

class DecompTest : public CompilerTest {
 public:
  void SetUp() override {
    CompilerTest::SetUp();
    DecompInit();
    ASSERT_TRUE(FunctionTable[0].name);
  }
  void TearDown() override {
    DecompUnInit();
    CompilerTest::TearDown();
  }
  SSTR *Block(const std::string &body) {
    SSTR *block = nullptr;
    EXPECT_EQ(Compile(S(body), &block, 1, nullptr), 0) << body;
    return block;
  }
  std::string Source(SSTR *block) {
    SSTR *out = nullptr;
    EXPECT_EQ(Decompile(block, &out, 1, nullptr), 0);
    return out ? std::string(out->sText, out->sLen) : "";
  }
  // Compile, decompile, compile again: the bytes must not change.
  void RoundTrip(const std::string &body) {
    SSTR *a = Block(body);
    ASSERT_TRUE(a) << body;
    std::string text = Source(a);
    SSTR *b = nullptr;
    ASSERT_EQ(Compile(S(text), &b, 1, nullptr), 0) << body << "\n=> " << text;
    EXPECT_EQ(std::string(a->sText, a->sLen), std::string(b->sText, b->sLen)) << body << "\n=> " << text;
  }
};

TEST_F(DecompTest, ExampleLayoutAndEdgeTexts) {
  EXPECT_EQ(Source(Block("{int a, b; a = 1; if (a == 1) b = 2; else b = 3; while (b) b--;}")),
            "{\n  int a, b;\n  a=1;\n  if(a==1) {\n    b=2;\n  }\n  else {\n    b=3;\n  }\n"
            "  while(b) {\n    b-- ;\n  }\n}");
  EXPECT_EQ(Source(Block("{}")), "{\n}");
  EXPECT_EQ(Source(Block("{int a, b, c; str s;}")), "{\n  int a, b, c;\n  str s;\n}");
  EXPECT_EQ(Source(Block("{int a, b; a = b - (a - b); a = (a - b) - a; a = a * (b + 1);}")),
            "{\n  int a, b;\n  a=b-a-b;\n  a=(a-b)-a;\n  a=a*(b+1);\n}");
  EXPECT_EQ(Source(Block("{int a, b; a ^= b; a = a \\ b; a = - -a; a = a + ++b;}")),
            "{\n  int a, b;\n  a^=b;\n  a=a\\b;\n  a= - -a;\n  a=a+ ++b;\n}");
  EXPECT_EQ(Source(Block("{int a; a = Random(1, 2); Random(a, a);}")),
            "{\n  int a;\n  a=Random(1,2);\n  Random(a,a);\n}");
}

TEST_F(DecompTest, BodiesRoundTripToTheSameBytes) {
  const char *bodies[] = {
      "{}",
      "{int a, b; a = 1; if (a == 1) b = 2; else b = 3; while (b) b--;}",
      "{int a, b; a = b = 3; a = (a == b) + (a != b); a = a || b && !a;}",
      "{int a, b; a <<= 2; a >>= b; a |= 1; a &= 3; a -= 1; a += 2; a %= 3; a /= 4; a *= 5;}",
      "{int a, b; a = a | b & a \\ b; a = a >= b; a = a < b; a = a >> 1 << 2; a = `a % 3 / 2;}",
      "{int a; if (a) { if (a > 1) a = 2; else { while (a) a--; } } else a++; --a;}",
      "{str s; s = \"q\\\"uote\\n?\\t\\\\ x\";}",
      "{int a; a = 127; a = 128; a = 32768; a = Random(a, Random(1, 2)); stop;}",
      "{resid r; thing t; r = SELF; t = CODE_THING; if (r == RES_INVALID) stop;}",
  };
  for (const char *body : bodies) RoundTrip(body);
}

// An empty else still compiles to its jump, so it must be written back.
TEST_F(DecompTest, AnEmptyElseReadsBackAsTheSameCode) {
  for (const char *body : {"{int a, b; a = 1; if (a = 7) b = 1; else;}", "{int a; if (a) {} else {}}",
                           "{int a, b; if (a) b = 1; else if (b) ; else ; a = 2;}",
                           "{int a; while (a) if (a) a--; else;}"})
    RoundTrip(body);
  EXPECT_EQ(Source(Block("{int a; if (a) a = 1; else;}")), "{\n  int a;\n  if(a) {\n    a=1;\n  }\n  else {\n  }\n}");
}

TEST_F(DecompTest, CorpusBodiesThatCompileRoundTrip) {
  std::string dir = std::string(BRUME_SOURCE_DIR) + "/fuzz/corpus/compile_fuzz";
  DIR *d = opendir(dir.c_str());
  ASSERT_TRUE(d);
  int compiled = 0;
  for (dirent *e; (e = readdir(d));) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string data = ss.str();
    if (data.empty()) continue;
    SSTR *block = nullptr;
    if (Compile(S(data.substr(1)), &block, 0, nullptr)) continue;  // first byte is the fuzzer's switch
    compiled++;
    RoundTrip(data.substr(1));
  }
  closedir(d);
  EXPECT_GT(compiled, 0);
}

TEST_F(DecompTest, RefusesWhatIsNotCode) {
  SSTR *out = S("kept");
  SSTR *before = out;
  EXPECT_EQ(Decompile(S("{ int a; }"), &out, 1, nullptr), 2);
  EXPECT_EQ(out, before);
  EXPECT_EQ(Disassemble(S("{ int a; }"), 1, nullptr), 2);
  // Cut and damaged code sections are refused, never read past.
  SSTR *block = Block("{int a; a = Random(1, 2);}");
  std::string bytes(block->sText, block->sLen);
  for (size_t cut = 8; cut < bytes.size(); cut++) {
    std::string part = bytes.substr(0, cut);
    SSTR *s = S(part);
    SSTR *o = nullptr;
    Decompile(s, &o, 0, nullptr);
    Disassemble(s, 0, nullptr);
  }
  std::string bad = bytes;
  bad[10] = (char)0x3D;  // an opcode with no source form
  SSTR *o = nullptr;
  EXPECT_EQ(Decompile(S(bad), &o, 1, nullptr), 2);
  EXPECT_NE(game.Read("q7snoop.log").find("decompile error: unrecognized op-code: 3D"), std::string::npos);
}

TEST_F(DecompTest, ABlockThatLostItsCodeSectionIsAStackUnderflow) {
  SSTR *block = Block("{int a; a = 1;}");
  std::string bad(block->sText, block->sLen);
  ASSERT_EQ(bad[CODE_FIRST_SECTION], (char)CODE_SECTION_CODE);
  bad[CODE_FIRST_SECTION] = (char)0x7F;  // the chain goes on, but no section is code any more
  SSTR *before = S("kept");
  SSTR *out = before;
  EXPECT_EQ(Decompile(S(bad), &out, 1, nullptr), 1);
  EXPECT_EQ(out, before);
  EXPECT_NE(game.Read("q7snoop.log").find("decompile error: Stack underflow\n"), std::string::npos);
  // The caller's enable flag decides whether the message is printed at all.
  game.Write("q7snoop.log", "");
  EXPECT_EQ(Decompile(S(bad), &out, 0, nullptr), 1);
  EXPECT_EQ(game.Read("q7snoop.log").find("Stack underflow"), std::string::npos);
}

TEST_F(DecompTest, DisassemblyLines) {
  SSTR *block = Block("{int a; a = Random(1, 2); if (a) a--;}");
  ASSERT_EQ(Disassemble(block, 1, nullptr), 0);
  std::string log = game.Read("q7snoop.log");
  i32 l0 = CodeSysVarCount();
  char pushl[64];
  snprintf(pushl, sizeof pushl, "000A:  08 %02X %02X       pushl  a", l0 & 0xFF, l0 >> 8);
  const char *lines[] = {"Disassemble: start=000A, end=", pushl,
                         "000D:  05 01          pushv1 1",
                         "0013:  03 08 00       execr  Random(int,int)",
                         "0016:  2A", "0017:  10             pop", "ifz    ",
                         "A--"};
  for (const char *line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // A block without code lists nothing.
  EXPECT_EQ(Disassemble(S(std::string("<code>\0\0", 8)), 1, nullptr), 0);
}

TEST_F(DecompTest, FreeStringsDropsEveryConstant) {
  SSTR *block = Block("{str s; s = \"same\"; s = \"same\";}");
  i32 before = CodeStrCount();
  EXPECT_GT(before, 0);
  CodeFreeStrings(S("abcdefgh"));
  EXPECT_EQ(CodeStrCount(), before);
  CodeFreeStrings(block);
  EXPECT_EQ(CodeStrCount(), before - 1);
}

}  // namespace
