// A test that runs in a fresh temporary working directory, so the log files it
// writes can be read back without other tests writing into them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brume_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (chdir("/") != 0) return;
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
  }
  // The whole content of a file of the working directory ("" when missing).
  static std::string ReadFile(const char *name) {
    std::string text;
    FILE *f = fopen(name, "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
  }
  std::string dir_;
};

// The status a process ending with code shows to its parent (the low 8 bits).
inline ::testing::ExitedWithCode ExitedWith(int code) { return ::testing::ExitedWithCode(code & 0xff); }
