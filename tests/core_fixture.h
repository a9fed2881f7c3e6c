// The temporary-directory fixture under the names the core tests use.
#pragma once

#include "test_dir.h"

class TempDirTest : public TestDir {
 protected:
  void SetUp() override {
    TestDir::SetUp();
    dir_ = dir;
  }
  // The whole content of a file of the working directory ("" when missing).
  static std::string ReadFile(const char *name) {
    std::string text;
    TestReadFile(name, &text);
    return text;
  }
  std::string dir_;
};

// The status a process ending with code shows to its parent (the low 8 bits).
inline ::testing::ExitedWithCode ExitedWith(int code) { return ::testing::ExitedWithCode(code & 0xff); }
