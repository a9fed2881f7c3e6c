// The engine on an 8-bit display takes its palette from "default_palette.pcx":
// the first run reads the source and writes the cache beside it, the next run
// reads the cache instead; a broken image ends the engine with 314.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e.h"
#include "twins.h"

namespace {

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(ImageE2E, PaletteImageIsCachedOnTheFirstRunAndReadFromTheCacheAfter) {
  E2EGame game({{"autoexec.q7", "{\n}\n"},
                {"autoexec.cfg", "set SCREEN_BYTES_PER_PIXEL 1\n"},
                {"default_palette.pcx", E2EMakePcx8(4, 4)}});
  E2EResult r = game.Run({"quit"});
  ASSERT_EQ(r.status, 0) << r.out << game.Read("error.log");
  EXPECT_TRUE(Contains(game.Read("boot.log"), "bt!: ImageIM1Write: Writing /default_palette.im2\n"))
      << game.Read("boot.log");
  const std::string cache = game.Read("default_palette.im2");
  ASSERT_EQ(cache.size(), 15u + 4 * (1 + 4) + 769);  // rows of distinct pixels: one literal run each
  EXPECT_EQ(cache[0], 6);
  EXPECT_EQ(cache[14], 1);
  EXPECT_TRUE(Contains(game.Read("dirlist.txt"), "default_palette.pcx|"));

  r = game.Run({"quit"});
  ASSERT_EQ(r.status, 0) << r.out << game.Read("error.log");
  EXPECT_FALSE(Contains(game.Read("boot.log"), "ImageIM1Write"));
  EXPECT_EQ(game.Read("default_palette.im2"), cache);
}

TEST(ImageE2E, BrokenPaletteImageEndsTheEngine) {
  E2EGame game({{"autoexec.q7", "{\n}\n"},
                {"autoexec.cfg", "set SCREEN_BYTES_PER_PIXEL 1\n"},
                {"default_palette.pcx", "not a pcx"}});
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 314 & 255);
  EXPECT_TRUE(Contains(game.Read("error.log"),
                       "err: ImageRead: default_palette.pcx - unsupported image format\n"))
      << game.Read("error.log");
}

// "ressaveas" of an image to its own file replaced the image with a text property file,
// and the game failed once the cache was gone. A Script's file stays writable: writing
// it back is the point.
TEST(ImageE2E, SavingPropertiesOverTheImageItselfIsRefused) {
  const std::string pcx = E2EMakePcx8(8, 8);
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName( \"default_cursor.pcx\" );\n  }\n}\n"},
                {"default_cursor.pcx", pcx}});
  E2EResult r = game.Run({"ressaveas default_cursor.pcx default_cursor.pcx",
                          "ressaveas default_cursor.pcx ./default_cursor.pcx",
                          "ressaveas default_cursor.pcx cursor.txt", "ressaveas autoexec.q7 autoexec.q7",
                          "quit"});
  ASSERT_EQ(r.status, 0) << game.Read("error.log");
  EXPECT_EQ(game.Read("default_cursor.pcx"), pcx);
  EXPECT_FALSE(TwinLeft(game.Path("default_cursor.pcx.new")));
  const std::string errors = game.Read("error.log");
  for (const char *path : {"default_cursor.pcx", "./default_cursor.pcx"})
    EXPECT_TRUE(Contains(errors, std::string("err: ResSaveAs: ") + path +
                                     " - refused: that is the data file of default_cursor.pcx (its "
                                     "properties belong in default_cursor.pcx.p)\n"))
        << errors;
  EXPECT_EQ(game.Read("cursor.txt").rfind("{\n  /* --- Image Props --- */\n", 0), 0u) << game.Read("cursor.txt");
  EXPECT_TRUE(Contains(game.Read("autoexec.q7"), "ResByName(\"default_cursor.pcx\");"))
      << game.Read("autoexec.q7");
}

