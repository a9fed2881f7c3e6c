// Two engines in one game folder (a second start by a double click, a test run beside a
// running game) write the same files. Each save must still replace the file whole: a
// reader sees the old file or the new one, never an empty or half-written one, and no
// save fails for the other engine's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The file's bytes as one open and read to its end see them; false when it is not there.
bool ReadWhole(const std::string &path, std::string *out) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  out->clear();
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out->append(buf, (size_t)n);
  close(fd);
  return true;
}

TEST(FileShare, TwoEnginesSavingOneFileLeaveItWholeForAReader) {
  enum { kSaves = 300 };
  E2EGame game({{"fruit.p", "{ Indexed = true; }\n"},
                {"q7.ini", ""},
                {"autoexec.q7",
                 "{\n  @BOOT\n  {\n    resid fruit;\n"
                 "    fruit = ResCreateWithPropFile(\"StrList\", \"fruit\", \"fruit.p\");\n"
                 "    StrListAppend(fruit, \"Apple\");\n    StrListAppend(fruit, \"Pear\");\n"
                 "  }\n"
                 "  @SAVE\n  {\n    int i, ok;\n    str who;\n    who = CVarGetStr(\"who\");\n"
                 "    i = 0;\n"
                 "    while (i < " + std::to_string(kSaves) + ") {\n"
                 "      ok = ResSaveAs(ResByName(\"fruit\"), \"save.txt\");\n"
                 "      LogStr(0, \"save %s %i\\n\", who, ok);\n      i++;\n    }\n"
                 "    ResSaveAs(ResByName(\"fruit\"), \"whole.txt\");\n"
                 "    LogStr(0, \"saves of %s done\\n\", who);\n"
                 "  }\n}\n"}});
  // Each engine empties the logs as it starts: the second starts once the first is up,
  // and both save once both are up.
  auto engine = [&](const std::string &who, E2EResult *result) {
    *result = game.Run({"!wait boot.log startup complete", "!wait go.txt go", "set who " + who,
                        "resparseevent autoexec.q7 @SAVE", "!wait boot.log saves of " + who + " done",
                        "quit"});
  };
  auto started = [&] {
    for (int ms = 0; ms < E2E_MIN_TIMEOUT_MS; ms += 10) {
      if (game.Read("boot.log").find("startup complete") != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  };
  E2EResult a, b;
  std::thread first(engine, "a", &a);
  const bool firstUp = started();
  game.Remove("boot.log");
  std::thread second(engine, "b", &b);
  const bool bothUp = firstUp && started();

  std::atomic<bool> stop{false};
  std::set<std::string> seen;
  long reads = 0;
  std::thread reader([&] {
    std::string text;
    while (!stop) {
      if (ReadWhole(game.Path("save.txt"), &text)) {
        reads++;
        seen.insert(text);
      }
    }
  });
  game.Write("go.txt", "go");
  first.join();
  second.join();
  stop = true;
  reader.join();

  ASSERT_TRUE(bothUp);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  const std::string boot = game.Read("boot.log"), whole = game.Read("whole.txt");
  for (const char *who : {"a", "b"}) {
    EXPECT_EQ(Count(boot, std::string("save ") + who + " 1\n"), (size_t)kSaves) << who;
    EXPECT_EQ(Count(boot, std::string("save ") + who + " 0\n"), 0u) << who;
  }
  EXPECT_EQ(game.Read("error.log"), "");
  ASSERT_NE(whole.find("Pear"), std::string::npos) << whole;
  EXPECT_GT(reads, 0);
  for (const std::string &text : seen) EXPECT_EQ(text, whole);
  // Every twin was renamed over the file: none is left behind.
  EXPECT_EQ(game.Shell("ls -a | grep -c '^save.txt.'").second, "0\n");
}

}  // namespace
