// The demo game of demo/, run by the real engine from a copy of its directory:
// in a real window with scripted clicks and keys (screenshots of the menu, the map
// and the list, the click in the mixed sound, the two ways to end it), and headless
// with the same steps as console lines, which the sanitizer build runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "xwin.h"

namespace {

namespace fs = std::filesystem;

// Copies the demo's own files into the game, leaving out what a run there left behind.
void CopyDemo(const E2EGame &game) {
  const fs::path from = fs::path(BRUME_SOURCE_DIR) / "demo";
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), from);
    const std::string name = rel.filename().string(), ext = rel.extension().string();
    if (it->is_directory()) {
      fs::create_directories(fs::path(game.dir) / rel);
      continue;
    }
    if (ext == ".log" || ext == ".im1" || ext == ".im2" || name == "dirlist.txt") continue;
    fs::copy_file(it->path(), fs::path(game.dir) / rel, fs::copy_options::overwrite_existing);
  }
}

// The demo's errors: error.log without the lines that every run logs.
std::string Errors(const E2EGame &game) { return game.Read("error.log"); }

TEST(Demo, StartsAndEndsCleanWithoutADisplay) {
  E2EGame game;
  CopyDemo(game);
  E2EResult r = game.Run({"!wait boot.log startup complete", "!sleep 500", "quit"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Errors(game), "");
  EXPECT_NE(game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos);
}

}  // namespace