// On a full disk (every file held below the size the write needs) the failed write of
// an image's cache, or of "dirlist.txt", stopped the engine; the image is in memory
// already, so the write is logged and the engine goes on without it.
TEST(ImageE2E, ACacheWriteThatCannotHappenIsLoggedAndTheEngineGoesOn) {
  const struct Case {
    int size;             // of the image: 200 x 200 needs a cache of about 80 KB
    size_t listingLines;  // of an old "dirlist.txt", 40 bytes each
    const char *error;
  } cases[] = {
      {200, 0, "err: ImageIM1Write: /big.im1 - XFile error "},
      {8, 1000, "err: ImageLoadedProc: Writing ghost dir /big.pcx - XFile error "},
  };
  for (const Case &c : cases) {
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"big.pcx\");\n  }\n}\n"},
                  {"big.pcx", E2EMakePcx8(c.size, c.size)}});
    std::string listing;
    for (size_t i = 0; i < c.listingLines; i++)
      listing += "old" + std::to_string(100000 + i) + ".pcx|1700000000|123456789012\n";
    if (!listing.empty()) game.Write("dirlist.txt", listing);
    game.fileSizeLimit = 32768;
    E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 10000);
    ASSERT_FALSE(r.timedOut) << c.error;
    EXPECT_EQ(r.status, 0) << c.error << game.Read("error.log");
    EXPECT_TRUE(Contains(game.Read("error.log"), c.error)) << game.Read("error.log");
    EXPECT_TRUE(Contains(game.Read("boot.log"), "SystemUnInit: Shutting down brume")) << c.error;
    EXPECT_TRUE(game.Exists("autoexec.cfg")) << c.error;
    EXPECT_FALSE(TwinLeft(game.Path("big.im1.new"))) << c.error;
    EXPECT_FALSE(TwinLeft(game.Path("dirlist.txt.new"))) << c.error;
    // A listing that could not be rewritten stays as it was; one without the image's
    // cache does not name the image.
    if (!listing.empty()) {
      EXPECT_EQ(game.Read("dirlist.txt"), listing) << c.error;
    } else {
      EXPECT_FALSE(Contains(game.Read("dirlist.txt"), "big.pcx")) << c.error;
    }
  }
}

// Images read from their sources in one batch (the start-up, a frame) write the
// listing of their directory once, not once per image. Whatever ends the batch or the
// run, and whatever looks at the listing in between, finds the bytes that writing it
// after every image gave.
TEST(ImageE2E, ABatchOfImagesLeavesTheListingOfEveryImageAfterAnyStop) {
  const std::string loads =
      "    ResByName(\"img/c.pcx\");\n    ResByName(\"img/a.pcx\");\n    ResByName(\"img/b.pcx\");\n";
  const struct Case {
    const char *what;
    std::string boot;    // more of @BOOT after the loads
    std::vector<std::string> input;
    int status;
    const char *seenFile;  // a file the script wrote from what it saw, or NULL
    const char *seen;      // what that file holds
  } cases[] = {
      {"shutdown", "", {"quit"}, 0, nullptr, nullptr},
      {"fatal stop", "    ResByName(\"img/missing.pcx\");\n", {"quit"}, 314 & 255, nullptr, nullptr},
      // The disk listing of the directory shows the listing file itself.
      {"a merged listing", "    l = ResCreate(\"StrList\", \"seen\");\n"
       "    StrListLoadDir(l, \"img\");\n    StrListToFile(l, \"seen.txt\");\n",
       {"quit"}, 0, "seen.txt", "a.im1\na.pcx\nb.im1\nb.pcx\nc.im1\nc.pcx\ndirlist.txt\n"},
      // A script writing the listing itself has the last word, as it had.
      {"a script's own listing", "    l = ResCreate(\"StrList\", \"mine\");\n"
       "    StrListAppend(l, \"mine.pcx|1|2\");\n    StrListToFile(l, \"img/dirlist.txt\");\n",
       {"quit"}, 0, "img/dirlist.txt", "mine.pcx|1|2\n"},
      // Loaded in a frame: the listing is there when the frame is over, before the quit.
      {"a frame", "", {"resparseevent autoexec.q7 @load", "!wait img/dirlist.txt b.pcx|", "quit"}, 0,
       nullptr, nullptr},
  };
  for (const Case &c : cases) {
    const bool frame = c.input.size() > 1;
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    resid l;\n" + (frame ? std::string() : loads) + c.boot +
                                      "  }\n  @load\n  {\n" + loads + "  }\n}\n"},
                  {"img/a.pcx", E2EMakePcx8(4, 4)},
                  {"img/b.pcx", E2EMakePcx8(5, 5)},
                  {"img/c.pcx", E2EMakePcx8(6, 6)}});
    E2EResult r = game.Run(c.input, 20000);
    ASSERT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what << game.Read("error.log");
    if (c.seenFile) {
      EXPECT_EQ(game.Read(c.seenFile), c.seen) << c.what;
      continue;
    }
    std::string expected;
    for (const char *name : {"a.pcx", "b.pcx", "c.pcx"}) {
      struct stat st;
      ASSERT_EQ(stat(game.Path(std::string("img/") + name).c_str(), &st), 0);
      expected += std::string(name) + "|" + std::to_string(st.st_mtime) + "|" +
                  std::to_string(st.st_size) + "\n";
    }
    EXPECT_EQ(game.Read("img/dirlist.txt"), expected) << c.what;
    EXPECT_FALSE(TwinLeft(game.Path("img/dirlist.txt.new"))) << c.what;
  }
}

