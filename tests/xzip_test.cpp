// Zip and pk3 archives made by the zip tool, mounted into the game paths.
#include <gtest/gtest.h>

#include "vfs_fixture.h"

#include "core/mem.h"
#include "core/system.h"

using Files = std::vector<std::pair<std::string, std::string>>;

TEST_F(VfsTest, ArchivesMountInNameOrderAndTheLaterOneWins) {
  Zip("b.zip", {{"same.txt", "from b"}, {"b_only.txt", "bee"}});
  Zip("a.zip", {{"same.txt", "from a"}, {"sub/deep.txt", "deep"}});
  Zip("gp/c.PK3", {{"same.txt", "from c"}});
  Zip("gp/skip.zip.bak", {{"same.txt", "from bak"}});
  Start();
  XFilePushPath("gp");
  EXPECT_EQ(BootLines("XZipAddPath: Found"),
            (std::vector<std::string>{"bt!: XZipAddPath: Found /a.zip", "bt!: XZipAddPath: Found /b.zip",
                                      "bt!: XZipAddPath: Found gp/c.PK3"}));
  EXPECT_EQ(BootLines("Finished loading /a.zip")[0],
            "bt!: XZipAddPath: Finished loading /a.zip (2 files)");
}

TEST_F(VfsTest, MembersReadLikeFilesOfTheirGamePath) {
  Zip("b.zip", {{"same.txt", "from b"}});
  Zip("a.zip", {{"same.txt", "from a"}, {"sub/deep.txt", "deep"}});
  Zip("gp/c.pk3", {{"same.txt", "from c"}});
  Start();
  XFilePushPath("gp");
  EXPECT_EQ(Slurp("same.txt"), "from c");
  EXPECT_EQ(Slurp("sub/deep.txt"), "deep");
  XFilePopPath(nullptr, 0);
  EXPECT_EQ(Slurp("same.txt"), "from b");
  // A file on disk wins over any member of its game path.
  Put("same.txt", "disk");
  EXPECT_EQ(Slurp("same.txt"), "disk");
  // Member paths compare with case.
  EXPECT_EQ(Slurp("SUB/deep.txt"), "<XFILE_STATUS_FILENOTFOUND: file not found>");
  EXPECT_EQ(XZipFind("/sub/Deep.txt"), nullptr);
  ASSERT_NE(XZipFind("/sub/deep.txt"), nullptr);
  EXPECT_EQ(XZipFind(nullptr), nullptr);
  // A directory of an archive is no file.
  EXPECT_EQ(Slurp("sub"), "<XFILE_STATUS_FILENOTFOUND: file not found>");

  XFile *xf;
  ASSERT_EQ(XFileOpen(&xf, "sub/deep.txt", XFILE_MODE_READ | XFILE_MODE_NOIMAGE), XFILE_STATUS_OK);
  EXPECT_TRUE(xf->mode & XFILE_MODE_ARCHIVE);
  EXPECT_EQ(xf->image, nullptr);
  EXPECT_EQ(xf->file, nullptr);
  EXPECT_EQ(xf->size, 4);
  EXPECT_NE(xf->mtime, 0u);
  char where[64];
  EXPECT_EQ(XFileFindPath("sub/deep.txt", where, sizeof where), XFILE_STATUS_OK);
  EXPECT_STREQ(where, "/sub/deep.txt");
  ASSERT_EQ(XFileReopenAsImage(&xf), XFILE_STATUS_OK);
  EXPECT_EQ(std::string((const char *)xf->image, 4), "deep");
  EXPECT_EQ(XFileClose(&xf), XFILE_STATUS_OK);
  // The archive layer puts the caller's string table back.
  i32 mine = StrTableCreateSelect("language_table");
  XZipFind("/sub/deep.txt");
  EXPECT_EQ(StrTableGetCurrent(), mine);
}

