// Where the engine may read and write: names from data never reach the host's other
// files, and a save replaces only what the engine may replace, in the way it should.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "twins.h"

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
  EXPECT_FALSE(TwinLeft(game.Path("game/real/target.txt.tmp")));
  EXPECT_TRUE(S_ISLNK(ModeOf(g + "outlink.txt")));
  EXPECT_EQ(game.Read("outside.txt"), old);
  EXPECT_TRUE(Contains(errors, "outside.txt: writing outside the working directory is not allowed\n"))
      << errors;
  // A replaced file keeps its mode.
  EXPECT_NE(game.Read("game/kept.txt"), old);
  EXPECT_EQ(ModeOf(g + "kept.txt") & 07777, 0640u);
  // A link planted at a temporary name is never written through, nor removed: the engine's
  // twins have names of their own.
  EXPECT_EQ(game.Read("victim.txt"), old);
  EXPECT_TRUE(S_ISREG(ModeOf(g + "planted.txt")));
  EXPECT_EQ(game.Read("game/planted.txt"), game.Read("game/kept.txt"));
  EXPECT_TRUE(S_ISLNK(ModeOf(g + "planted.txt.tmp")));
  EXPECT_EQ(game.Shell("ls -A game | grep -c '^planted[.]txt[.]tmp[.]'").second, "0\n");
}

// A folder of the game may be a link. A write through one lands only where its folder, every
// link resolved, lies inside the game: a save into "saves -> elsewhere" is refused as a link to
// a file outside is, an image read through "gfx -> elsewhere" leaves no cache or listing there,
// and a link to a folder of the game itself is written through.
TEST(FileReach, WritesThroughALinkedFolderStayInsideTheGame) {
  E2EGame game({{"outside/s.pcx", E2EMakePcx8(4, 4)},
                {"game/default_cursor.pcx", E2EMakePcx8(8, 8)},
                {"game/real/kept.txt", "kept\n"},
                {"game/fruit.p", "{ Indexed = true; }\n"},
                {"game/autoexec.q7",
                 "{\n  @BOOT\n  {\n    resid fruit;\n"
                 "    fruit = ResCreateWithPropFile(\"StrList\", \"fruit\", \"fruit.p\");\n"
                 "    StrListAppend(fruit, \"Apple\");\n"
                 "    LogStr(0, \"list %i\\n\", StrListToFile(fruit, \"saves/x.txt\"));\n"
                 "    LogStr(0, \"saveas %i\\n\", ResSaveAs(fruit, \"saves/y.p\"));\n"
                 "    LogStr(0, \"abs %i\\n\", ResSaveAsAbs(fruit, \"saves/z.p\"));\n"
                 "    LogStr(0, \"chain %i\\n\", StrListToFile(fruit, \"chain/c.txt\"));\n"
                 "    LogStr(0, \"pic %i\\n\", ResByName(\"gfx/s.pcx\") != RES_INVALID);\n"
                 "    LogStr(0, \"inside %i\\n\", StrListToFile(fruit, \"inlink/x.txt\"));\n"
                 "  }\n}\n"}});
  const std::string g = game.dir + "/game/";
  ASSERT_EQ(symlink((game.dir + "/outside").c_str(), (g + "saves").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (g + "gfx").c_str()), 0);
  ASSERT_EQ(symlink("real", (g + "inlink").c_str()), 0);
  // A link to a link inside the game that itself leads out.
  ASSERT_EQ(symlink("saves", (g + "chain").c_str()), 0);
  game.runIn = "game";
  E2EResult r = game.Run({"!wait game/boot.log startup complete", "ressaveas autoexec.q7 saves/q.txt",
                          "quit"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string boot = game.Read("game/boot.log");
  for (const char *line : {"list 0\n", "saveas 0\n", "abs 0\n", "chain 0\n", "pic 1\n", "inside 1\n"})
    EXPECT_TRUE(Contains(boot, line)) << line << boot;
  // Nothing but the image lies outside afterwards.
  EXPECT_EQ(game.Shell("ls -A outside").second, "s.pcx\n");
  EXPECT_EQ(game.Read("game/real/x.txt"), "Apple\n");
  char *real = realpath((game.dir + "/outside").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string outside = real;
  free(real);
  const std::string errors = game.Read("game/error.log");
  for (const std::string &target : {g + "saves/x.txt", g + "saves/y.p", std::string("saves/z.p"),
                                    g + "saves/q.txt", g + "chain/c.txt"}) {
    const std::string file = target.substr(target.rfind('/') + 1);
    EXPECT_TRUE(Contains(errors, "err: XFileOpen: " + target + " - a link to " + outside + "/" + file +
                                     ": writing outside the working directory is not allowed\n"))
        << target << "\n" << errors;
  }
  // The cache is optional: where it may not go it is left out without an error.
  EXPECT_FALSE(Contains(errors, "s.im1")) << errors;
  EXPECT_FALSE(Contains(errors, "dirlist")) << errors;
}

// Occurrences of part in text.
size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A fifo among the game's files is nothing to read: opening one for reading waited for a
// writer for good, so the start-up (and "quit" on the console) never came. It counts as
// missing, named once in a warning.
TEST(FileReach, AFifoAmongTheGamesFilesIsNotReadAndHoldsNothingUp) {
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    LogStr(0, \"pipe %i %i\\n\", FileExist(\"pipe.pcx\"), "
                                "ResByNameFallbackID(\"pipe.pcx\", RES_INVALID));\n  }\n}\n"}});
  for (const char *name : {"autoexec.cfg", "q7.ini", "pipe.pcx"})
    ASSERT_EQ(mkfifo(game.Path(name).c_str(), 0644), 0) << name;
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(game.Read("boot.log"), "pipe 0 -1\n")) << game.Read("boot.log");
  const std::string warnings = game.Read("warning.log");
  for (const char *name : {"autoexec.cfg", "q7.ini", "pipe.pcx"})
    EXPECT_EQ(Count(warnings, std::string(name) + " is not a regular file, not read\n"), 1u)
        << name << "\n" << warnings;
}

