#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "script/code.h"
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
    // The bodies call script functions by name, so the table must be filled before any of them
    // compiles.
    ASSERT_TRUE(FunctionTable[0].name);
  }
  void TearDown() override {
    DecompUnInit();
    CompilerTest::TearDown();
  }
  // Returns null when the body does not compile; the failure is recorded here, but the calling
  // test goes on.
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
    // An ASSERT leaves only this helper, so a loop over bodies goes on with the next one after a
    // failure.
    SSTR *a = Block(body);
    ASSERT_TRUE(a) << body;
    std::string text = Source(a);
    SSTR *b = nullptr;
    ASSERT_EQ(Compile(S(text), &b, 1, nullptr), 0) << body << "\n=> " << text;
    // Built with explicit lengths, because compiled code contains zero bytes that would end a
    // plain C string early.
    EXPECT_EQ(std::string(a->sText, a->sLen), std::string(b->sText, b->sLen)) << body << "\n=> " << text;
  }
  // The same without the compiler's report, for bodies a generator made; false at the
  // first difference, with what it was in *why.
  bool ReadsBack(const std::string &body, std::string *why) {
    SSTR *a = nullptr, *out = nullptr, *b = nullptr;
    // The comma operator fills *why first and then returns false.
    if (Compile(S(body), &a, 0, nullptr)) return *why = "does not compile:\n" + body, false;
    if (Decompile(a, &out, 0, nullptr)) return *why = "does not decompile:\n" + body, false;
    std::string text(out->sText, out->sLen);
    if (Compile(S(text), &b, 0, nullptr)) return *why = body + "\n=> does not compile:\n" + text, false;
    // This compares pointers, not bytes, and so relies on equal strings sharing one SSTR.
    if (a != b) return *why = body + "\n=> other code:\n" + text, false;
    return true;
  }
};

// Comments are kept as text instructions while a test runs.
class DecompCommentTest : public DecompTest {
 public:
  void SetUp() override {
    DecompTest::SetUp();
    codeFlags |= CODE_FLAG_SAVE_COMMENT;
  }
  void TearDown() override {
    // The flag outlives the fixture; left set, it would change the code that later tests compile.
    codeFlags &= ~(u32)CODE_FLAG_SAVE_COMMENT;
    DecompTest::TearDown();
  }
};

TEST_F(DecompTest, ExampleLayoutAndEdgeTexts) {
  EXPECT_EQ(Source(Block("{int a, b; a = 1; if (a == 1) b = 2; else b = 3; while (b) b--;}")),
            "{\n  int a, b;\n  a=1;\n  if(a==1) {\n    b=2;\n  }\n  else {\n    b=3;\n  }\n"
            "  while(b) {\n    b-- ;\n  }\n}");
  EXPECT_EQ(Source(Block("{}")), "{\n}");
  EXPECT_EQ(Source(Block("{int a, b, c; str s;}")), "{\n  int a, b, c;\n  str s;\n}");
  // Operators of one level group to the right in this language. So b-(a-b) can be written b-a-b
  // without changing its meaning, while (a-b)-a has to keep its parentheses.
  EXPECT_EQ(Source(Block("{int a, b; a = b - (a - b); a = (a - b) - a; a = a * (b + 1);}")),
            "{\n  int a, b;\n  a=b-a-b;\n  a=(a-b)-a;\n  a=a*(b+1);\n}");
  // The blanks in "- -a" and "+ ++b" matter: without them the first would read back as a decrement
  // and the second would split into other tokens.
  EXPECT_EQ(Source(Block("{int a, b; a ^= b; a = a \\ b; a = - -a; a = a + ++b;}")),
            "{\n  int a, b;\n  a^=b;\n  a=a\\b;\n  a= - -a;\n  a=a+ ++b;\n}");
  EXPECT_EQ(Source(Block("{int a; a = Random(1, 2); Random(a, a);}")),
            "{\n  int a;\n  a=Random(1,2);\n  Random(a,a);\n}");
}

