// The fuzz targets' dictionaries are made from the engine's names by
// fuzz/make_dicts.py; a kept one that differs from what the script makes today has
// lost names (or the script no longer finds them where they are).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

TEST(FuzzDicts, KeptDictionariesAreWhatTheScriptMakes) {
  FILE *p = popen("python3 " BRUME_SOURCE_DIR "/fuzz/make_dicts.py --check 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string said;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) said.append(buf, n);
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}