TEST_F(VfsTest, AliasesOnDiskAndInArchivesRedirect) {
  Zip("pak.zip", {{"hero.png.a", "art/hero_v2.png"},
                  {"art/hero_v2.png", "v2"},
                  {"hidden.txt", "member"},
                  {"hidden.txt.a", "other.txt\n"},
                  {"other.txt", "other"},
                  {"exact.a", std::string(1024, 'x')}});
  Put("ondisk.txt.a", "art/hero_v2.png\n");
  Start();
  EXPECT_EQ(Slurp("hero.png"), "v2");
  EXPECT_EQ(Slurp("ondisk.txt"), "v2");
  EXPECT_EQ(Slurp("hidden.txt"), "other");  // an alias hides a member of that name
  Put("hidden.txt", "disk");
  EXPECT_EQ(Slurp("hidden.txt"), "disk");  // but not a disk file
  // A full 1024-byte alias member still has room for its terminator.
  EXPECT_EQ(Slurp("exact"), "<XFILE_STATUS_FILENOTFOUND: file not found>");
  // Following aliases again and again mounts nothing twice.
  for (int i = 0; i < 20; i++) Slurp("hero.png");
  EXPECT_EQ(XZipArchiveCount(), 1);
  EXPECT_EQ(BootLines("XZipAddPath: Found").size(), 1u);
}

