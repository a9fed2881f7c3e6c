// The file layer: search order, aliases, memory images, line reading, seeking,
// indented and quoted output, byte swapping and the safety rules for writes.
#include <gtest/gtest.h>

#include "core/log.h"
#include "fuzz/fuzz_fatal.h"
#include "vfs_fixture.h"

// Runs the file layer against real files in a scratch directory and checks statuses, contents, log
// lines and the counts of open files, records and paths. A file opens either as a memory image,
// the default for reading, or as a stream with XFILE_MODE_NOIMAGE or a writing mode, and several
// tests run both to show where they agree. The path stack, the open records and the current
// subdirectory are global to the layer, so tests look at the counts after failures to see that
// nothing was left behind. Slurp from the fixture returns a file's contents, or the status text in
// angle brackets when the open fails. The last fixture starts the layer in a subdirectory to test
// what names may reach outside it.
TEST(XFileStatusTextTest, EveryCodeHasItsText) {
  const struct {
    XFileStatus status;
    const char *text;
  } cases[] = {
      {XFILE_STATUS_OK, "XFILE_STATUS_OK: ok"},
      {XFILE_STATUS_ERROR, "XFILE_STATUS_ERROR: error"},
      {XFILE_STATUS_FILENOTFOUND, "XFILE_STATUS_FILENOTFOUND: file not found"},
      {XFILE_STATUS_NULLARG, "XFILE_STATUS_NULLARG: null xfile argument"},
      {XFILE_STATUS_IMPROPERMODE, "XFILE_STATUS_IMPROPERMODE: mode does not allow that operation"},
      {XFILE_STATUS_BADSEEK, "XFILE_STATUS_BADSEEK: seek out of range"},
      {XFILE_STATUS_FILENOTOPEN, "XFILE_STATUS_FILENOTOPEN: no open file"},
      {XFILE_STATUS_FILENOTIMAGE, "XFILE_STATUS_FILENOTIMAGE: this operation only works on memory images"},
      {XFILE_STATUS_CANTWRITEIMAGE, "XFILE_STATUS_CANTWRITEIMAGE: write operations are not permitted on memory images"},
      {XFILE_STATUS_WRITEERROR, "XFILE_STATUS_WRITEERROR: write operation failed - out of disk space?"},
      {XFILE_STATUS_EOF, "XFILE_STATUS_EOF: eof encountered"},
      {0x8000000Au, "unknown error"},
      {1u, "unknown error"},
  };
  for (const auto &c : cases) EXPECT_STREQ(XFileStatusText(c.status), c.text) << std::hex << c.status;
}

// Starts the layer before the test body, so the path stack begins with one entry, the base path,
// which a pop cannot remove.
class XFileTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    Start();
  }
};

