#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/log.h"
#include "test_dir.h"

namespace {

// The log was started at the test program's start in the build directory, which is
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

// A file that cannot be opened (its name taken by a directory) or cannot be written
// (a full disk, as /dev/full is) sends the lines of the boot, error and warning
// channels to standard error with their prefix; the other channels stay silent.
TEST_F(LogTest, LinesThatNoFileTakesGoToStandardError) {
  for (bool full : {false, true}) {
    for (const char *f : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"}) {
      if (full) ASSERT_EQ(symlink("/dev/full", f), 0) << f;
      else ASSERT_EQ(mkdir(f, 0755), 0) << f;
    }
    testing::internal::CaptureStderr();
    Log(LOG_BOOT, "started\n");
    Log(LOG_ERROR, "broken ");
    Log(LOG_ERROR, "%d\n", 7);
    Log(LOG_WARNING, "careful\n");
    Log(LOG_Q7SNOOP, "trace\n");
    Log(LOG_DEBUG, "detail\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bt!: started\nerr: broken 7\nwrn: careful\n") << full;
    EXPECT_EQ(LogLastErrorEchoed(), 1) << full;
    for (const char *f : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"})
      ASSERT_EQ(full ? unlink(f) : rmdir(f), 0) << f;
  }
  // A file that takes the line sends nothing there.
  testing::internal::CaptureStderr();
  Log(LOG_ERROR, "kept\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(LogLastErrorEchoed(), 0);
  EXPECT_EQ(TestSlurp("error.log"), "err: kept\n");
}

}  // namespace
