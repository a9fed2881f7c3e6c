// Merged directory listings over game paths, "dirlist.txt" and archives.
#include <gtest/gtest.h>

#include "vfs_fixture.h"

namespace {
// Builds small directory trees, list files and zips in a scratch directory, then checks the
// listing that XDirOpen merges from them. A test writes its files, calls Start, pushes game paths
// if it needs them, opens the listing, reads it and closes it. The open listing is shared state
// inside the directory layer, so the reads take no handle and a second open is refused until
// XDirClose. ReadAll turns the rest of a listing into Row values that compare and print as a
// whole. The last test uses the lower DirFind calls directly, without the merge.
struct Row {
  std::string name;
  u32 time, size, isDirectory;
  bool operator==(const Row &o) const {
    return name == o.name && time == o.time && size == o.size && isDirectory == o.isDirectory;
  }
};
std::ostream &operator<<(std::ostream &os, const Row &r) {
  return os << r.name << "|" << r.time << "|" << r.size << "|" << r.isDirectory;
}
// Index -1 means "the next entry", so this drains the open listing from its current position until
// null. The name is copied into the row before the next read.
std::vector<Row> ReadAll() {
  std::vector<Row> rows;
  Row r;
  const char *name;
  while ((name = XDirRead(-1, &r.time, &r.size, &r.isDirectory))) {
    r.name = name;
    rows.push_back(r);
  }
  return rows;
}
}  // namespace

class XDirTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    Sh("mkdir -p gp/lvl lvl");
  }
  // A fixed modification time, in seconds since 1970, lets the expected rows use literal numbers.
  static void Touch(const std::string &name, long t) {
    Sh("touch -d @" + std::to_string(t) + " '" + name + "'");
  }
};

TEST_F(XDirTest, MergesGamePathsListFilesAndArchivesFirstSourceWinning) {
  Put("gp/lvl/shared.png", "high");
  Put("lvl/shared.png", "lower copy");
  Put("lvl/Case.png", "1");
  Put("gp/lvl/CASE.PNG", "22");
  Put("lvl/notes.txt", "n");
  Sh("mkdir -p lvl/sub");
  Touch("gp/lvl/shared.png", 1000);
  Touch("gp/lvl/CASE.PNG", 2000);
  // A line needs two bars to count: "nobar.png" and "onebar.png|5" vanish, while "|7|8" becomes an
  // entry with an empty name, time 7 and size 8. The listed "shared.png" loses to the file on
  // disk.
  Put("lvl/dirlist.txt", "ghost.png|100|200\r\nnobar.png\nonebar.png|5\n|7|8\nshared.png|1|1\n");
  // "lvl/inner/x.png" lies one level deeper, so it shows up as the directory "inner" with time and
  // size 0.
  Zip("gp/pak.zip", {{"lvl/packed.png", "ppp"}, {"lvl/inner/x.png", "x"}});
  Start();
  XFilePushPath("gp");
  ASSERT_TRUE(XDirOpen("lvl", nullptr));
  u32 packedTime = XZipFind("/gp/lvl/packed.png")->dosDate;
  struct stat st;
  stat("lvl/notes.txt", &st);
  u32 notesTime = (u32)st.st_mtime;
  stat("lvl/sub", &st);
  u32 subTime = (u32)st.st_mtime, subSize = (u32)st.st_size;
  // Sorted without regard to case. "shared.png" has size 4, from "high" in gp, and "CASE.PNG" has
  // size 2 because it hides "Case.png" of the lower path.
  std::vector<Row> expected = {
      {"", 7, 8, 0},
      {"CASE.PNG", 2000, 2, 0},
      {"dirlist.txt", 0, 0, 0},
      {"ghost.png", 100, 200, 0},
      {"inner", 0, 0, 1},
      {"notes.txt", notesTime, 1, 0},
      {"packed.png", packedTime, 3, 0},
      {"shared.png", 1000, 4, 0},
      {"sub", subTime, subSize, 1},
  };
  std::vector<Row> rows = ReadAll();
  ASSERT_EQ(rows.size(), expected.size());
  stat("lvl/dirlist.txt", &st);
  expected[2].time = (u32)st.st_mtime;
  expected[2].size = (u32)st.st_size;
  EXPECT_EQ(rows, expected);
  // Past the end the next entry stays null until a rewind; null output pointers are accepted.
  EXPECT_EQ(XDirRead(-1, nullptr, nullptr, nullptr), nullptr);
  XDirRewind();
  EXPECT_STREQ(XDirRead(-1, nullptr, nullptr, nullptr), "");
  // Indexes count from 0, so 3 is the fourth row and 9 is one past the last of the nine.
  EXPECT_STREQ(XDirRead(3, nullptr, nullptr, nullptr), "ghost.png");
  EXPECT_EQ(XDirRead(9, nullptr, nullptr, nullptr), nullptr);
  XDirClose();
}

