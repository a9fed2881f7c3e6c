#include <gtest/gtest.h>
#include <string>

#include "core/log.h"
#include "test_dir.h"

namespace {

// The log was started by a static initialiser in the build directory, which is
// harmless: every call reopens its file in the working directory.
using LogTest = TestDir;

TEST_F(LogTest, PrefixesMarkTheFirstPieceOfEachLine) {
  Log(LOG_ERROR, "abc");
  Log(LOG_ERROR, "def\n");
  Log(LOG_ERROR, "x\n");
  Log(LOG_WARNING, "a\nb\n");
  Log(LOG_BOOT, "\n");
  Log(LOG_BOOT, "after\n");
  Log(LOG_Q7SNOOP, "trace\n");
  Log(LOG_DEBUG, "d %d\n", 7);
  EXPECT_EQ(TestSlurp("error.log"), "err: abcdef\nerr: x\n");
  EXPECT_EQ(TestSlurp("warning.log"), "wrn: a\nb\n");
  EXPECT_EQ(TestSlurp("boot.log"), "bt!: \nbt!: after\n");
  EXPECT_EQ(TestSlurp("q7snoop.log"), "trace\n");
  EXPECT_EQ(TestSlurp("debug.log"), "dbg: d 7\n");
}

TEST_F(LogTest, BadLevelsAndTheEndRowWriteNothing) {
  Log(-1, "minus\n");
  Log(5, "five\n");
  Log(7, "seven\n");
  for (const char *f : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"})
    EXPECT_EQ(TestSlurp(f), "<missing>") << f;
}

TEST_F(LogTest, LongMessagesAreCutTo4095Bytes) {
  std::string big(5000, 'x');
  Log(LOG_BOOT, "%s", big.c_str());
  EXPECT_EQ(TestSlurp("boot.log"), "bt!: " + std::string(4095, 'x'));
}

TEST_F(LogTest, DataIsNeverAFormat) {
  Log(LOG_BOOT, "%s\n", "%s%n%d");
  EXPECT_EQ(TestSlurp("boot.log"), "bt!: %s%n%d\n");
}

}  // namespace