// A kill while a batch of new images loads leaves their caches and no listing: the
// listing is written once, at the end of the batch. The next run finds the caches valid
// and reads no source, so their entries used to stay out of the listing for good (a
// game shipped with its caches listed a fraction of its images). After that run the
// listing is the one a run without the kill leaves.
TEST(ImageE2E, AKillDuringABatchLosesNoListingEntry) {
  const int n = 150, before = 100;
  auto loads = [](int from, int to) {
    return "    i = " + std::to_string(from) + ";\n    while (i < " + std::to_string(to) +
           ") { ResByName(StrCat(\"img/p\", StrCat(IntToStr(i), \".pcx\"))); i++; }\n";
  };
  auto boot = [](const std::string &body) { return "{\n  @BOOT\n  {\n    int i;\n" + body + "  }\n}\n"; };
  auto make = [&](E2EGame &game) {
    for (int i = 0; i < n; i++) game.Write("img/p" + std::to_string(i) + ".pcx", E2EMakePcx8(4 + i % 5, 4));
    // Both games' sources carry the same times, so their listings can be compared.
    ASSERT_EQ(game.Shell("touch -d @1600000000 img/*.pcx").first, 0);
  };
  E2EGame killed, clean;
  make(killed);
  make(clean);
  // The run stops in a long loop after the first images, its batch not over.
  killed.Write("q7.ini", "codeMaxInstr=2000000000\n");
  killed.Write("autoexec.q7", boot(loads(0, before) + "    LogStr(0, \"half loaded\\n\");\n"
                                   "    i = 0;\n    while (i < 1000000000) i++;\n" + loads(before, n)));
  E2EResult r = killed.Run({"!wait boot.log half loaded", "!signal 9"});
  ASSERT_EQ(r.status, 128 + 9) << killed.Read("error.log");
  ASSERT_TRUE(killed.Exists("img/p0.im1"));
  ASSERT_FALSE(killed.Exists("img/dirlist.txt"));

  const std::string all = boot(loads(0, n));
  for (E2EGame *game : {&killed, &clean}) {
    game->Write("autoexec.q7", all);
    r = game->Run({"!wait boot.log startup complete", "quit"});
    ASSERT_EQ(r.status, 0) << game->Read("error.log");
  }
  const std::string listing = clean.Read("img/dirlist.txt");
  ASSERT_NE(listing.find("p149.pcx|1600000000|"), std::string::npos) << listing;
  EXPECT_EQ(killed.Read("img/dirlist.txt"), listing);
}

}  // namespace

// Images named with a line break or the listing's "|" loaded, and "dirlist.txt" gained
// lines of other names ("n", "l.pcx|...", "b" twice) that later runs read as files. Such a
// name gets neither a listing line nor a cache: a warning names it once a run, and the
// image loads from its source every run.
TEST(ImageE2E, ANameTheListingCannotHoldIsNeitherListedNorCached) {
  const char *const odd[] = {"n\nl.pcx", "b|1|2.pcx", "t\tab.pcx"};
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n"
                 "    LogStr(0, \"loaded %i %i %i %i\\n\", ResByName(\"a.pcx\") != RES_INVALID,\n"
                 "           ResByName(\"n\\nl.pcx\") != RES_INVALID, ResByName(\"b|1|2.pcx\") != RES_INVALID,\n"
                 "           ResByName(\"t\\tab.pcx\") != RES_INVALID);\n  }\n}\n"},
                {"a.pcx", E2EMakePcx8(4, 4)}});
  for (const char *name : odd) game.Write(name, E2EMakePcx8(5, 5));
  for (int run = 1; run <= 2; run++) {
    E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
    ASSERT_EQ(r.status, 0) << run << game.Read("error.log");
    EXPECT_TRUE(Contains(game.Read("boot.log"), "loaded 1 1 1 1\n")) << run;
    // One line for each image that has a cache: the cursor and a.pcx.
    std::string expected;
    for (const char *name : {"a.pcx", "default_cursor.pcx"}) {
      struct stat st;
      ASSERT_EQ(stat(game.Path(name).c_str(), &st), 0);
      expected += std::string(name) + "|" + std::to_string(st.st_mtime) + "|" + std::to_string(st.st_size) + "\n";
    }
    EXPECT_EQ(game.Read("dirlist.txt"), expected) << run;
    EXPECT_TRUE(game.Exists("a.im1")) << run;
    const std::string warnings = game.Read("warning.log");
    for (const char *shown : {"/n\\x0Al.pcx", "/b|1|2.pcx", "/t\\x09ab.pcx"}) {
      const std::string line = std::string("wrn: ImageLoadedProc: ") + shown +
                               " - dirlist.txt cannot hold that name, the image is neither cached nor listed\n";
      const size_t at = warnings.find(line);
      EXPECT_NE(at, std::string::npos) << run << warnings;
      EXPECT_EQ(warnings.find(line, at + 1), std::string::npos) << run << warnings;
    }
  }
  for (const char *cache : {"n\nl.im1", "b|1|2.im1", "t\tab.im1"}) EXPECT_FALSE(game.Exists(cache));
}
