// Where the engine may read and write: names from data never reach the host's other
// files, and a save replaces only what the engine may replace, in the way it should.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e.h"

namespace {

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The engine runs in "game"; the test's directory around it stands for the host's root.
TEST(FileReach, NamesFromDataStayInsideTheGame) {
  E2EGame game({{"outside.txt", "host"},
                {"outside.p", "{ }\n"},
                {"dirlist.txt", "hostfile.pcx|1|2\n"},
                {"game/default_cursor.pcx", E2EMakePcx8(8, 8)},
                {"game/in.txt", "inside"},
                {"game/sub/x.txt", "x"},
                {"game/indexed.p", "{ Indexed = true; }\n"}});
  const std::string abs = game.dir;
  game.Write("game/autoexec.q7",
             "{\n  @BOOT\n  {\n    resid s, root;\n"
             "    LogStr(0, \"outside %i %i %i %i\\n\", FileExist(\"../outside.txt\"), FileExist(\"" +
                 abs + "/outside.txt\"), FileExist(\"/etc/passwd\"), "
                 "FileExist(\"../../../../../../../../../../etc/passwd\"));\n"
                 "    LogStr(0, \"inside %i %i %i %i\\n\", FileExist(\"in.txt\"), FileExist(\"/in.txt\"), "
                 "FileExist(\"sub/../in.txt\"), FileExist(\"" + abs + "/game/in.txt\"));\n"
                 "    s = ResCreateWithPropFile(\"StrList\", \"s\", \"indexed.p\");\n"
                 "    StrListLoadDir(s, \"..\"); StrListLoadDir(s, \"/etc\"); StrListLoadDir(s, \"" + abs +
                 "\");\n"
                 "    StrListLoadDir(s, \"../../../../../../../../../../etc\");\n"
                 "    LogStr(0, \"listed [%s]\\n\", StrListAt(s, 0));\n"
                 "    root = ResCreateWithPropFile(\"StrList\", \"root\", \"indexed.p\");\n"
                 "    StrListLoadDir(root, \"/\");\n"
                 "    StrListToFile(root, \"root.txt\");\n"
                 "    LogStr(0, \"loadas %i\\n\", ResLoadAs(\"StrList\", \"o\", \"../outside.p\"));\n"
                 "  }\n}\n");
  game.runIn = "game";
  E2EResult r = game.Run({"!wait game/boot.log startup complete", "quit"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string boot = game.Read("game/boot.log");
  for (const char *line : {"outside 0 0 0 0\n", "inside 1 1 1 1\n", "listed []\n", "loadas 0\n"})
    EXPECT_TRUE(Contains(boot, line)) << line << boot;
  std::string root = game.Read("game/root.txt");
  EXPECT_TRUE(Contains(root, "in.txt\n")) << root;
  EXPECT_FALSE(Contains(root, "outside")) << root;
  EXPECT_FALSE(Contains(root, "hostfile")) << root;
  // The cursor's listing and cache are the game's own.
  EXPECT_FALSE(Contains(game.Read("game/dirlist.txt"), "hostfile")) << game.Read("game/dirlist.txt");
  std::string warnings = game.Read("game/warning.log");
  EXPECT_TRUE(Contains(warnings, "wrn: XFileOpen: ../outside.txt - " + abs +
                                     "/game/../outside.txt lies outside the game's directories, not read\n"))
      << warnings;
  EXPECT_TRUE(Contains(warnings, "wrn: XDirOpen: .. - " + abs +
                                     "/game/.. lies outside the game's directories, not listed\n"))
      << warnings;
}

// With a private mount namespace (root, as in CI) the host's real root gets a listing and a
// cursor cache that only this engine sees: a game without its own must not take them.
TEST(FileReach, TheHostRootsListingAndCursorCacheAreNeverRead) {
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and unshare for a private view of /";
  const std::string boot = "{\n  @BOOT\n  {\n  }\n}\n";
  E2EGame host({{"game/default_cursor.pcx", E2ESolidPcx8(8, 8, 0x00FF00)}, {"game/autoexec.q7", boot}});
  // A valid cache of another cursor, newer than the game's: the engine makes it, in a game of
  // its own, and it is planted in the private root.
  E2EGame other({{"default_cursor.pcx", E2ESolidPcx8(16, 4, 0xFF0000)}, {"autoexec.q7", boot}});
  E2EResult made = other.Run({"!wait boot.log startup complete", "quit"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(other.Exists("default_cursor.im1"));
  const std::string t = host.dir, game = host.dir + "/game";
  const std::string engine = BRUME_ENGINE, engineDir = engine.substr(0, engine.rfind('/'));
  std::string script =
      "set -e; mount --make-rprivate /; mkdir -p '" + t + "/ovl'; mount -t tmpfs tmpfs '" + t +
      "/ovl'; cd '" + t + "/ovl'; mkdir u w m;"
      " printf 'hostfile.pcx|1|2\\n' > u/dirlist.txt; cp '" + other.Path("default_cursor.im1") +
      "' u/default_cursor.im1; touch -d '+1 hour' u/default_cursor.im1;"
      " mount -t overlay overlay -o lowerdir=/,upperdir=u,workdir=w m;"
      " mount --rbind /proc m/proc; mount --rbind /dev m/dev;"
      // The game and the engine may lie on other file systems than "/".
      " mkdir -p 'm" + game + "' 'm" + engineDir + "'; mount --bind '" + game + "' 'm" + game +
      "'; mount --bind '" + engineDir + "' 'm" + engineDir + "'; cd /; set +e; echo quit | chroot '" + t + "/ovl/m' sh -c \"cd '" + game +
      "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " BRUME_ENGINE
      " >/dev/null 2>&1\"; echo rc=$?";
  std::string out = host.Shell("unshare -m sh -c \"" + [&] {
    std::string quoted;
    for (char c : script) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
      quoted += c;
    }
    return quoted;
  }() + "\"").second;
  // Without "rc=" the private view could not be made (no overlay, mounts not allowed).
  if (!Contains(out, "rc=")) GTEST_SKIP() << "no private view of / here: " << out;
  ASSERT_TRUE(Contains(out, "rc=0")) << out;
  std::string listing = host.Read("game/dirlist.txt");
  EXPECT_TRUE(Contains(listing, "default_cursor.pcx|")) << listing;
  EXPECT_FALSE(Contains(listing, "hostfile")) << listing;
  // The game's cursor was decoded from its own image and cached beside it.
  EXPECT_TRUE(host.Exists("game/default_cursor.im1"));
  EXPECT_NE(host.Read("game/default_cursor.im1"), other.Read("default_cursor.im1"));
}

// Runs the engine as "nobody" when the tests run as root, so that file permissions bind it;
// skips where there is no such user. That user may not reach the build (a checkout in
// root's home), so it runs a copy of the engine in the test's directory.
void RunAsOrdinaryUser(E2EGame &game) {
  if (geteuid() != 0) return;
  struct passwd *pw = getpwnam("nobody");
  if (!pw) GTEST_SKIP() << "no user \"nobody\" to run the engine as";
  game.runAsUid = (int)pw->pw_uid;
  game.runAsGid = (int)pw->pw_gid;
  game.command = {game.dir + "/engine"};
  ASSERT_EQ(system(("cp '" BRUME_ENGINE "' '" + game.dir + "/engine' && chown -R -h " + std::to_string(pw->pw_uid) +
                    ":" + std::to_string(pw->pw_gid) + " '" + game.dir + "' && chmod 0755 '" + game.dir + "'")
                       .c_str()),
            0);
}

mode_t ModeOf(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(FileReach, SavesReplaceOnlyWhatTheyMayAndWriteThroughLinks) {
  const std::string old = "old\n";
  E2EGame game({{"outside.txt", old},
                {"victim.txt", old},
                {"game/default_cursor.pcx", E2EMakePcx8(8, 8)},
                {"game/pic.pcx", E2EMakePcx8(4, 4)},
                {"game/fruit.p", "{ Indexed = true; }\n"},
                {"game/locked.txt", old},
                {"game/locked.p", old},
                {"game/autoexec.cfg", old},
                {"game/dirlist.txt", old},
                {"game/default_cursor.im1", old},
                {"game/kept.txt", old},
                {"game/real/target.txt", old},
                {"game/autoexec.q7",
                 "{\n  @BOOT\n  {\n    resid fruit;\n"
                 "    fruit = ResCreateWithPropFile(\"StrList\", \"fruit\", \"fruit.p\");\n"
                 "    StrListAppend(fruit, \"Apple\");\n"
                 "    LogStr(0, \"pic %i\\n\", ResByName(\"pic.pcx\") != RES_INVALID);\n"
                 "    LogStr(0, \"locked %i\\n\", StrListToFile(fruit, \"locked.txt\"));\n"
                 "    LogStr(0, \"saveas %i\\n\", ResSaveAs(fruit, \"locked.p\"));\n"
                 "    LogStr(0, \"link %i\\n\", StrListToFile(fruit, \"link.txt\"));\n"
                 "    LogStr(0, \"dangling %i\\n\", StrListToFile(fruit, \"dangling.txt\"));\n"
                 "    LogStr(0, \"outlink %i\\n\", StrListToFile(fruit, \"outlink.txt\"));\n"
                 "    LogStr(0, \"kept %i\\n\", StrListToFile(fruit, \"kept.txt\"));\n"
                 "    LogStr(0, \"planted %i\\n\", StrListToFile(fruit, \"planted.txt\"));\n"
                 "  }\n}\n"}});
  const std::string g = game.dir + "/game/";
  ASSERT_EQ(symlink("real/target.txt", (g + "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("real/new.txt", (g + "dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink("../outside.txt", (g + "outlink.txt").c_str()), 0);
  ASSERT_EQ(symlink("../victim.txt", (g + "planted.txt.tmp").c_str()), 0);
  // A stale cache, older than its image, that the engine would rewrite.
  ASSERT_EQ(system(("touch -d @1 '" + g + "default_cursor.im1'").c_str()), 0);
  RunAsOrdinaryUser(game);
  if (IsSkipped() || HasFatalFailure()) return;
  for (const char *name : {"locked.txt", "locked.p", "autoexec.cfg", "dirlist.txt", "default_cursor.im1"})
    ASSERT_EQ(chmod((g + name).c_str(), 0444), 0) << name;
  ASSERT_EQ(chmod((g + "kept.txt").c_str(), 0640), 0);
  game.runIn = "game";
  E2EResult r = game.Run({"!wait game/boot.log startup complete", "quit"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string boot = game.Read("game/boot.log");
  for (const char *line : {"pic 1\n", "locked 0\n", "saveas 0\n", "link 1\n", "dangling 1\n", "outlink 0\n",
                           "kept 1\n", "planted 1\n"})
    EXPECT_TRUE(Contains(boot, line)) << line << boot;

  // Files the process may not write are refused and untouched, whichever writer it was.
  std::string errors = game.Read("game/error.log");
  for (const char *name : {"locked.txt", "locked.p", "autoexec.cfg", "dirlist.txt", "default_cursor.im1"}) {
    EXPECT_EQ(game.Read(std::string("game/") + name), old) << name;
    EXPECT_EQ(ModeOf(g + name) & 07777, 0444u) << name;
    // autoexec.cfg is written by its relative name, the others by their host paths.
    std::string path = std::string(name) == "autoexec.cfg" ? name : g + name;
    if (geteuid() == 0) {
      EXPECT_TRUE(Contains(errors, "err: XFileOpen: " + path +
                                       " - Permission denied, the file is left unchanged\n"))
          << name << errors;
    }
  }
  // A link is written through and stays a link; one that leads outside is refused.
  EXPECT_TRUE(S_ISLNK(ModeOf(g + "link.txt")));
  EXPECT_EQ(game.Read("game/real/target.txt"), game.Read("game/kept.txt"));
  EXPECT_NE(game.Read("game/real/target.txt"), old);
  EXPECT_TRUE(S_ISLNK(ModeOf(g + "dangling.txt")));
  EXPECT_EQ(game.Read("game/real/new.txt"), game.Read("game/kept.txt"));
  EXPECT_FALSE(game.Exists("game/real/target.txt.tmp"));
  EXPECT_TRUE(S_ISLNK(ModeOf(g + "outlink.txt")));
  EXPECT_EQ(game.Read("outside.txt"), old);
  EXPECT_TRUE(Contains(errors, "outside.txt: writing outside the working directory is not allowed\n"))
      << errors;
  // A replaced file keeps its mode.
  EXPECT_NE(game.Read("game/kept.txt"), old);
  EXPECT_EQ(ModeOf(g + "kept.txt") & 07777, 0640u);
  // A link planted at the temporary name is removed, never written through.
  EXPECT_EQ(game.Read("victim.txt"), old);
  EXPECT_TRUE(S_ISREG(ModeOf(g + "planted.txt")));
  EXPECT_EQ(game.Read("game/planted.txt"), game.Read("game/kept.txt"));
  EXPECT_FALSE(game.Exists("game/planted.txt.tmp"));
}

}  // namespace
