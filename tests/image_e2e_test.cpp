// The engine on an 8-bit display takes its palette from "default_palette.pcx":
// the first run reads the source and writes the cache beside it, the next run
// reads the cache instead; a broken image ends the engine with 314.
#include <gtest/gtest.h>

#include "e2e.h"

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

}  // namespace