// A file that is there but may not be read passed for a missing one without a word: the
// image's fallback came back and nothing named the file. The results stay those of a
// missing file; one error line names the file and the cause, once a run however often it
// is looked for.
TEST(FileReach, AFileThatMayNotBeReadIsNamedWithItsCauseOnce) {
  E2EGame game({{"b.pcx", E2EMakePcx8(4, 4)},
                {"q7.ini", ""},
                {"autoexec.q7", "{\n  @BOOT\n  {\n    LogStr(0, \"locked %i %i %i\\n\", FileExist(\"b.pcx\"), "
                                "ResByNameFallbackID(\"b.pcx\", RES_INVALID), FileExist(\"b.pcx\"));\n  }\n}\n"}});
  RunAsOrdinaryUser(game);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(chmod(game.Path("b.pcx").c_str(), 0), 0);
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(game.Read("boot.log"), "locked 0 -1 0\n")) << game.Read("boot.log");
  const std::string errors = game.Read("error.log");
  EXPECT_EQ(Count(errors, "b.pcx - Permission denied, not read\n"), 1u) << errors;
  char *real = realpath(game.dir.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string dir = real;
  free(real);
  EXPECT_TRUE(Contains(errors, "err: XFileOpen: " + dir + "/b.pcx - Permission denied, not read\n")) << errors;
}

// The lines of a trace of the engine's fsync and rename calls, each as the call's name and its
// file arguments (an fsync's open file as strace -y shows it).
struct TraceCall {
  std::string call, a, b;
};
std::vector<TraceCall> ReadTrace(const std::string &text) {
  std::vector<TraceCall> calls;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    TraceCall c;
    if (line.find("fsync(") != std::string::npos) {
      size_t lt = line.find('<'), gt = line.rfind('>');
      if (lt == std::string::npos || gt == std::string::npos || gt < lt) continue;
      c.call = "fsync";
      c.a = line.substr(lt + 1, gt - lt - 1);
    } else if (line.find("rename") != std::string::npos && line.find(") = 0") != std::string::npos) {
      std::vector<std::string> quoted;
      for (size_t q = line.find('"'); q != std::string::npos; q = line.find('"', q + 1)) {
        size_t e = line.find('"', q + 1);
        if (e == std::string::npos) break;
        quoted.push_back(line.substr(q + 1, e - q - 1));
        q = e;
      }
      if (quoted.size() < 2) continue;
      c.call = "rename";
      c.a = quoted[quoted.size() - 2];
      c.b = quoted.back();
    } else {
      continue;
    }
    calls.push_back(c);
  }
  return calls;
}