TEST_F(DecompTest, BodiesRoundTripToTheSameBytes) {
  // The literals 127, 128 and 32768 lie on both sides of the signed one-byte and two-byte limits,
  // and the nested Random calls put a call inside an argument list.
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

TEST_F(DecompTest, NegativeValuesAndPostfixOperandsReadBack) {
  // 2147483648 and 4294967295 are past the largest int, 2147483647, so whatever text is written
  // for them must compile to the same stored value. A postfix step after a binary operator needs
  // its parentheses, as in b+(c++); at the start of an expression, as in a += b--, it does not.
  const char *bodies[] = {
      "{int a; a = -2147483648;}",
      "{int a, b; a = b - 2147483648;}",
      "{int a, b; a = b + 4294967295;}",
      "{int a, b; a = b - 4294967295 - -1;}",
      "{int a; a = 99999999999;}",
      "{int a, b, c; a = b + (c++);}",
      "{int a, b; if (a < (b--)) a = 1;}",
      "{int a, b, c; a = c - (b++) + c;}",
      "{int a, b, c; a = c * ((b++) + c);}",
      "{int a, b; a = (b++) + 1; a = (b--) == 1; Random(b++, (a--) * 2);}",
      "{int a, b; a = b = 3; a = (b++); a += b--;}",
  };
  for (const char *body : bodies) RoundTrip(body);
  EXPECT_EQ(Source(Block("{int a, b; a = b - 2147483648; a = b + (a++);}")),
            "{\n  int a, b;\n  a=b-2147483648;\n  a=b+(a++ );\n}");
}

TEST_F(DecompCommentTest, CommentsReadBackInTheirPlaces) {
  const char *bodies[] = {
      // the end of a block comment in a line comment; braces and semicolons in comments
      "{int a; a = 1; // see */ here\n a = 2;}",
      "{int a; /* { ; } */ a = 1; if (a) { a = 2; /* } */ } a = 3;}",
      "{str s; s = \"/* not a comment */\"; /* \"not a string */ s = \"//\";}",
      // after a statement, a declaration, a brace, stop
      "{int a; a = 1; /* trailing */}",
      "{int a; /* first */ int b; a = b; stop; /* after stop */}",
      "{/* only */}",
      // inside expressions: after an operand, after a finished operation, before a unary's end
      "{int a, b, c; a = b /* x */ + c; a = (b + c) /* x */ * c; a = (b * c) /* x */ - c;}",
      "{int a, b; a = -(b /* x */); a = !(-b /* x */); a = `(b) /* x */; a = (a = b) /* x */ + 1;}",
      "{int a, b; (a = b) /* x */; a = b++ /* x */ + 1; Random(a /* x */, (b + 1) /* y */);}",
      "{int a; a /* x */ ++; ++ /* x */ a; a = Random(/* x */ 1, 2 /* y */) /* z */;}",
      // where an if without else ends, or does not yet
      "{int a; if (a) a = 1; ; /* after the if */ a = 2;}",
      "{int a; if (a) a = 1; /* inside the if */ a = 2;}",
      "{int a; if (a) { if (a) a = 1; } /* in the outer */ else a = 2;}",
      "{int a; if (a) a = 1; else a = 2; /* after the else */}",
      "{int a; if (a) /* x */ a = 1; /* y */ else /* z */ a = 2;}",
      "{int a; if (a) a = 1; ; /* ends it */}",
      // a loop starts at its condition: comments before it stay outside
      "{int a; while (/* x */ a) a--; while /* y */ (a) a--; /* z */ while (a) { a--; /* w */ }}",
      "{int a; if (a) a = 1; while (/* x */ a) a--;}",
      "{int a; while (a) if (a) a--; /* x */}",
      "{int a; /* one */ /* two */ // three\n a = 1; /** / */ a = 2; /* \n lines \n */}",
  };
  for (const char *body : bodies) RoundTrip(body);
  // Comments keep their lines and the layout's depth.
  EXPECT_EQ(Source(Block("{int a; /* { ; } */ a = 1; // see */ here\n}")),
            "{\n  int a;\n  /* { ; } */\n  a=1;\n  // see */ here\n}");
  // The if is not over at the comment, since an else could still follow, so the comment is printed
  // inside the braces. A lone semicolon before the comment, as in some bodies above, ends the if
  // first.
  EXPECT_EQ(Source(Block("{int a; if (a) a = 1; /* here */ a = 2;}")),
            "{\n  int a;\n  if(a) {\n    a=1;\n    /* here */\n  }\n  a=2;\n}");
}

// Random label bodies over the whole grammar, type-correct so that each compiles:
// every statement, operator, literal range, postfix form and place for a comment.
class LabelMaker {
 public:
  // The seed alone decides the body within one build, so the label number in a failure message is
  // enough to make the same body again.
  explicit LabelMaker(u32 seed) : rng(seed) {}

  std::string Body() {
    std::string s = "{";
    // One of each type to start with; more come with the statements.
    for (int type : {CODE_TYPE_INT, CODE_TYPE_INT, CODE_TYPE_STR, CODE_TYPE_RESID, CODE_TYPE_THING, CODE_TYPE_EXIT})
      s += Declare(type, 1 + Pick(2));
    for (int n = 1 + Pick(6); n > 0; n--) s += Statement(0);
    return s + Gap() + "}";
  }

 private:
  std::mt19937 rng;
  // Indexed by type code, so CODE_TYPE_EXIT must stay the highest code of a type that can be
  // declared.
  std::vector<std::string> vars[CODE_TYPE_EXIT + 1];
  // Counts up over the whole body, so no name is declared twice, not even in different blocks.
  // Names are not dropped at a closing brace either: later statements may use a variable declared
  // in an inner block.
  int names = 0;

  // Gives 0 to n - 1. n must be above zero, since it is the divisor.
  int Pick(int n) { return (int)(rng() % (u32)n); }
  bool Chance(int percent) { return Pick(100) < percent; }
  template <typename T, size_t N>
  T One(const T (&list)[N]) { return list[Pick((int)N)]; }
  // The parts in order: the elements of a braced list are made left to right.
  static std::string Join(std::initializer_list<std::string> parts) {
    // Joining with + would leave the order of the calls to Pick open to the compiler, and one seed
    // could then give different bodies.
    std::string s;
    for (const std::string &p : parts) s += p;
    return s;
  }

  // Between two tokens: a blank, or a comment in any of its forms.
  std::string Gap() {
    // The texts hold braces, quotes, semicolons and half comment marks that a careless scanner
    // would take for code. The line comments carry their own line break, without which they would
    // swallow the tokens after them.
    static const char *const comments[] = {
        "/**/", "/* plain */", "/* { ; } */", "/* \"q\" */", "/* two\nlines */", "/***/", "/*/ */",
        "/* // */", "/*}*/", "/*{*/", "/* ' */", "/* ~ */", "// line\n", "// see */ here\n", "//{;}\n",
        "//\n", "// \"\n"};
    return Chance(12) ? std::string(" ") + One(comments) + " " : " ";
  }

  std::string Declare(int type, int count) {
    // Indexed by type code, so the order must follow the CODE_TYPE_ values; code 0 has no word.
    static const char *const words[] = {"", "int", "str", "thing", "resid", "exit"};
    std::string s = Gap();
    if (Chance(20)) s += "local" + Gap();
    s += words[type];
    std::vector<std::string> made;
    for (int i = 0; i < count; i++) {
      std::string name = "v" + std::to_string(names++);
      if (i) s += Join({Gap(), ","});
      s += Join({Gap(), name});
      made.push_back(name);
    }
    vars[type].insert(vars[type].end(), made.begin(), made.end());
    return Join({s, Gap(), ";"});
  }

  // The list must not be empty. Body declares at least one variable of each usable type before the
  // first statement, which is what makes this hold.
  std::string Local(int type) { return vars[type][Pick((int)vars[type].size())]; }

  // Something to read: mostly a declared variable, at times a system name of the type. Left sides
  // come from Lvalue or Local instead, and of these system names only BLOCK_CMD is used there.
  std::string Var(int type) {
    static const char *const sysInts[] = {"TRUE", "FALSE", "YES", "NO", "CODE_THING_TYPE", "BLOCK_CMD", "TIME"};
    if (type == CODE_TYPE_INT && Chance(15)) return One(sysInts);
    if (type == CODE_TYPE_RESID && Chance(20)) return Chance(50) ? "SELF" : "RES_INVALID";
    if (type == CODE_TYPE_THING && Chance(20)) return "CODE_THING";
    if (type == CODE_TYPE_STR && Chance(10)) return "NULL";
    return Local(type);
  }

  // An assignable int.
  std::string Lvalue() { return Chance(10) ? "BLOCK_CMD" : Local(CODE_TYPE_INT); }

  std::string Number() {
    static const char *const edges[] = {"2147483647", "2147483648", "4294967295", "4294967296", "99999999999",
                                        "0",          "127",        "128",        "32767",      "32768"};
    static const char *const chars[] = {"'A'", "'''", "'\"'", "'{'", "'/'", "';'", "'0'"};
    // The random cases cover neighbouring ranges: 0 to 127, 128 to 32767, 32768 to 2147483647,
    // then 2147483648 to 4294967295. For example 128 + 32639 = 32767, the last value of case 1.
    // The edges add the borders themselves and numbers beyond 32 bits.
    switch (Pick(7)) {
      case 0: return std::to_string(Pick(128));
      case 1: return std::to_string(128 + Pick(32640));
      case 2: return std::to_string(32768u + (u32)(rng() % 2147450880u));
      case 3: return std::to_string(2147483648u + (u32)(rng() % 2147483648u));
      case 4: return One(edges);
      case 5: return One(chars);
      default: return std::to_string(Pick(10));
    }
  }

  std::string String() {
    // Pieces of source text: the doubled backslashes leave an escape for the script compiler to
    // read. Comment marks and braces are plain characters inside a string and must stay so.
    static const char *const parts[] = {"a",  "b c", "\\\"", "\\\\", "\\n", "\\t", "\\a\\b\\f\\r\\v", "\\?", "\\'",
                                        "?",  "'",   "/* */", "//",  "{;}", "~",   "\\q",            "%d"};
    std::string s = "\"";
    for (int n = Pick(4); n > 0; n--) s += One(parts);
    return s + "\"";
  }

  std::string Call(int returns, int depth) {
    // Collects the functions whose return type, held in the low five bits, matches. The list must
    // not stay empty, so callers ask only for none, int, str or resid.
    std::vector<int> fit;
    for (int i = 0; i < FUNCTION_COUNT; i++)
      if ((FunctionTable[i].returnType & 31) == returns) fit.push_back(i);
    const FunctionEntry &f = FunctionTable[fit[Pick((int)fit.size())]];
    std::string name = f.name;
    if (Chance(10))  // names compare without case
      for (char &c : name) c = (char)(Chance(50) ? tolower(c) : toupper(c));
    std::string s = Join({name, Gap(), "("});
    int n = 0;
    // The parameter list ends at a zero entry or when the array is full.
    for (int k = 0; k < FUNCTION_PARAM_TYPES && f.paramTypes[k]; k++) {
      if (f.paramTypes[k] == CODE_TYPE_ETC) {
        // An open-ended parameter takes zero to three further arguments of mixed types. n counts
        // the arguments written so far, so the comma is right even when this is the first
        // parameter.
        static const int kinds[] = {CODE_TYPE_INT, CODE_TYPE_STR, CODE_TYPE_RESID, CODE_TYPE_THING, CODE_TYPE_EXIT};
        for (int extra = Pick(4); extra > 0; extra--) {
          if (n++) s += ",";
          s += Expr(One(kinds), depth + 1, true);
        }
        break;
      }
      if (n++) s += ",";
      s += Expr(f.paramTypes[k], depth + 1, true);
    }
    return Join({s, Gap(), ")"});
  }

  // An assignment of type: one or two left sides, then a value.
  std::string Assignment(int type, int depth) {
    static const char *const compound[] = {">>=", "<<=", "|=", "^=", "&=", "-=", "+=", "%=", "/=", "*="};
    std::string s;
    // Only ints get compound operators and a second left side, giving forms such as a += b = 3;
    // the other types get a plain assignment.
    if (type == CODE_TYPE_INT) {
      s = Join({Lvalue(), Gap(), Chance(40) ? One(compound) : "="});
      if (Chance(25)) s += Join({Gap(), Lvalue(), Gap(), "="});
    } else {
      s = Join({Local(type), Gap(), "="});
    }
    return s + Expr(type, depth + 1, true);
  }

  // One operand; a postfix one only where a level begins.
  std::string Operand(int type, int depth, bool levelStart) {
    static const char *const unary[] = {"-", "!", "`"};
    static const char *const steps[] = {"++", "--"};
    // Past depth 3 only numbers and plain names are made. This is what ends the recursion between
    // Operand, Expr, Call and Assignment.
    bool deep = depth > 3;
    if (type != CODE_TYPE_INT) {
      // A case that does not suit the type breaks out to a plain name, so a thing or an exit never
      // becomes a string or a call.
      switch (deep ? 0 : Pick(8)) {
        case 1: if (type == CODE_TYPE_STR) return String(); break;
        case 2: if (type == CODE_TYPE_STR || type == CODE_TYPE_RESID) return Call(type, depth); break;
        case 3: return Join({"(", Gap(), Assignment(type, depth), Gap(), ")"});
        case 4: return Join({"(", Gap(), Operand(type, depth + 1, true), Gap(), ")"});
      }
      return Var(type);
    }
    switch (deep ? Pick(2) : Pick(14)) {
      case 0: return Number();
      case 1: return Var(type);
      case 2: return Call(CODE_TYPE_INT, depth);
      case 3: return Join({"(", Expr(type, depth + 1, true), Gap(), ")"});
      case 4: return Join({One(unary), Gap(), Operand(type, depth + 1, false)});
      case 5: return Join({One(steps), Gap(), Lvalue()});
      case 6: return Join({"(", Gap(), Assignment(type, depth), Gap(), ")"});
      case 7: {
        // Equality of other types takes the rest of its level: parentheses end it.
        static const int others[] = {CODE_TYPE_STR, CODE_TYPE_RESID, CODE_TYPE_THING, CODE_TYPE_EXIT};
        int other = One(others);
        return Join({"(", Gap(), Operand(other, depth + 1, true), Gap(), Chance(50) ? "==" : "!=", Gap(),
                     Operand(other, depth + 1, true), Gap(), ")"});
      }
      case 8: return Join({"(", Gap(), Lvalue(), Gap(), One(steps), Gap(), ")"});
      // A bare postfix step is made only at the start of a level; elsewhere a plain name takes its
      // place. The parenthesised form in case 8 may stand anywhere.
      case 9: return levelStart ? Join({Lvalue(), Gap(), One(steps)}) : Var(type);
      default: return Chance(50) ? Number() : Var(type);
    }
  }

  // Passes levelStart on to the first operand only; those after a binary operator get false. Types
  // other than int have no operators here and stay a single operand.
  std::string Expr(int type, int depth, bool levelStart) {
    static const char *const binary[] = {"||", "&&", "|", "\\", "&", "==", "!=", ">=", ">",
                                         "<=", "<",  ">>", "<<", "-", "+", "%",  "/",  "*"};
    std::string s = Join({Gap(), Operand(type, depth, levelStart)});
    if (type != CODE_TYPE_INT) return s;
    for (int n = depth > 3 ? 0 : Pick(4); n > 0; n--) s += Join({Gap(), One(binary), Gap(), Operand(type, depth, false)});
    return s;
  }

  std::string Statement(int depth) {
    static const int types[] = {CODE_TYPE_INT, CODE_TYPE_INT, CODE_TYPE_STR, CODE_TYPE_RESID, CODE_TYPE_THING, CODE_TYPE_EXIT};
    static const int returns[] = {CODE_TYPE_NONE, CODE_TYPE_INT, CODE_TYPE_STR, CODE_TYPE_RESID};
    static const char *const unary[] = {"-", "!", "`"};
    static const char *const steps[] = {"++", "--"};
    // Past depth 2 only cases 8 to 13 are drawn. None of these contains another statement, so
    // nesting stops at depth 3.
    switch (depth > 2 ? 8 + Pick(6) : Pick(16)) {
      case 0: {
        std::string s = Gap() + "{";
        for (int n = Pick(4); n > 0; n--) s += Statement(depth + 1);
        return Join({s, Gap(), "}"});
      }
      case 1: return Gap() + ";";
      // The index starts at 1 to skip the doubled int, which gives the five types equal chances.
      case 2: return Declare(types[1 + Pick(5)], 1 + Pick(3));
      case 3: case 4: {
        std::string s = Join({Gap(), "if", Gap(), "(", Expr(CODE_TYPE_INT, depth, true), Gap(), ")", Statement(depth + 1)});
        // If the statement before it ends in an if without an else, this else belongs to that
        // inner if. The body still compiles, and only its code is compared.
        if (Chance(50)) s += Join({Gap(), "else", Statement(depth + 1)});
        return s;
      }
      case 5: return Join({Gap(), "while", Gap(), "(", Expr(CODE_TYPE_INT, depth, true), Gap(), ")", Statement(depth + 1)});
      case 6: return Join({Gap(), Chance(50) ? "stop" : "return", Gap(), ";"});
      case 7: return Join({Gap(), "(", Gap(), Assignment(CODE_TYPE_INT, depth), Gap(), ")", Gap(), ";"});
      case 8: return Join({Gap(), Assignment(One(types), depth), Gap(), ";"});
      case 9: return Join({Gap(), Call(One(returns), depth), Gap(), ";"});
      case 10: return Join({Gap(), Lvalue(), Gap(), One(steps), Gap(), ";"});
      case 11: return Join({Gap(), One(steps), Gap(), Lvalue(), Gap(), ";"});
      case 12: return Join({Gap(), One(unary), Gap(), Operand(CODE_TYPE_INT, depth + 1, false), Gap(), ";"});
      default: return Join({Gap(), Assignment(CODE_TYPE_INT, depth), Gap(), ";"});
    }
  }
};

TEST_F(DecompCommentTest, RandomLabelsReadBackAsTheSameCode) {
  int failures = 0;
  // The seeds are fixed, so a failure repeats on the next run. Five are enough to stop, since a
  // message can hold both the body and the text made from it.
  for (u32 seed = 1; seed <= 2000 && failures < 5; seed++) {
    // Every fourth without comments: they are dropped before any code is made.
    if (seed % 4 == 0) codeFlags &= ~(u32)CODE_FLAG_SAVE_COMMENT;
    else codeFlags |= CODE_FLAG_SAVE_COMMENT;
    std::string body = LabelMaker(seed).Body(), why;
    if (!ReadsBack(body, &why)) {
      ADD_FAILURE() << "label " << seed << ": " << why;
      failures++;
    }
  }
}

TEST_F(DecompTest, CorpusBodiesThatCompileRoundTrip) {
  std::string dir = std::string(BRUME_SOURCE_DIR) + "/fuzz/corpus/compile_fuzz";
  DIR *d = opendir(dir.c_str());
  ASSERT_TRUE(d);
  // Counted so that the test cannot pass when no corpus file compiles.
  int compiled = 0;
  for (dirent *e; (e = readdir(d));) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string data = ss.str();
    // Both data[0] and substr(1) below need at least one byte.
    if (data.empty()) continue;
    // The first byte holds the fuzzer's switches: its second bit keeps comments.
    if (data[0] & 2) codeFlags |= CODE_FLAG_SAVE_COMMENT;
    else codeFlags &= ~(u32)CODE_FLAG_SAVE_COMMENT;
    SSTR *block = nullptr;
    // Corpus inputs need not be valid source; those that do not compile are passed over, with the
    // report switched off.
    if (Compile(S(data.substr(1)), &block, 0, nullptr)) continue;
    compiled++;
    RoundTrip(data.substr(1));
  }
  // The plain fixture does not clear this bit, and the last file may have set it.
  codeFlags &= ~(u32)CODE_FLAG_SAVE_COMMENT;
  closedir(d);
  EXPECT_GT(compiled, 0);
}