TEST_F(XFileTest, HigherGamePathWinsAndWritesGoToTheWorkingDirectory) {
  Put("a.txt", "base");
  Put("gp/a.txt", "gp");
  Put("gp/only.txt", "only");
  // The path pushed last is searched first, so "gp/a.txt" now hides the base copy.
  XFilePushPath("gp");
  EXPECT_EQ(Slurp("a.txt"), "gp");
  EXPECT_EQ(Slurp("only.txt"), "only");

  XFile *xf;
  // Opening for writing ignores the search: the new text lands in the working directory and
  // "gp/a.txt" keeps its contents, though reading the same name would find the gp copy.
  ASSERT_EQ(XFileOpen(&xf, "a.txt", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  EXPECT_EQ(XFilePrintf(xf, "new %d", 7), XFILE_STATUS_OK);
  XFileClose(&xf);
  EXPECT_EQ(ReadFile("a.txt"), "new 7");
  EXPECT_EQ(ReadFile("gp/a.txt"), "gp");

  ASSERT_EQ(XFileOpen(&xf, "a.txt", XFILE_MODE_APPEND), XFILE_STATUS_OK);
  XFilePrintf(xf, "!");
  XFileClose(&xf);
  EXPECT_EQ(ReadFile("a.txt"), "new 7!");

  char popped[64];
  XFilePopPath(popped, sizeof popped);
  EXPECT_STREQ(popped, "gp");
  // With gp popped, the same name reaches the file written above.
  EXPECT_EQ(Slurp("a.txt"), "new 7!");
  XFilePopPath(popped, sizeof popped);  // the base path stays
  EXPECT_EQ(XFileGetPathCount(), 1);
}

TEST_F(XFileTest, OpenArgumentsAndMissingFiles) {
  // A junk pointer to start with shows that a failed open itself sets the handle to null.
  XFile *xf = (XFile *)1;
  EXPECT_EQ(XFileOpen(nullptr, "x", XFILE_MODE_READ), XFILE_STATUS_NULLARG);
  // XFILE_MODE_INDENT is a modifier; without read, write or append there is nothing to open.
  EXPECT_EQ(XFileOpen(&xf, "x", XFILE_MODE_INDENT), XFILE_STATUS_IMPROPERMODE);
  EXPECT_EQ(xf, nullptr);
  EXPECT_EQ(XFileOpen(&xf, "missing.txt", XFILE_MODE_READ), XFILE_STATUS_FILENOTFOUND);
  EXPECT_EQ(xf, nullptr);
  // A write that cannot create its file, here for want of the directory, gives FILENOTOPEN and not
  // FILENOTFOUND.
  EXPECT_EQ(XFileOpen(&xf, "nodir/x.txt", XFILE_MODE_WRITE), XFILE_STATUS_FILENOTOPEN);
  EXPECT_EQ(XFileGetOpenCount(), 0);
  // A failed open must give its record back, or the records would pile up with each missing file.
  EXPECT_EQ(XFileGetRecordCount(), 0);
  EXPECT_EQ(XFileClose(nullptr), XFILE_STATUS_NULLARG);
  // The handle is null after the failed opens, so closing it reports an argument error.
  EXPECT_EQ(XFileClose(&xf), XFILE_STATUS_NULLARG);
}

TEST_F(XFileTest, EmptyFileIsNotFoundAsImageButOpensAsStream) {
  Put("empty.txt", "");
  Put("gp/x", "");
  XFile *xf;
  // A memory image needs at least one byte, so an empty file counts as missing here; the stream
  // open below has no such rule.
  EXPECT_EQ(XFileOpen(&xf, "empty.txt", XFILE_MODE_READ), XFILE_STATUS_FILENOTFOUND);
  ASSERT_EQ(XFileOpen(&xf, "empty.txt", XFILE_MODE_READ | XFILE_MODE_NOIMAGE), XFILE_STATUS_OK);
  EXPECT_NE(xf->file, nullptr);
  EXPECT_EQ(XFileClose(&xf), XFILE_STATUS_OK);
  // An empty file in a higher path hides the lower copy: the search ends there (only the
  // name as given, here relative to the working directory, is tried again).
  Put("low/y.txt", "low");
  Put("gp/y.txt", "");
  XFilePushPath("low");
  XFilePushPath("gp");
  EXPECT_EQ(Slurp("y.txt"), "<XFILE_STATUS_FILENOTFOUND: file not found>");
}

TEST_F(XFileTest, ReadOnlyOpenIsAMemoryImage) {
  Put("data.bin", std::string("0123456789"));
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "data.bin", XFILE_MODE_READ), XFILE_STATUS_OK);
  // Exactly one of file and image is set, which is how code can tell a stream from a memory image.
  EXPECT_EQ(xf->file, nullptr);
  ASSERT_NE(xf->image, nullptr);
  EXPECT_EQ(xf->size, 10);
  EXPECT_NE(xf->mtime, 0u);
  EXPECT_EQ(std::string(xf->path), dir_ + "/data.bin");
  char buf[16];
  EXPECT_EQ(XFileRead(xf, buf, 4, nullptr), 4);
  EXPECT_EQ(XFileTell(xf), 4);
  // The refused writes must not move the position: the read that follows still starts at 4.
  EXPECT_EQ(XFileWrite(xf, buf, 1, nullptr), XFILE_STATUS_CANTWRITEIMAGE);
  EXPECT_EQ(XFilePrintf(xf, "x"), XFILE_STATUS_CANTWRITEIMAGE);
  EXPECT_EQ(XFileWriteQuoted(xf, "x"), XFILE_STATUS_CANTWRITEIMAGE);
  // A read past the end is cut short and returns the bytes delivered: 10 in the file less 4
  // already read gives 6.
  EXPECT_EQ(XFileRead(xf, buf, 100, nullptr), 4 + 2);
  EXPECT_EQ(XFileEOF(xf), 1);
  EXPECT_EQ(XFileGetOpenCount(), 1);
  EXPECT_EQ(XFileClose(&xf), XFILE_STATUS_OK);
  // Closing also clears the caller's pointer, so a second close finds null.
  EXPECT_EQ(xf, nullptr);
  EXPECT_EQ(XFileGetOpenCount(), 0);
}

