// docs/builtins.md is the built-in table as game makers read it: it must say what
// the table holds today.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

TEST(BuiltinsDoc, MatchesTheBuiltinTable) {
  FILE *p = popen(BRUME_BUILTINS_MD, "r");
  ASSERT_NE(p, nullptr);
  std::string generated;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) generated.append(buf, n);
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "builtins_md refused the table (its messages are above): every built-in needs a note";

  std::ifstream in(BRUME_SOURCE_DIR "/docs/builtins.md", std::ios::binary);
  std::stringstream doc;
  doc << in.rdbuf();
  EXPECT_TRUE(doc.str() == generated)
      << "docs/builtins.md differs from the built-in table; regenerate it with\n"
         "  cmake --build build/release --target builtins-doc";
}