std::string BaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// What a game or player saves is on the disk before it replaces the old file, and the
// replacement itself lasts (the folder is synced after the rename): a power loss after the
// rename could leave an empty save. Caches and listings, rebuilt when lost, skip both.
TEST(FileReach, SavesAreSyncedAroundTheirRenameAndCachesAreNot) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  E2EGame game({{"pic.pcx", E2EMakePcx8(4, 4)},
                {"fruit.p", "{ Indexed = true; }\n"},
                {"autoexec.q7",
                 "{\n  @BOOT\n  {\n    resid fruit;\n"
                 "    fruit = ResCreateWithPropFile(\"StrList\", \"fruit\", \"fruit.p\");\n"
                 "    StrListAppend(fruit, \"Apple\");\n"
                 "    StrListToFile(fruit, \"list.txt\");\n"
                 "    ResSaveAs(fruit, \"saved.p\");\n"
                 "    ResByName(\"pic.pcx\");\n"
                 "  }\n}\n"}});
  const std::string trace = game.dir + ".trace";
  game.command = {"strace", "-f", "-y", "-o", trace, "-e", "trace=fsync,rename,renameat,renameat2", BRUME_ENGINE};
  // The sanitizer build's leak check cannot run under a tracer: it stays off here.
  const char *asan = getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = std::string("ASAN_OPTIONS=") + (asan && *asan ? asan + std::string(":") : "") +
                                  "detect_leaks=0";
  E2EResult r =
      game.Run({"!wait boot.log startup complete", "ressaveas autoexec.q7 console.q7", "quit"}, 30000, {noLeakCheck});
  std::string text;
  {
    FILE *f = fopen(trace.c_str(), "r");
    if (f) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      fclose(f);
    }
    unlink(trace.c_str());
  }
  if (text.find("rename") == std::string::npos) GTEST_SKIP() << "strace could not follow the engine: " << text;
  ASSERT_EQ(r.status, 0) << r.err;
  char *real = realpath(game.dir.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string dir = real;
  free(real);
  const std::vector<TraceCall> calls = ReadTrace(text);
  auto renameOf = [&](const std::string &target) -> size_t {
    for (size_t i = 0; i < calls.size(); i++)
      if (calls[i].call == "rename" && BaseName(calls[i].b) == target) return i;
    return calls.size();
  };
  for (const char *saved : {"list.txt", "saved.p", "console.q7", "autoexec.cfg"}) {
    const size_t i = renameOf(saved);
    ASSERT_LT(i, calls.size()) << saved << "\n" << text;
    ASSERT_GT(i, 0u) << saved;
    EXPECT_EQ(calls[i - 1].call, "fsync") << saved << "\n" << text;
    EXPECT_EQ(BaseName(calls[i - 1].a), BaseName(calls[i].a)) << saved << "\n" << text;
    ASSERT_LT(i + 1, calls.size()) << saved;
    EXPECT_EQ(calls[i + 1].call, "fsync") << saved << "\n" << text;
    EXPECT_EQ(calls[i + 1].a, dir) << saved << "\n" << text;
  }
  for (const char *rebuilt : {"pic.im1", "default_cursor.im1", "dirlist.txt"}) {
    const size_t i = renameOf(rebuilt);
    ASSERT_LT(i, calls.size()) << rebuilt << "\n" << text;
    EXPECT_FALSE(i > 0 && calls[i - 1].call == "fsync" && BaseName(calls[i - 1].a) == BaseName(calls[i].a))
        << rebuilt << "\n" << text;
    EXPECT_FALSE(i + 1 < calls.size() && calls[i + 1].call == "fsync" && calls[i + 1].a == dir)
        << rebuilt << "\n" << text;
  }
}

// The image cache is optional. Where it cannot be written (a game path outside the game, the
// folder of an archive's image, which does not exist on disk, a folder the player may not
// write) the image is read from its source at every run, with one debug line a run and no
// error: such a game logged two error lines an image at every start.
TEST(FileReach, ImagesWhoseCacheCannotBeWrittenAreReadQuietly) {
  E2EGame game({{"shared/s.pcx", E2EMakePcx8(4, 4)},
                {"game/default_cursor.pcx", E2EMakePcx8(8, 8)},
                {"game/gfx/back.pcx", E2EMakePcx8(5, 5)},
                {"game/ro/r.pcx", E2EMakePcx8(6, 6)},
                {"game/q7.ini", ""},
                {"game/autoexec.q7",
                 "{\n  @BOOT\n  {\n    AddGamePath(\"../shared\");\n"
                 "    LogStr(0, \"loaded %i %i %i\\n\", ResByName(\"s.pcx\") != RES_INVALID, "
                 "ResByName(\"gfx/back.pcx\") != RES_INVALID, ResByName(\"ro/r.pcx\") != RES_INVALID);\n"
                 "  }\n}\n"}});
  ASSERT_EQ(game.Shell("cd game && zip -q -r pak.zip gfx && rm -r gfx").first, 0);
  RunAsOrdinaryUser(game);
  ASSERT_EQ(chmod(game.Path("game/ro").c_str(), 0555), 0);
  game.runIn = "game";
  for (int run = 0; run < 2; run++) {
    for (const char *log : {"boot.log", "error.log", "debug.log"}) game.Remove(std::string("game/") + log);
    E2EResult r = game.Run({"!wait game/boot.log startup complete", "quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(game.Read("game/boot.log"), "loaded 1 1 1\n")) << run << game.Read("game/boot.log");
    EXPECT_FALSE(Contains(game.Read("game/error.log"), "err: ")) << run << game.Read("game/error.log");
    EXPECT_EQ(Count(game.Read("game/debug.log"), "a cache cannot be written there"), 1u)
        << run << game.Read("game/debug.log");
    EXPECT_EQ(game.Shell("ls -A shared game/ro").second, "game/ro:\nr.pcx\n\nshared:\ns.pcx\n");
    EXPECT_FALSE(game.Exists("game/gfx"));
  }
}

}  // namespace