TEST_F(XFileTest, GetsTakesEveryLineEndInImagesAndStreams) {
  // "\r\n" and "\n\r" each count as one line end and come back as a single "\n". The last line has
  // no line end and gets none added; further reads give an empty string.
  Put("lines.txt", "a\r\nb\n\rc");
  for (u32 mode : {(u32)XFILE_MODE_READ, XFILE_MODE_READ | XFILE_MODE_NOIMAGE}) {
    XFile *xf;
    ASSERT_EQ(XFileOpen(&xf, "lines.txt", mode), XFILE_STATUS_OK);
    char line[16];
    const char *expected[] = {"a\n", "b\n", "c", "", ""};
    for (const char *e : expected) {
      XFileGets(xf, line, sizeof line);
      EXPECT_STREQ(line, e) << "mode " << mode;
    }
    XFileClose(&xf);
  }
  // Two equal characters are two line ends: "\r\r" ends the line "x" and then an empty one, as
  // does "\n\n" after "y".
  Put("mixed.txt", "x\r\ry\n\nabcdefgh");
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "mixed.txt", XFILE_MODE_READ), XFILE_STATUS_OK);
  // Four bytes hold three characters and the terminator, so the long line comes in pieces: "abc",
  // "def", "gh".
  char line[4];
  const char *expected[] = {"x\n", "\n", "y\n", "\n", "abc", "def", "gh", ""};
  for (const char *e : expected) {
    XFileGets(xf, line, sizeof line);
    EXPECT_STREQ(line, e);
  }
  // With a size of 1 there is room for the terminator alone; the 'z' shows that it is really
  // written.
  line[0] = 'z';
  XFileGets(xf, line, 1);
  EXPECT_STREQ(line, "");
  XFileClose(&xf);
}

TEST_F(XFileTest, SeekClampsToTheImage) {
  Put("k.bin", std::string(1000, 'k'));
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "k.bin", XFILE_MODE_READ), XFILE_STATUS_OK);
  const struct {
    i32 offset, whence;
    XFileStatus status;
    i32 position;
  } cases[] = {
      {769, 2, XFILE_STATUS_OK, 231},  {2000, 0, XFILE_STATUS_BADSEEK, 1000},
      {-5, 0, XFILE_STATUS_BADSEEK, 0}, {10, 1, XFILE_STATUS_OK, 10},
      {-3, 1, XFILE_STATUS_OK, 7},      {1, 3, XFILE_STATUS_BADSEEK, 7},
      {-1, 2, XFILE_STATUS_BADSEEK, 1000},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(XFileSeek(xf, c.offset, c.whence), c.status) << c.offset << "/" << c.whence;
    EXPECT_EQ(XFileTell(xf), c.position) << c.offset << "/" << c.whence;
  }
  XFileClose(&xf);
  ASSERT_EQ(XFileOpen(&xf, "k.bin", XFILE_MODE_READ | XFILE_MODE_NOIMAGE), XFILE_STATUS_OK);
  // Streams follow the same backward count from the end, the opposite sign to fseek with SEEK_END.
  EXPECT_EQ(XFileSeek(xf, 769, 2), XFILE_STATUS_OK);
  EXPECT_EQ(XFileTell(xf), 231);
  // The result is a line number or a status cast to i32; lines are counted in the image, which a
  // stream lacks.
  EXPECT_EQ(XFileLineNumber(xf), (i32)XFILE_STATUS_FILENOTIMAGE);
  XFileClose(&xf);
  EXPECT_EQ(XFileSeek(nullptr, 0, 0), XFILE_STATUS_NULLARG);
  EXPECT_EQ(XFileTell(nullptr), -1);
  EXPECT_EQ(XFileEOF(nullptr), 1);
  EXPECT_EQ(XFileLineNumber(nullptr), (i32)XFILE_STATUS_NULLARG);
}

TEST_F(XFileTest, LineNumberCountsLineFeedsBeforeThePosition) {
  Put("n.txt", "one\ntwo\nthree\n");
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "n.txt", XFILE_MODE_READ), XFILE_STATUS_OK);
  // Lines count from 1, so with two line feeds passed the answer below is 3.
  EXPECT_EQ(XFileLineNumber(xf), 1);
  char line[16];
  XFileGets(xf, line, sizeof line);
  XFileGets(xf, line, sizeof line);
  EXPECT_EQ(XFileLineNumber(xf), 3);
  XFileClose(&xf);
}