TEST_F(VfsTest, HugeAliasMemberStopsTheEngine) {
  Zip("pak.zip", {{"big.a", std::string(1025, 'x')}});
  Start();
  EXPECT_EXIT(Slurp("big"), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_NE(ReadFile("error.log").find(
                "err: XFileOpen: Alias file /big.a is frigging huge, cant load it (1025 bytes, max is 1024)\n"),
            std::string::npos);
}

TEST_F(VfsTest, ListsTheMembersDirectlyInADirectory) {
  Zip("gp/pak.zip", {{"sub/a.png", "aa"}, {"sub/b.png", "bbb"}, {"sub/deeper/c.png", "c"},
                     {"top.txt", "t"}, {"empty.txt", ""}});
  Start();
  XFilePushPath("gp");
  auto list = [](const char *dir) {
    std::vector<std::string> out;
    if (XZipDirOpen(dir))
      for (i32 i = 0; XZipDirGet(i); i++)
        out.push_back(std::string(XZipDirGet(i)->pathText) + ":" + std::to_string(XZipDirGet(i)->size));
    XZipDirClose();
    return out;
  };
  EXPECT_EQ(list("/gp/sub"),
            (std::vector<std::string>{"/gp/sub/a.png:2", "/gp/sub/b.png:3", "/gp/sub/deeper:0"}));
  EXPECT_EQ(list("/gp"), (std::vector<std::string>{"/gp/sub:0", "/gp/top.txt:1"}));
  EXPECT_EQ(list("/"), (std::vector<std::string>{"/gp:0"}));
  EXPECT_EQ(list("/gp/nothing"), std::vector<std::string>{});
  EXPECT_EQ(list("/gp/sub/"), std::vector<std::string>{});
  EXPECT_EQ(XZipFind("/gp/empty.txt"), nullptr);  // empty members are never entered
  EXPECT_EQ(XZipDirGet(-1), nullptr);
}

TEST_F(VfsTest, CommentsAreLoggedAndUnreadableMembersRefused) {
  Zip("pak.zip", {{"plain.txt", "plain"}});
  Sh("printf 'Made for testing' | zip -q -z pak.zip");
  Zip("locked.zip", {{"secret.txt", "secret"}}, "-P pass");
  Zip("bz.zip", {{"bz.txt", std::string(100, 'b')}}, "-Z bzip2");
  Start();
  EXPECT_EQ(BootLines("pak.zip : ")[0], "bt!: pak.zip : Made for testing");
  EXPECT_EQ(Slurp("plain.txt"), "plain");
  EXPECT_EQ(XZipFind("/secret.txt"), nullptr);
  EXPECT_EQ(XZipFind("/bz.txt"), nullptr);
  std::string err = ReadFile("error.log");
  EXPECT_NE(err.find("err: XZipAdd: locked.zip - member secret.txt is encrypted, skipped\n"), std::string::npos);
  EXPECT_NE(err.find("err: XZipAdd: bz.zip - member bz.txt uses compression method 12, skipped\n"),
            std::string::npos);
}

TEST_F(VfsTest, GarbageArchiveStopsTheEngine) {
  Put("broken.zip", "this is no zip archive at all");
  EXPECT_EXIT(Start(), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_NE(ReadFile("error.log").find("err: XZipAdd: unable to unzOpen broken.zip - internal unzip error\n"),
            std::string::npos);
}

TEST_F(VfsTest, CorruptMemberDataStopsTheEngine) {
  Zip("pak.zip", {{"data.txt", std::string(4000, 'z')}});
  // Flip bytes inside the compressed data, which starts after the 30-byte local header and name.
  Sh("printf '\\377\\377\\377\\377' | dd of=pak.zip bs=1 seek=45 conv=notrunc status=none");
  Start();
  EXPECT_EXIT(Slurp("data.txt"), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_NE(ReadFile("error.log").find("err: XZipGetFile: /pak.zip - unable to unzReadCurrentFile /data.txt"),
            std::string::npos);
}

// Heap bytes at the start of a read, for the stop's report of what the read took.
static i32 heldBefore;

// A member that claims more than its archive can hold is refused before a buffer of
// that size is taken: a stored one beyond the bytes left, a deflated one beyond what
// deflate can make of them, and any beyond the largest file of a game. The stop reports
// how much the heap grew in the read.
TEST_F(VfsTest, MembersClaimingMoreThanTheArchiveHoldsAreRefused) {
  const std::string unzip = "err: XZipGetFile: /pak.zip - unable to unzReadCurrentFile /big.bin - internal "
                            "unzip error - rc -103\n";
  const std::string huge = "err: XZipGetFile: /pak.zip - member /big.bin is 2147483392 bytes, more than the "
                           "268435456 a file of a game may have\n";
  struct Case {
    const char *flags;
    std::string content;
    u32 claim;
    const std::string &error;
  } cases[] = {{"-0", "x", 2u << 20, unzip},
               {"-9", std::string(2000, 'x'), 200u << 20, unzip},
               {"-0", "x", 0x7FFFFF00u, huge},
               {"-9", std::string(2000, 'x'), 0x7FFFFF00u, huge}};
  for (const Case &c : cases) {
    Zip("pak.zip", {{"big.bin", c.content}}, c.flags);
    std::string zip = ReadFile("pak.zip");
    // The uncompressed size: 22 bytes into the local header, 24 into the central entry.
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    const char claim[4] = {(char)c.claim, (char)(c.claim >> 8), (char)(c.claim >> 16), (char)(c.claim >> 24)};
    for (size_t at : {(size_t)22, central + 24}) zip.replace(at, 4, claim, 4);
    Put("pak.zip", zip);
    Start();
    systemHooks.interpDumpCallstack = [] { fprintf(stderr, "grew by %d\n", memAllocatedBytes - heldBefore); };
    heldBefore = memAllocatedBytes;
    EXPECT_EXIT(Slurp("big.bin"), ExitedWith(SYSEXIT_FATAL), "grew by [0-9]{1,5}\n") << c.flags << " " << c.claim;
    EXPECT_NE(ReadFile("error.log").find(c.error), std::string::npos) << c.flags << " " << c.claim;
    systemHooks.interpDumpCallstack = nullptr;
    XDirUnInit();
    XFileUnInit();
    XZipUnInit();
    XZipInit();
    unlink("error.log");
    unlink("pak.zip");
  }
}

TEST_F(VfsTest, AddPathWhileAListingIsOpenIsFatal) {
  Zip("gp/pak.zip", {{"x.txt", "x"}});
  Start();
  XFilePushPath("gp");
  ASSERT_TRUE(XZipDirOpen("/gp"));
  EXPECT_EXIT(XFilePushPath("gp"), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_EXIT(XZipDirOpen("/gp"), ExitedWith(SYSEXIT_FATAL), "");
  std::string err = ReadFile("error.log");
  EXPECT_NE(err.find("err: XZipAddPath: attempt to add path gp while a directory was open\n"), std::string::npos);
  EXPECT_NE(err.find("err: XZipDirOpen: attempt to use nested xdirs to open path /gp\n"), std::string::npos);
}

TEST_F(VfsTest, UnInitClosesEveryArchive) {
  Zip("pak.zip", {{"x.txt", "x"}});
  Start();
  XZipUnInit();
  EXPECT_EQ(BootLines("XZipUnInit: Closing")[0], "bt!: XZipUnInit: Closing /pak.zip");
  EXPECT_EQ(XZipCompareArchiveNames("pak0", "pak1"), -1);
  EXPECT_EQ(XZipCompareArchiveNames("b", "a"), 1);
  EXPECT_EQ(XZipCompareArchiveNames("\xe9", "a"), -1);  // signed bytes
  EXPECT_EQ(XZipCompareArchiveNames(nullptr, "a"), 0);
}
