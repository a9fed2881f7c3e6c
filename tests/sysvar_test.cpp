/*
 * Checks the table that gives script constants and variables their numbers: fixed constants first,
 * then registered constants, then variables, then a blank entry beyond the count. The tests change
 * one table held by the process, so entries added by one can still be there in the next. They
 * therefore compare positions found by name, or counts taken just before a change, and use literal
 * indexes just for the fixed start of the table.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e.h"
#include "script/sysvar.h"

namespace {

// A program's own constants registered before main, from a static initialiser.
struct SysVarTestPreInit {
  SysVarTestPreInit() { CodeSysVarAddDynamic("SYSVAR_TEST_STATIC", CODE_TYPE_INT, 77); }
} sysVarTestPreInit;

// The match is case-sensitive, unlike the lookup in CodeSysVarSet. An absent name gives -1, which
// also fails the checks for an index of at least 9.
i32 IndexOf(const char *name) {
  const cSysVar *t = CodeSysVarTable();
  for (i32 i = 0; i < CodeSysVarCount(); i++)
    if (strcmp(t[i].cText, name) == 0) return i;
  return -1;
}

TEST(SysVar, FixedConstantsComeFirst) {
  struct Row {
    const char *name;
    int type;
    i32 value;
  } rows[] = {
      {"NULL", CODE_TYPE_STR, 0},       {"TRUE", CODE_TYPE_INT, 1},
      {"FALSE", CODE_TYPE_INT, 0},      {"YES", CODE_TYPE_INT, 1},
      {"NO", CODE_TYPE_INT, 0},         {"CODE_THING", CODE_TYPE_THING, 0},
      {"CODE_THING_TYPE", CODE_TYPE_INT, 0}, {"SELF", CODE_TYPE_RESID, -1},
      {"RES_INVALID", CODE_TYPE_RESID, -1},
  };
  const cSysVar *t = CodeSysVarTable();
  for (i32 i = 0; i < 9; i++) {
    EXPECT_STREQ(t[i].cText, rows[i].name);
    EXPECT_EQ(t[i].cType, rows[i].type);
    // Narrowing to 32 bits and then reading the result as signed turns the FFFFFFFF stored for
    // RES_INVALID back into -1.
    EXPECT_EQ((i32)(u32)t[i].cData, rows[i].value);
  }
  // Static registration, whatever the initialiser order, lands after them.
  EXPECT_GE(IndexOf("LOG_BOOT"), 9);
  EXPECT_GE(IndexOf("SYSVAR_TEST_STATIC"), 9);
  EXPECT_EQ((i32)CodeSysVarTable()[IndexOf("SYSVAR_TEST_STATIC")].cData, 77);
}

TEST(SysVar, ConstantsStayBeforeVariablesAndBlankStaysLast) {
  CodeSysVarAppend("BLOCK_CMD", CODE_TYPE_INT, 0);
  CodeSysVarAppend("TIME", CODE_TYPE_INT, 0);
  // Counted after both variables are in, so the difference of 2 below comes from the constants
  // alone.
  i32 before = CodeSysVarCount();
  CodeSysVarAddDynamic("MODULE_A", CODE_TYPE_INT, 1);
  CodeSysVarAddDynamic("MODULE_B", CODE_TYPE_INT, 2);
  i32 n = CodeSysVarCount();
  EXPECT_EQ(n, before + 2);
  const cSysVar *t = CodeSysVarTable();
  EXPECT_EQ(IndexOf("MODULE_B"), IndexOf("MODULE_A") + 1);
  EXPECT_GT(IndexOf("MODULE_A"), IndexOf("RES_INVALID"));
  // The tail must read MODULE_A, MODULE_B, BLOCK_CMD, TIME: a constant added late goes in ahead of
  // the variables and moves them up.
  EXPECT_STREQ(t[n - 2].cText, "BLOCK_CMD");
  EXPECT_STREQ(t[n - 1].cText, "TIME");
  // Index n is one past the count, yet it must be readable, because the blank entry ends the table
  // without being counted.
  EXPECT_EQ(t[n].cText[0], 0);
  EXPECT_EQ(t[n].cType, 0);
  EXPECT_EQ(t[n].cData, 0u);
}

TEST(SysVar, NumberingIsTheSameOnEveryRun) {
  // The index is the variable number in compiled code: it must not depend on the run.
  static const char *names[] = {"LOG_BOOT", "LOG_ERROR", "LOG_Q7SNOOP", "LOG_DEBUG",
                                "SYSVAR_TEST_STATIC"};
  std::string layout;
  for (const char *name : names) layout += std::to_string(IndexOf(name)) + " ";
  // "threadsafe" death tests start the binary afresh: static registration runs again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int run = 0; run < 2; run++) {
    EXPECT_EXIT(
        {
          std::string again;
          for (const char *name : names) again += std::to_string(IndexOf(name)) + " ";
          exit(again == layout ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_EQ(IndexOf("LOG_ERROR"), IndexOf("LOG_BOOT") + 1);
  EXPECT_EQ(IndexOf("LOG_DEBUG"), IndexOf("LOG_BOOT") + 3);
}

TEST(SysVar, NameLengthLimit) {
  // With the closing zero, 31 characters fill 32 bytes; a 32-character name would need 33.
  std::string ok(31, 'A'), tooLong(32, 'B');
  CodeSysVarAddDynamic(ok.c_str(), CODE_TYPE_INT, 5);
  EXPECT_GE(IndexOf(ok.c_str()), 9);
  E2EGame game;
  // The child process of the death test inherits this directory, so its error.log lands where
  // game.Read looks for it.
  ASSERT_EQ(chdir(game.dir.c_str()), 0);
  // An exit status keeps only its low eight bits, hence the mask.
  EXPECT_EXIT(CodeSysVarAddDynamic(tooLong.c_str(), CODE_TYPE_INT, 5),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
  EXPECT_NE(game.Read("error.log")
                .find("err: CodeSysVarAddDynamic: Maximal label length of 32 exceeded\n"),
            std::string::npos);
  EXPECT_EXIT(CodeSysVarAppend(tooLong.c_str(), CODE_TYPE_INT, 5),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
}

TEST(SysVar, SetIgnoresCaseAndUnknownNames) {
  CodeSysVarAddDynamic("TRANSPARENT", CODE_TYPE_INT, 0xFF00FF);
  // Taken after the addition, so an unknown name that created an entry would show up as a changed
  // count.
  i32 n = CodeSysVarCount();
  CodeSysVarSet("transparent", 0x123456);
  CodeSysVarSet("NOT_THERE", 9);
  EXPECT_EQ(CodeSysVarCount(), n);
  EXPECT_EQ(CodeSysVarTable()[IndexOf("TRANSPARENT")].cData, 0x123456u);
}

TEST(SysVar, DumpListsEveryEntry) {
  E2EGame game;
  ASSERT_EQ(chdir(game.dir.c_str()), 0);
  CodeSysVarDump();
  std::string log = game.Read("debug.log");
  EXPECT_NE(log.find("dbg: cSysVar[0]: cText='NULL', cType=2, cData=00000000\n"),
            std::string::npos);
  EXPECT_NE(log.find("dbg: cSysVar[8]: cText='RES_INVALID', cType=4, cData=FFFFFFFF\n"),
            std::string::npos);
  // The dump runs one entry past the count and prints the blank one too.
  std::string blank = "dbg: cSysVar[" + std::to_string(CodeSysVarCount()) +
                      "]: cText='', cType=0, cData=00000000\n";
  EXPECT_NE(log.find(blank), std::string::npos);
}

}  // namespace

namespace {

// Googletest runs a suite's tests in definition order by default, so the tests above see the table
// before it is freed here.
TEST(SysVar, UnInitFreesTheTableForGood) {
  CodeSysVarUnInit();
  EXPECT_EQ(CodeSysVarCount(), 0);
  // The fixed constants are not made again; a late addition stays harmless.
  CodeSysVarAddDynamic("LATE", CODE_TYPE_INT, 1);
  EXPECT_EQ(CodeSysVarCount(), 1);
  EXPECT_STREQ(CodeSysVarTable()[0].cText, "LATE");
}

}  // namespace
