// docs/builtins.md is the built-in table as game makers read it, and the guide's table of
// console commands is the command table: each must say what its table holds today.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// What command prints, and whether it ended with status 0.
std::string Generated(const std::string &command, bool *ok) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

std::string Source(const char *name) {
  std::ifstream in(std::string(BRUME_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream doc;
  doc << in.rdbuf();
  return doc.str();
}

}  // namespace

TEST(BuiltinsDoc, MatchesTheBuiltinTable) {
  bool ok = false;
  std::string generated = Generated(BRUME_BUILTINS_MD, &ok);
  ASSERT_TRUE(ok) << "builtins_md refused the table (its messages are above): every built-in needs a note";
  EXPECT_TRUE(Source("docs/builtins.md") == generated)
      << "docs/builtins.md differs from the built-in table; regenerate it with\n"
         "  cmake --build build/release --target builtins-doc";
}

TEST(BuiltinsDoc, GuideListsTheCommandTable) {
  bool ok = false;
  std::string generated =
      Generated(std::string(BRUME_COMMANDS_MD) + " " BRUME_SOURCE_DIR "/docs/guide.md", &ok);
  ASSERT_TRUE(ok) << "commands_md refused the table (its messages are above): every command needs a row";
  EXPECT_TRUE(Source("docs/guide.md") == generated)
      << "the console commands of docs/guide.md differ from the command table; regenerate them with\n"
         "  cmake --build build/release --target commands-doc";
}
