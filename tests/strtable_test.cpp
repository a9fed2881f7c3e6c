// String tables: page numbering, reading and writing string files, and the
// generated source of the compiled-in table.
#include <gtest/gtest.h>

#include "twins.h"
#include "vfs_fixture.h"

class StrTableTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    Start();
    table_ = StrTableCreate("language_table");
    StrTableSelect(table_);
  }
  i32 table_ = -1;
};

// An id is the page times 65536 plus the position on the page, so page 3 starts at 196608 and page
// 4 at 262144. Reading a second file leaves the ids of the first one valid.
TEST_F(StrTableTest, PagesNumberTheirStrings) {
  Put("p3.txt", "##CODEPAGE:3\nHello\nWorld\n");
  Put("p4.txt", "##codepage:4\r\nFour\r\nMore\r\n");
  EXPECT_EQ(StrTableRead("p3.txt"), table_);
  EXPECT_STREQ(StrTableGet(196608), "Hello");
  EXPECT_STREQ(StrTableGet(196609), "World");
  StrTableRead("p4.txt");
  EXPECT_STREQ(StrTableGet(262144), "Four");
  EXPECT_STREQ(StrTableGet(262145), "More");
  EXPECT_STREQ(StrTableGet(196609), "World");
  // The search answers with the slot in the table, not with an id: "Hello" is 0, "World" 1, "Four"
  // 2 and "More" 3.
  EXPECT_EQ(StrTableFind("More"), 3);
  // Index 1 is the line of the second file. Its offset is the page's first id less the two slots
  // already taken, 262144 - 2 = 262142, so id 262145 leads to slot 3.
  EXPECT_EQ(BootLines("StrTableRead[")[1],
            "bt!: StrTableRead[language_table] p4.txt Page:4 @ offset 262142 - [262144..327679]");
  const i32 missing[] = {131071, -1, 262146};
  for (i32 id : missing) EXPECT_STREQ(StrTableGet(id), "") << id;
}

TEST_F(StrTableTest, PlainFilesStartAtZeroAndUnescapeLineBreaks) {
  // The blank line takes an id of its own, which keeps "last" at 3, and the final line needs no
  // line break after it.
  Put("plain.txt", "first\nline\\nbreak\n\nlast");
  StrTableRead("plain.txt");
  EXPECT_STREQ(StrTableGet(0), "first");
  EXPECT_STREQ(StrTableGet(1), "line\nbreak");
  EXPECT_STREQ(StrTableGet(2), "");
  EXPECT_STREQ(StrTableGet(3), "last");
  EXPECT_EQ(StrTableGetSlotCount(), 4);
}

// A text held already answers with its id, on a string file's page too; a slot that
// a later page's base no longer reaches is not taken.
TEST_F(StrTableTest, InternAnswersAHeldTextWithItsId) {
  Put("p3.txt", "##CODEPAGE:3\nHello\nWorld\n");
  Put("p4.txt", "##CODEPAGE:4\nFour\n");
  StrTableRead("p3.txt");
  EXPECT_EQ(StrTableIntern("World"), 196609);
  EXPECT_EQ(StrTableIntern("new"), 196610);
  EXPECT_EQ(StrTableIntern("new"), 196610);
  EXPECT_EQ(StrTableGetSlotCount(), 3);
  StrTableRead("p4.txt");
  // "World" sits in slot 1, but page 4 starts at slot 3, after "Hello", "World" and "new". The
  // text is therefore added again behind "Four", as the second string of page 4.
  EXPECT_EQ(StrTableIntern("World"), 262145);
  EXPECT_STREQ(StrTableGet(262145), "World");
  EXPECT_EQ(StrTableIntern(nullptr), -1);
}

TEST_F(StrTableTest, AddSetFindAndClone) {
  // With no string file read, ids start at page 255: 255 * 65536 = 16711680.
  EXPECT_EQ(StrTableAdd("one"), 16711680);
  EXPECT_EQ(StrTableAdd("two"), 16711681);
  // Adding does not look for an equal text, so "one" is now held twice, and the search below
  // returns the later slot, 2.
  EXPECT_EQ(StrTableAdd("one"), 16711682);
  EXPECT_EQ(StrTableAdd(nullptr), -1);
  EXPECT_EQ(StrTableFind("one"), 2);
  EXPECT_EQ(StrTableFind("three"), -1);
  EXPECT_EQ(StrTableSet(16711681, "x"), -1);  // not empty

  // The clone becomes the current table. It has the three slots of its source with empty texts, so
  // filling slot 1 works while an id before the first slot or past the last is refused.
  i32 clone = StrTableClone();
  EXPECT_EQ(StrTableGetCurrent(), clone);
  EXPECT_STREQ(StrTableGet(16711681), "");
  EXPECT_EQ(StrTableSet(16711681, "filled"), 16711681);
  EXPECT_STREQ(StrTableGet(16711681), "filled");
  EXPECT_EQ(StrTableSet(16711683, "past"), -1);
  EXPECT_EQ(StrTableSet(16711680 - 1, "before"), -1);

  // The string goes to the named table as its fourth, and the clone stays current.
  EXPECT_EQ(StrTableAddTo(table_, "to first"), 16711683);
  EXPECT_EQ(StrTableGetCurrent(), clone);
  EXPECT_EQ(StrTableAddTo(99, "x"), -1);
  // An unknown table number returns 0 and leaves the selection as it was.
  EXPECT_EQ(StrTableSelect(99), 0);
  EXPECT_EQ(StrTableGetCurrent(), clone);
  StrTableSelect(table_);
  EXPECT_STREQ(StrTableGet(16711683), "to first");
  const char *text = "january";
  EXPECT_EQ(StrTableGetID(text), text);
}

