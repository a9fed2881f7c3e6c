#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"

namespace {

std::string Slurp(const char *name) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return "<missing>";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each test runs in its own process; this moves it into an empty directory so the
// log files it writes are its own. The log was started by a static initialiser in
// the build directory, which is harmless: the files are reopened for every call.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brume-log-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(tmpl), 0);
  }
  void TearDown() override {
    if (chdir("/") == 0) system(("rm -rf " + dir).c_str());
  }
  std::string dir;
};

TEST_F(LogTest, PrefixesMarkTheFirstPieceOfEachLine) {
  Log(LOG_ERROR, "abc");
  Log(LOG_ERROR, "def\n");
  Log(LOG_ERROR, "x\n");
  Log(LOG_WARNING, "a\nb\n");
  Log(LOG_BOOT, "\n");
  Log(LOG_BOOT, "after\n");
  Log(LOG_Q7SNOOP, "trace\n");
  Log(LOG_DEBUG, "d %d\n", 7);
  EXPECT_EQ(Slurp("error.log"), "err: abcdef\nerr: x\n");
  EXPECT_EQ(Slurp("warning.log"), "wrn: a\nb\n");
  EXPECT_EQ(Slurp("boot.log"), "bt!: \nbt!: after\n");
  EXPECT_EQ(Slurp("q7snoop.log"), "trace\n");
  EXPECT_EQ(Slurp("debug.log"), "dbg: d 7\n");
}

TEST_F(LogTest, BadLevelsAndTheEndRowWriteNothing) {
  Log(-1, "minus\n");
  Log(5, "five\n");
  Log(7, "seven\n");
  for (const char *f : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"})
    EXPECT_EQ(Slurp(f), "<missing>") << f;
}

TEST_F(LogTest, LongMessagesAreCutTo4095Bytes) {
  std::string big(5000, 'x');
  Log(LOG_BOOT, "%s", big.c_str());
  EXPECT_EQ(Slurp("boot.log"), "bt!: " + std::string(4095, 'x'));
}

TEST_F(LogTest, DataIsNeverAFormat) {
  Log(LOG_BOOT, "%s\n", "%s%n%d");
  EXPECT_EQ(Slurp("boot.log"), "bt!: %s%n%d\n");
}

}  // namespace