TEST_F(XFileTest, IndentedOutputLeavesEmptyLinesAndTheFirstLineAlone) {
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "out.txt", XFILE_MODE_WRITE | XFILE_MODE_INDENT), XFILE_STATUS_OK);
  XFileSetIndent(xf, 4);
  XFilePrintf(xf, "first\n");
  // The indentation goes in when a line gets its first character: "a" and "b" get four spaces,
  // while the empty line between them gets no trailing blanks.
  XFilePrintf(xf, "a\n\nb");
  XFilePrintf(xf, "%s", "");
  // The line state lasts across calls: "b" is still open, so " tail" joins it without a new
  // indentation, and the empty print between them changes nothing.
  XFilePrintf(xf, " tail\n");
  // The change is relative, 4 - 2 = 2, and takes effect from the next line.
  XFileAddIndent(xf, -2);
  XFilePrintf(xf, "c\n");
  XFileWriteQuoted(xf, "q");  // straight to the stream: no indentation
  XFileClose(&xf);
  EXPECT_EQ(ReadFile("out.txt"), "first\n    a\n\n    b tail\n  c\n\"q\"");
}

TEST_F(XFileTest, WriteQuotedDoublesInnerQuotes) {
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "q.txt", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  EXPECT_EQ(XFileWriteQuoted(xf, "say \"hi\""), XFILE_STATUS_OK);
  EXPECT_EQ(XFileWriteQuoted(xf, ""), XFILE_STATUS_OK);
  EXPECT_EQ(XFileWriteQuoted(xf, "\""), XFILE_STATUS_OK);
  EXPECT_EQ(XFileWriteQuoted(xf, nullptr), XFILE_STATUS_NULLARG);
  // A length of 0 is reported as an argument error and writes nothing.
  EXPECT_EQ(XFileWrite(xf, (void *)"x", 0, nullptr), XFILE_STATUS_NULLARG);
  XFileClose(&xf);
  // The three results stand side by side with no separator: "say ""hi""" then "" then """", which
  // makes nine quotes after hi.
  EXPECT_EQ(ReadFile("q.txt"), "\"say \"\"hi\"\"\"\"\"\"\"\"\"");
}

TEST_F(XFileTest, SwapTablesApplyToBigEndianDataOnly) {
  // Entries are offset and width, ended by a width of 0; an offset of 0 alone ends nothing, as the
  // first entry shows. Widths 2 and 4 are reversed, and the 3-byte field stays as it is.
  const XFileSwapField table[] = {{0, 2}, {2, 4}, {6, 3}, {8, 4}, {0, 0}};
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Put("be.bin", std::string((const char *)bytes, sizeof bytes));
  const struct {
    u32 mode;
    unsigned char expected[9];
  } cases[] = {
      {XFILE_MODE_BIGENDIAN, {2, 1, 6, 5, 4, 3, 7, 8, 9}},  // the field past the read is left
      {XFILE_MODE_BIGENDIAN | XFILE_MODE_LITTLEENDIAN, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {XFILE_MODE_LITTLEENDIAN, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto &c : cases) {
    XFile *xf;
    ASSERT_EQ(XFileOpen(&xf, "be.bin", XFILE_MODE_READ | c.mode), XFILE_STATUS_OK);
    // Zeroed and longer than the file, so a wrong swap of the field at 8, which reaches byte 11,
    // would bring a 0 into the compared bytes.
    unsigned char buf[12] = {0};
    EXPECT_EQ(XFileRead(xf, buf, 12, table), 9);
    EXPECT_EQ(memcmp(buf, c.expected, 9), 0) << c.mode;
    XFileClose(&xf);
  }
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "w.bin", XFILE_MODE_WRITE | XFILE_MODE_BIGENDIAN), XFILE_STATUS_OK);
  unsigned char rec[6] = {1, 2, 3, 4, 5, 6};
  // The same table serves for writing: the first two fields fill the 6 bytes, and the entries at 6
  // and 8 lie past the record and are skipped.
  EXPECT_EQ(XFileWrite(xf, rec, 6, table), XFILE_STATUS_OK);
  XFileClose(&xf);
  EXPECT_EQ(memcmp(rec, "\1\2\3\4\5\6", 6), 0);  // the caller's record is unchanged
  // The explicit length compares exactly six bytes.
  EXPECT_EQ(ReadFile("w.bin"), std::string("\2\1\6\5\4\3", 6));
}

