// Fixture of the script-engine unit tests: a fresh game directory as the
// working directory (so the log files can be read back) and started strings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e.h"
#include "script/codeblock.h"
#include "script/compile.h"
#include "script/sstr.h"
#include "script/sysvar.h"

class ScriptTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(chdir(game.dir.c_str()), 0);
    SStrInit();
  }
  // An interned copy of text, bytes as given.
  static SSTR *S(const std::string &text) {
    std::string copy = text;
    return SStrNew(&copy[0], (i32)copy.size(), 1);
  }
  E2EGame game;
};

// The compiler over the two system variables every block may use.
class CompilerTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    CodeSysVarAppend("BLOCK_CMD", CODE_TYPE_INT, 0);
    CodeSysVarAppend("TIME", CODE_TYPE_INT, 0);
    CompileInit();
  }
  void TearDown() override { CompileUnInit(); }
};
