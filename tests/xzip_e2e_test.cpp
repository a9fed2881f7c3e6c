// The engine started in a game directory holding real zip archives.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {

// Makes archive in the game directory from {member, content} pairs with the zip tool.
void Zip(const E2EGame &game, const std::string &archive,
         const std::vector<std::pair<std::string, std::string>> &files) {
  std::string src = game.Path(".zipsrc_" + archive);
  std::string names;
  for (const auto &f : files) {
    game.Write(".zipsrc_" + archive + "/" + f.first, f.second);
    names += " '" + f.first + "'";
  }
  std::string cmd = "cd '" + src + "' && zip -q -X '" + game.Path(archive) + "'" + names +
                    " && cd / && rm -rf '" + src + "'";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

size_t Find(const std::string &text, const std::string &needle) { return text.find(needle); }

}  // namespace

TEST(XZipE2E, ArchivesMountInOrderAndServeStartUpFiles) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  Zip(game, "pak1.zip", {{"real.cfg", "// from pak1\n"}});
  Zip(game, "pak0.zip", {{"autoexec.cfg.a", "real.cfg"}, {"real.cfg", "// from pak0\n"}});
  Zip(game, "extra.PK3", {{"x.txt", "x"}});
  Zip(game, "old.zip.bak", {{"x.txt", "old"}});
  ASSERT_EQ(system(("printf 'Brume test data' | zip -q -z '" + game.Path("pak1.zip") + "'").c_str()), 0);
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::string boot = game.Read("boot.log");
  size_t extra = Find(boot, "XZipAddPath: Found /extra.PK3\n");
  size_t pak0 = Find(boot, "XZipAddPath: Found /pak0.zip\n");
  size_t pak1 = Find(boot, "XZipAddPath: Found /pak1.zip\n");
  ASSERT_NE(extra, std::string::npos) << boot;
  ASSERT_NE(pak0, std::string::npos);
  ASSERT_NE(pak1, std::string::npos);
  EXPECT_LT(extra, pak0);  // byte order: capitals first
  EXPECT_LT(pak0, pak1);
  EXPECT_EQ(Find(boot, "old.zip.bak"), std::string::npos);
  EXPECT_NE(Find(boot, "bt!: pak1.zip : Brume test data\n"), std::string::npos);
  EXPECT_NE(Find(boot, "XZipUnInit: Closing /pak1.zip\n"), std::string::npos);
  // "autoexec.cfg" came through the alias member, so it was found.
  EXPECT_EQ(Find(boot, "CommandParseFile: autoexec.cfg"), std::string::npos) << boot;
}

TEST(XZipE2E, GarbageArchiveEndsTheEngine) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}, {"broken.zip", "not a zip archive"}});
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 314 & 0xff);
  EXPECT_NE(Find(game.Read("error.log"), "err: XZipAdd: unable to unzOpen broken.zip - internal unzip error\n"),
            std::string::npos);
}

// A directory named like an archive ended start-up as a damaged archive.
TEST(XZipE2E, ADirectoryNamedLikeAnArchiveIsNoArchive) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}, {"sub.zip/inside.txt", "x"}, {"old.PK3/keep", ""}});
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 0) << game.Read("error.log");
  EXPECT_EQ(Find(game.Read("boot.log"), "XZipAddPath: Found"), std::string::npos);
}