TEST_F(XFileTest, AliasFileRedirectsFromItsOwnDirectory) {
  // The alias for a name is a file of that name plus ".a" that holds the target's name; its line
  // end, here "\r\n", is not part of the target.
  Put("gp/hero.png.a", "art/hero2.png\r\n");
  Put("gp/art/hero2.png", "gp copy");
  Put("art/hero2.png", "base copy");
  Put("plain.txt.a", "plain2.txt\n");
  Put("plain2.txt", "redirected");
  XFilePushPath("gp");
  EXPECT_EQ(Slurp("hero.png"), "gp copy");
  EXPECT_EQ(Slurp("plain.txt"), "redirected");
  EXPECT_EQ(XFileGetPathCount(), 2);  // the nested push is gone again
  EXPECT_STREQ(XFileGetPath(1), "gp");
  // A disk file wins over its alias.
  Put("plain.txt", "itself");
  EXPECT_EQ(Slurp("plain.txt"), "itself");
}

TEST_F(XFileTest, AliasRingsStopWithAMessage) {
  // Two rings: one through two files, one where a name points to itself. Both must end with an
  // error rather than recurse without limit.
  Put("a.txt.a", "b.txt\n");
  Put("b.txt.a", "a.txt\n");
  Put("self.a", "self\n");
  XFile *xf;
  EXPECT_EQ(XFileOpen(&xf, "a.txt", XFILE_MODE_READ), XFILE_STATUS_ERROR);
  EXPECT_EQ(xf, nullptr);
  EXPECT_EQ(XFileOpen(&xf, "self", XFILE_MODE_READ), XFILE_STATUS_ERROR);
  // Each level of an alias pushes a path and takes a record, so giving up deep in the ring has to
  // undo them all.
  EXPECT_EQ(XFileGetPathCount(), 1);
  EXPECT_EQ(XFileGetRecordCount(), 0);
  EXPECT_NE(ReadFile("error.log").find("err: XFileOpen: a.txt - aliases nested more than 16 deep, giving up\n"),
            std::string::npos);
}