TEST_F(StrTableTest, WriteRoundTripsAndGeneratesSafeSource) {
  Put("src.txt", "##CODEPAGE:7\nplain\ntwo\\nlines\nquote \" back \\ tab\t?\n");
  // The table's name is also the file that the write below creates, since the write takes no
  // argument.
  i32 t = StrTableCreateSelect("out.txt");
  StrTableRead("src.txt");
  StrTableWrite();
  EXPECT_EQ(ReadFile("out.txt"), "##CODEPAGE:7\nplain\ntwo\\nlines\nquote \" back \\ tab\t?\n");
  // The generated strings keep a line break as a backslash and an "n", so the source needs two
  // backslashes. A tab becomes a three-digit octal escape, which cannot swallow a digit after it,
  // and "\?" keeps question marks from forming a trigraph.
  EXPECT_EQ(ReadFile("strtable_auto.cpp"),
            "#include \"core/common.h\"\n\ni32 strTableSize = 3;\nconst char *strTableAuto[] = {\n"
            "\"plain\",\n\"two\\\\nlines\",\n\"quote \\\" back \\\\ tab\\011\\?\"\n};\n");
  EXPECT_FALSE(TwinLeft("out.txt.tmp"));

  i32 back = StrTableCreateSelect("back");
  StrTableRead("out.txt");
  EXPECT_STREQ(StrTableGet(7 << 16), "plain");
  EXPECT_STREQ(StrTableGet((7 << 16) + 1), "two\nlines");
  EXPECT_NE(t, back);
}

TEST_F(StrTableTest, BadPagesAreRefused) {
  Put("high.txt", "##CODEPAGE:256\nnever\n");
  Put("low.txt", "##CODEPAGE:-1\nnever\n");
  StrTableRead("high.txt");
  StrTableRead("low.txt");
  EXPECT_EQ(StrTableGetSlotCount(), 0);
  std::string err = ReadFile("error.log");
  EXPECT_NE(err.find("err: StrTableRead: high.txt - code page 256 is outside 0..255, file not read\n"),
            std::string::npos);
  EXPECT_NE(err.find("err: StrTableRead: low.txt - code page -1 is outside 0..255, file not read\n"),
            std::string::npos);

  // A page numbers 65536 strings; more would spill into the next page's ids.
  std::string many;
  // One string more than a page can number: "s0" to "s65535" are kept and "s65536" is dropped.
  for (int i = 0; i < 65537; i++) many += "s" + std::to_string(i) + "\n";
  Put("many.txt", "##CODEPAGE:2\n" + many);
  StrTableRead("many.txt");
  EXPECT_EQ(StrTableGetSlotCount(), 65536);
  EXPECT_STREQ(StrTableGet((2 << 16) + 65535), "s65535");
  EXPECT_NE(ReadFile("error.log").find(
                "err: StrTableRead: many.txt - page 2 holds more than 65536 strings, the rest is not read\n"),
            std::string::npos);
  // The full page also refuses single additions, with -1 and a line in the log.
  EXPECT_EQ(StrTableAdd("overflow"), -1);
  EXPECT_NE(ReadFile("error.log").find("err: StrTableAdd: page 2 of language_table is full\n"),
            std::string::npos);
}

TEST_F(StrTableTest, MissingFileIsFatal) {
  // The call runs in a child process, so the check below depends on the log file that the child
  // leaves behind.
  EXPECT_EXIT(StrTableRead("nowhere.txt"), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_NE(ReadFile("error.log").find(
                "err: StrTableRead: nowhere.txt - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"),
            std::string::npos);
}

// Built on the plain fixture because the other one creates and selects a table during set-up,
// while this test needs none to exist before the first read.
TEST_F(VfsTest, FirstReadCreatesATableAndUnInitLogs) {
  Start();
  Put("first.txt", "only\n");
  StrTableUnInit();
  StrTableInit();
  EXPECT_EQ(StrTableGetCurrent(), -1);
  EXPECT_STREQ(StrTableGet(0), "");
  i32 n = StrTableRead("first.txt");
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(StrTableGet(0), "only");
  StrTableLoadAuto();  // the compiled-in table is empty
  EXPECT_EQ(StrTableGetSlotCount(), 0);
  StrTableUnInit();
  // One line for each of the two shutdown calls in this test.
  EXPECT_EQ(BootLines("StrTableUnInit: UnInitializing").size(), 2u);
}