TEST_F(XDirTest, ExtensionFilterAppliesToEverySource) {
  Put("lvl/a.png", "a");
  Put("lvl/b.txt", "b");
  Put("lvl/dirlist.txt", "c.png|1|2\nd.txt|1|2\n");
  Zip("pak.zip", {{"lvl/e.PNG", "e"}, {"lvl/dir.png/f.txt", "f"}, {"lvl/g.txt", "g"}});
  Start();
  ASSERT_TRUE(XDirOpen("lvl", ".png"));
  std::vector<std::string> names;
  for (const Row &r : ReadAll()) names.push_back(r.name);
  // The filter ignores case, which keeps "e.PNG", and it also tests directory names: "dir.png"
  // stays though the file in it is a ".txt".
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "c.png", "dir.png", "e.PNG"}));
  XDirClose();
}

TEST_F(XDirTest, OnlyOneListingAtATime) {
  Put("lvl/a.png", "a");
  Put("gp/lvl/b.png", "b");
  Start();
  // A failed open does not occupy the single listing, so the next open succeeds.
  EXPECT_FALSE(XDirOpen("nowhere", nullptr));
  ASSERT_TRUE(XDirOpen("lvl", nullptr));
  EXPECT_FALSE(XDirOpen("gp/lvl", nullptr));
  EXPECT_STREQ(XDirRead(0, nullptr, nullptr, nullptr), "a.png");
  XDirClose();
  ASSERT_TRUE(XDirOpen("gp/lvl", nullptr));  // the last pass takes the path as given
  EXPECT_STREQ(XDirRead(0, nullptr, nullptr, nullptr), "b.png");
  XDirClose();
  XDirUnInit();
}

TEST_F(XDirTest, ParsesListLines) {
  const struct {
    const char *line;
    bool ok;
    const char *name;
    u32 time, size;
  } cases[] = {
      {"a.png|100|200\n", true, "a.png", 100, 200},
      {"b| -5|+7junk\r\n", true, "b", (u32)-5, 7},
      {"c||\n", true, "c", 0, 0},
      {"d|99999999999|1\n", true, "d", 0x7FFFFFFFu, 1},
      {"only|one\n", false, "", 0, 0},
      {"\r\n", false, "", 0, 0},
  };
  for (const auto &c : cases) {
    char line[64], name[128] = "";
    u32 time = 0, size = 0;
    StrBoundedCopy(line, c.line, sizeof line);
    EXPECT_EQ(XDirParseListLine(line, name, sizeof name, &time, &size), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(time, c.time) << c.line;
    EXPECT_EQ(size, c.size) << c.line;
  }
  EXPECT_LT(XDirCompareNames("abc", "ABD"), 0);
  EXPECT_EQ(XDirCompareNames("Abc", "aBC"), 0);
  EXPECT_EQ(XDirCompareNames(nullptr, "a"), 0);
}

TEST_F(XDirTest, FullListingBufferStopsTheEngine) {
  std::string list;
  // The names alone add up to 123690 bytes, more than the listing buffer holds.
  for (int i = 0; i < 1200; i++) list += std::string(100, 'n') + std::to_string(i) + "|1|1\n";
  Put("lvl/dirlist.txt", list);
  Start();
  // The exit happens in a child process, so the message is checked through the log file on disk.
  EXPECT_EXIT(XDirOpen("lvl", nullptr), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_NE(ReadFile("error.log").find("err: XDirAppend: Directory lvl buffer space ("), std::string::npos);
}

TEST_F(XDirTest, DirFindReturnsEveryEntry) {
  Put("lvl/one.txt", "12345");
  DirFind find;
  ASSERT_TRUE(DirFindFirst(&find, "lvl"));
  EXPECT_STREQ(find.pattern, "*.*");
  std::vector<std::string> names;
  char name[64];
  u32 mtime, size;
  // DirIsDirectory speaks of the entry the last DirFindNext returned, so it must be asked inside
  // the loop.
  while (DirFindNext(&find, name, sizeof name, &mtime, &size)) {
    names.push_back(name);
    if (names.back() == "one.txt") {
      EXPECT_EQ(size, 5u);
      EXPECT_FALSE(DirIsDirectory(&find));
    }
    if (names.back() == ".") {
      EXPECT_TRUE(DirIsDirectory(&find));
    }
  }
  EXPECT_EQ(find.status, -1);
  DirFindClose(&find);
  // The system returns entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "one.txt"}));
  EXPECT_FALSE(DirFindFirst(&find, "missing"));
  EXPECT_EQ(find.status, -1);
}