TEST_F(XFileTest, WritesNeverLeaveTheWorkingDirectory) {
  Sh("mkdir -p sub");
  XFile *xf;
  // What counts is where the name ends up. "sub/../../escape.txt" goes one level down and two up,
  // "." adds no level, and a backslash separates like a slash.
  const char *refused[] = {"../escape.txt", "sub/../../escape.txt", "..\\escape.txt",
                           "a/./../../escape.txt"};
  for (const char *name : refused) {
    EXPECT_EQ(XFileOpen(&xf, name, XFILE_MODE_WRITE), XFILE_STATUS_ERROR) << name;
    EXPECT_EQ(XFileOpen(&xf, name, XFILE_MODE_APPEND), XFILE_STATUS_ERROR) << name;
  }
  EXPECT_NE(ReadFile("error.log").find(
                "err: XFileOpen: ../escape.txt - writing outside the working directory is not allowed\n"),
            std::string::npos);
  // A leading "/" names a file of the working directory, never an absolute host path.
  std::string abs = dir_ + "_abs.txt";
  EXPECT_EQ(XFileOpen(&xf, abs.c_str(), XFILE_MODE_WRITE), XFILE_STATUS_ERROR);
  // Checked on the host, since a file made at the absolute path would be the real failure.
  EXPECT_NE(access(abs.c_str(), F_OK), 0);
  // This name goes down and up again, so it never leaves the working directory and is allowed.
  ASSERT_EQ(XFileOpen(&xf, "/sub/../inside.txt", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  XFileClose(&xf);
  EXPECT_EQ(access("inside.txt", F_OK), 0);
  // Reading by an absolute name is still allowed.
  Put("r.txt", "readable");
  EXPECT_EQ(Slurp((dir_ + "/r.txt").c_str(), XFILE_MODE_READ | XFILE_MODE_NOSEARCH), "readable");
}

TEST_F(XFileTest, NameCheckStopsTheEngineAbove31Characters) {
  // One name at the limit and one just above it. The directories do not count: the full path of
  // the first is longer than 31 characters and it still opens.
  std::string ok(31, 'n'), bad(32, 'n');
  Put(ok, "fine");
  Put("d/" + bad, "long");
  EXPECT_EQ(Slurp(ok.c_str()), "fine");
  EXPECT_EQ(XFileCheckNameLength("a/b/"), 2);
  EXPECT_EQ(Slurp(("d/" + bad).c_str(), XFILE_MODE_READ | XFILE_MODE_NONAMECHECK), "long");
  // The fatal exit runs in a child process, so the tests go on in this one; the message is then
  // read from the log on disk.
  EXPECT_EXIT(Slurp(("d/" + bad).c_str()), ExitedWith(SYSEXIT_FATAL), "");
  std::string expected = "err: XFileCheckNameLength(: " + dir_ + "/d/" + bad + " > 31 characters\n";
  EXPECT_NE(ReadFile("error.log").find(expected), std::string::npos);
}

// The fuzz builds end a fatal stop by unwinding back to the target: an open stopped by
// a long name, also one reached through an alias, leaves no record and no pushed path.
TEST_F(XFileTest, AFatalStopThatUnwindsOutOfAnOpenLeavesNoRecordOrPath) {
  const std::string bad = "d/" + std::string(32, 'n');
  Put(bad, "long");
  Put("via.txt.a", bad + "\n");
  // FuzzFatalInstall changes the global hooks, so they are kept here and put back at the end;
  // otherwise a fatal stop in a later test would unwind instead of exiting.
  const SystemHooks saved = systemHooks;
  FuzzFatalInstall();
  // The second name reaches the long one through an alias, so the unwinding passes through a
  // nested open with its own record and pushed path.
  for (const std::string &name : {bad, std::string("via.txt")}) {
    XFile *xf = nullptr;
    EXPECT_TRUE(FuzzFatalRun([&] { XFileOpen(&xf, name.c_str(), XFILE_MODE_READ); })) << name;
    EXPECT_EQ(xf, nullptr) << name;
    EXPECT_EQ(XFileGetRecordCount(), 0) << name;
    EXPECT_EQ(XFileGetPathCount(), 1) << name;
  }
  systemHooks = saved;
}

TEST_F(XFileTest, FindPathAndReopenAsImage) {
  Put("gp/f.txt", "found");
  XFilePushPath("gp");
  char out[64];
  EXPECT_EQ(XFileFindPath("f.txt", out, sizeof out), XFILE_STATUS_OK);
  // The answer names the path where the file was found, counted from the base directory.
  EXPECT_STREQ(out, "/gp/f.txt");
  EXPECT_EQ(XFileFindPath("nope.txt", out, sizeof out), XFILE_STATUS_FILENOTFOUND);
  // A failed search empties the buffer, so no earlier answer is left in it.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(XFileFindPath(nullptr, out, sizeof out), XFILE_STATUS_NULLARG);

  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "f.txt", XFILE_MODE_READ | XFILE_MODE_NOIMAGE), XFILE_STATUS_OK);
  EXPECT_EQ(xf->image, nullptr);
  // Takes the address of the handle because the stream is exchanged for an image. A second call on
  // a file that is already an image succeeds.
  ASSERT_EQ(XFileReopenAsImage(&xf), XFILE_STATUS_OK);
  ASSERT_NE(xf->image, nullptr);
  EXPECT_EQ(std::string((const char *)xf->image, (size_t)xf->size), "found");
  EXPECT_EQ(XFileReopenAsImage(&xf), XFILE_STATUS_OK);
  XFileClose(&xf);
  // One close is enough after the exchange, so the reopen left no second open file.
  EXPECT_EQ(XFileGetOpenCount(), 0);
}

TEST_F(XFileTest, ResourceImagesComeFromTheInstalledAllocator) {
  // The allocator hook is passed without captures, so the lambda can reach just these because they
  // are static.
  static std::vector<std::string> *pool = new std::vector<std::string>;
  static char arena[64];
  XFileSetResImageAlloc([](i32 size) -> void * {
    pool->push_back(std::to_string(size));
    return arena;
  });
  Put("r.bin", "resdata");
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "r.bin", XFILE_MODE_READ | XFILE_MODE_RESIMAGE), XFILE_STATUS_OK);
  EXPECT_EQ((void *)xf->image, (void *)arena);
  XFileClose(&xf);
  EXPECT_EQ(std::string(arena, 7), "resdata");  // closing leaves the caller's image alone
  // Asked for once, with the exact file size of 7 and no extra byte for a terminator.
  EXPECT_EQ(*pool, std::vector<std::string>{"7"});
  // The hook outlives the test, so it is taken out again; a later resource image would otherwise
  // land in this arena.
  XFileSetResImageAlloc(nullptr);
}