TEST_F(DecompTest, RefusesWhatIsNotCode) {
  // The output starts with a value of its own, so that a refusal which still wrote to it would be
  // noticed.
  SSTR *out = S("kept");
  SSTR *before = out;
  EXPECT_EQ(Decompile(S("{ int a; }"), &out, 1, nullptr), 2);
  EXPECT_EQ(out, before);
  EXPECT_EQ(Disassemble(S("{ int a; }"), 1, nullptr), 2);
  // Cut and damaged code sections are refused, never read past.
  SSTR *block = Block("{int a; a = Random(1, 2);}");
  std::string bytes(block->sText, block->sLen);
  // Tries each length from 8 up to one byte short of the whole. The results are not compared; both
  // calls only have to return.
  for (size_t cut = 8; cut < bytes.size(); cut++) {
    std::string part = bytes.substr(0, cut);
    SSTR *s = S(part);
    SSTR *o = nullptr;
    Decompile(s, &o, 0, nullptr);
    Disassemble(s, 0, nullptr);
  }
  // A loop whose end lies past the code, or just after its start: its jump back is
  // looked for inside the code only.
  codeFlags |= CODE_FLAG_SAVE_COMMENT;
  SSTR *loop = Block("{int a; while (/* x */ a) a--;}");
  codeFlags &= ~(u32)CODE_FLAG_SAVE_COMMENT;
  std::string loopBytes(loop->sText, loop->sLen);
  size_t whilez = CODE_FIRST_SECTION + CODE_SECTION_HEADER + 5 + 3;  // after the comment and the push
  // Confirms the offset worked out above before the bytes behind it are changed; a new instruction
  // layout stops the test here instead of damaging some other byte.
  ASSERT_EQ(loopBytes[whilez], (char)OP_WHILEZ);
  // The target is stored in two bytes, low byte first, so 2 becomes 02 00. whilez + 3 is the
  // offset right behind the three-byte instruction itself.
  for (int target : {0xFFFF, 2, (int)whilez + 3}) {
    std::string damaged = loopBytes;
    damaged[whilez + 1] = (char)(target & 0xFF);
    damaged[whilez + 2] = (char)(target >> 8);
    SSTR *o = nullptr;
    Decompile(S(damaged), &o, 0, nullptr);
  }
  std::string bad = bytes;
  // Offset 10 is the first instruction, the start=000A of the disassembly test below.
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
  // This failure returns 1, unlike the 2 for text that is not code or for an unknown opcode, and
  // it too leaves the output alone.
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
  // The label's first own variable is numbered right after the system variables. Taking the count
  // from the library keeps the expected line valid when system variables are added.
  i32 l0 = CodeSysVarCount();
  char pushl[64];
  snprintf(pushl, sizeof pushl, "000A:  08 %02X %02X       pushl  a", l0 & 0xFF, l0 >> 8);
  // The offsets follow from the instruction lengths: the three-byte pushl at 000A puts the next
  // line at 000D, and the three-byte execr at 0013 puts 2A at 0016.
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
  // Text that is not a code block must leave the constants alone.
  CodeFreeStrings(S("abcdefgh"));
  EXPECT_EQ(CodeStrCount(), before);
  CodeFreeStrings(block);
  // Both assignments use the same text, which is held as one constant, so the count falls by one
  // and not by two.
  EXPECT_EQ(CodeStrCount(), before - 1);
}

}  // namespace
