// A fixture that runs each test in its own empty directory, so the log files the
// test writes are its own, with the dummy SDL drivers also outside ctest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// A file's bytes, or "<missing>".
inline std::string TestSlurp(const char *name) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return "<missing>";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class TestDir : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char tmpl[] = "/tmp/brume-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(tmpl), 0);
  }
  void TearDown() override {
    if (chdir("/") == 0) system(("rm -rf " + dir).c_str());
  }
  std::string dir;
};