TEST_F(XFileTest, ChDirJoinsTheCurrentSubdirectory) {
  Put("lvl/one/a.txt", "one");
  EXPECT_EQ(XFileChDir("/lvl/one"), XFILE_STATUS_OK);
  EXPECT_EQ(Slurp("a.txt"), "one");
  // Joined as text: "/lvl/one" and "../two" give "/lvl/two". That directory was never made, so a
  // change of directory does not check that it exists.
  EXPECT_EQ(XFileChDir("../two"), XFILE_STATUS_OK);
  EXPECT_STREQ(XFileGetSubDir(), "/lvl/two");
  EXPECT_EQ(XFileChDir(nullptr), XFILE_STATUS_NULLARG);
}

TEST_F(XFileTest, UnInitClosesEveryFile) {
  Put("u.txt", "u");
  XFile *a, *b;
  ASSERT_EQ(XFileOpen(&a, "u.txt", XFILE_MODE_READ), XFILE_STATUS_OK);
  ASSERT_EQ(XFileOpen(&b, "u.txt", XFILE_MODE_READ | XFILE_MODE_NOIMAGE), XFILE_STATUS_OK);
  // Logged before the shutdown, while the path stack is still there to print.
  XFileLogPathStack(LOG_BOOT, "u.txt");
  // Closes both kinds, image and stream. The handles a and b are dead afterwards, so the test does
  // not close them itself.
  XFileUnInit();
  EXPECT_EQ(XFileGetOpenCount(), 0);
  EXPECT_EQ(BootLines("XFileUnInit: UnInitializing").size(), 1u);
  EXPECT_EQ(BootLines("XFileLogPathStack: searched = /u.txt").size(), 1u);
}

// Paths longer than the 32-bit engine's 128 bytes are kept whole, and one too long for the
// layer is refused rather than cut into another file's name.
TEST_F(VfsTest, LongWorkingDirectoryAndOverlongNames) {
  // Two levels of 150 characters exceed 128 together, while one level stays below the usual
  // 255-character limit of the host for a single name.
  std::string deep(150, 'd');
  Sh("mkdir -p " + deep + "/" + deep);
  // The directory has to change before Start, which is why this test uses the plain fixture and
  // not the one that has already started the layer.
  ASSERT_EQ(chdir((deep + "/" + deep).c_str()), 0);
  Start();
  Put("x.txt", "deep");
  EXPECT_EQ(Slurp("x.txt"), "deep");
  std::string longName;
  // 40 times 27 characters plus "x.txt" makes 1085.
  for (int i = 0; i < 40; i++) longName += "abcdefghijklmnopqrstuvwxyz/";
  longName += "x.txt";
  EXPECT_EQ(Slurp(longName.c_str()), "<XFILE_STATUS_FILENOTFOUND: file not found>");
}

// The engine runs in "game", a subdirectory of the test's directory, which stands for the
// host's root: a name from data must never read what lies there.
class XFileReachTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    Put("outside.txt", "host");
    Put("dirlist.txt", "hostfile.pcx|1|2\n");
    Put("shared/s.txt", "shared");
    Put("game/in.txt", "inside");
    Put("game/sub/deep.txt", "deep");
    // Start must come after this step, so that "game" becomes the base directory and the files
    // written above it lie outside.
    ASSERT_EQ(chdir("game"), 0);
    Start();
  }
  static std::string Listing(const char *path) {
    std::string names;
    if (!XDirOpen(path, nullptr)) return "<none>";
    while (const char *name = XDirRead(-1, nullptr, nullptr, nullptr)) names += std::string(name) + " ";
    XDirClose();
    return names;
  }
  static std::string Warnings() { return ReadFile("warning.log"); }
};

