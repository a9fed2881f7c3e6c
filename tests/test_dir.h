// A fixture that runs each test in its own empty directory, so the log files the
// test writes are its own, with the dummy SDL drivers also outside ctest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Reads a whole file; false when it cannot be opened.
inline bool TestReadFile(const char *name, std::string *text) {
  text->clear();
  FILE *f = fopen(name, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  fclose(f);
  return true;
}

// A file's bytes, or "<missing>".
inline std::string TestSlurp(const char *name) {
  std::string text;
  return TestReadFile(name, &text) ? text : "<missing>";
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
    if (chdir("/") != 0) return;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
  }
  std::string dir;
};
