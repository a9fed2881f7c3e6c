// Fixture of the script-engine unit tests: a fresh game directory as the
// working directory (so the log files can be read back) and started strings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e.h"
#include "script/sstr.h"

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