TEST_F(XFileReachTest, NamesOutsideTheGameAreNotFoundAndNamedOnce) {
  const std::string absOutside = dir_ + "/outside.txt", absInside = dir_ + "/game/in.txt";
  // Climbing with either kind of slash, climbing from a leading "/", and a true absolute path. The
  // open without a search must refuse them as well, since it skips the game paths but not this
  // rule.
  const char *outside[] = {"../outside.txt", "sub/../../outside.txt", "..\\outside.txt",
                           "/../outside.txt", absOutside.c_str()};
  for (const char *name : outside) {
    EXPECT_EQ(Slurp(name), "<XFILE_STATUS_FILENOTFOUND: file not found>") << name;
    EXPECT_EQ(Slurp(name, XFILE_MODE_READ | XFILE_MODE_NOSEARCH),
              "<XFILE_STATUS_FILENOTFOUND: file not found>") << name;
  }
  char out[256];
  // FindPath has to refuse too, or it would reveal which host files exist.
  EXPECT_EQ(XFileFindPath("/etc/passwd", out, sizeof out), XFILE_STATUS_FILENOTFOUND);
  EXPECT_EQ(XFileFindPath("../../../../../../../../../../etc/passwd", out, sizeof out),
            XFILE_STATUS_FILENOTFOUND);
  // One line per refused open, however many passes refused it.
  std::string line = "wrn: XFileOpen: ../outside.txt - " + dir_ + "/game/../outside.txt lies "
                     "outside the game's directories, not read\n";
  std::string warnings = Warnings();
  ASSERT_NE(warnings.find(line), std::string::npos) << warnings;
  size_t count = 0;
  // Stepping one past a match keeps the search from finding the same line again.
  for (size_t at = 0; (at = warnings.find("XFileOpen: ../outside.txt -", at)) != std::string::npos; at++) count++;
  EXPECT_EQ(count, 2u);  // the search and the NOSEARCH open above

  // All of these mean the same file: a leading slash of either kind stands for the game's root,
  // ".." is fine while it stays inside, and a full host path is accepted if it leads into the
  // game.
  const char *inside[] = {"in.txt", "/in.txt", "\\in.txt", "sub/../in.txt", "/sub/../in.txt",
                          absInside.c_str()};
  for (const char *name : inside) {
    EXPECT_EQ(Slurp(name), "inside") << name;
    EXPECT_EQ(Slurp(name, XFILE_MODE_READ | XFILE_MODE_NOSEARCH), "inside") << name;
  }
  EXPECT_EQ(Slurp("/sub/deep.txt"), "deep");
}

TEST_F(XFileReachTest, GamePathsOutsideTheGameAreStillRead) {
  // A pushed game path widens what may be read to that directory, even though it lies outside the
  // base.
  XFilePushPath("../shared");
  EXPECT_EQ(Slurp("s.txt"), "shared");
  // The rule looks at where a name leads, so the file opens by the climbing name as well as
  // through the search.
  EXPECT_EQ(Slurp("../shared/s.txt"), "shared");
  char out[256];
  ASSERT_EQ(XFileFindPath("s.txt", out, sizeof out), XFILE_STATUS_OK);
  // Found through the game path, its absolute path reads again (the image loader's cache
  // and listing names are made from it).
  EXPECT_EQ(Slurp(out), "shared") << out;
  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "s.txt", XFILE_MODE_READ | XFILE_MODE_NOIMAGE), XFILE_STATUS_OK);
  // The reopen must accept a file outside the base too, as long as a game path covers it.
  ASSERT_EQ(XFileReopenAsImage(&xf), XFILE_STATUS_OK);
  EXPECT_EQ(std::string((const char *)xf->image, (size_t)xf->size), "shared");
  XFileClose(&xf);
  // The push allows "../shared" and not its parent, so the neighbouring file stays out of reach.
  EXPECT_EQ(Slurp("../outside.txt"), "<XFILE_STATUS_FILENOTFOUND: file not found>");
  EXPECT_EQ(Listing("../shared"), "s.txt ");
}

TEST_F(XFileReachTest, ListingsOutsideTheGameListNothing) {
  const std::string abs = dir_;
  // Both relative and absolute ways out, including one that first enters a real subdirectory.
  for (const char *path : {"..", "../", "/etc", "../../../../../../../../../../etc", abs.c_str(),
                           "sub/../.."})
    EXPECT_EQ(Listing(path), "<none>") << path;
  EXPECT_NE(Warnings().find("wrn: XDirOpen: .. - " + dir_ + "/game/.. lies outside the game's "
                            "directories, not listed\n"),
            std::string::npos)
      << Warnings();
  // The game's root, by "" or "/", and its directories still list; the stand-in root's
  // "dirlist.txt" never joins them.
  for (const char *root : {"", "/"}) {
    std::string names = Listing(root);
    EXPECT_NE(names.find("in.txt "), std::string::npos) << names;
    EXPECT_NE(names.find("sub "), std::string::npos) << names;
    // The "dirlist.txt" one level up names "hostfile.pcx"; seeing it here would mean that "/" was
    // taken as the root above the game.
    EXPECT_EQ(names.find("hostfile"), std::string::npos) << names;
    EXPECT_EQ(names.find("outside"), std::string::npos) << names;
  }
  EXPECT_EQ(Listing("sub"), "deep.txt ");
  EXPECT_EQ(Listing("/sub"), "deep.txt ");
  EXPECT_EQ(Listing("sub/../sub"), "deep.txt ");
}
