// A key or mouse button pressed in a real window under Xvfb reaches the key
// bindings: "bind f quit" (or "bind mouse1 quit") from "autoexec.cfg" ends the
// engine cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e.h"
#include "image_fixture.h"
#include "xwin.h"

namespace {

// The button is held for a few ticks: the poller compares states once a tick, so a
// press and release inside one tick would never be seen. Standard input stays open
// and silent until the engine has ended, so only the bind can stop it; a run that
// misses the press is killed (status 137). A loaded machine sometimes stalls
// xvfb-run or SDL's X11 start-up, so a failed run is tried once more.
TEST(InputE2E, BoundKeyAndButtonInARealWindowRunTheirCommands) {
  if (system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xdotool is not installed";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the real-window test runs in the release build";
#endif
  const struct {
    const char *bind, *press, *release;
  } cases[] = {
      {"bind f quit\n", "xdotool keydown f", "xdotool keyup f"},
      {"bind mouse1 quit\n", "xdotool mousemove --window $w 20 20 mousedown 1",
       "xdotool mouseup 1"},
  };
  for (const auto &c : cases) {
    E2EGame game({{"autoexec.q7", "{\n}\n"}, {"autoexec.cfg", c.bind}});
    game.Write("run.sh",
               std::string("cd \"$(dirname \"$0\")\"\n"
                           "( for w in $(timeout 25 xdotool search --sync --onlyvisible --class engine); do\n"
                           "    xdotool windowfocus --sync $w 2>/dev/null\n"
                           "  done\n"
                           "  for i in $(seq 100); do\n"
                           "    grep -q 'startup complete' boot.log 2>/dev/null && break\n"
                           "    sleep 0.1\n"
                           "  done\n  ") +
                   c.press + "; sleep 0.5; " + c.release +
                   "\n  for i in $(seq 300); do [ -e status.txt ] && break; sleep 0.1; done\n"
                   ") | ( SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout -s KILL 35 \"$1\" > out.txt 2>&1;\n"
                   "      echo $? > status.txt )\n");
    const std::string cmd = "timeout -s KILL 60 xvfb-run -a -s '-screen 0 1024x768x24' sh '" +
                            game.Path("run.sh") + "' '" BRUME_ENGINE "' >> '" +
                            game.Path("xvfb.txt") + "' 2>&1";
    for (int attempt = 0; attempt < 2; attempt++) {
      for (const char *f : {"status.txt", "out.txt", "boot.log"}) game.Remove(f);
      if (system(cmd.c_str()) < 0) break;
      if (game.Read("status.txt") == "0\n") break;
    }
    EXPECT_EQ(game.Read("status.txt"), "0\n")
        << c.bind << game.Read("xvfb.txt") << game.Read("out.txt") << game.Read("boot.log");
    EXPECT_NE(game.Read("boot.log").find("bt!: SystemQuit: Normal shutdown\n"), std::string::npos);
  }
}

// The start-up cursor is an image like any other: its cache file is written and the
// directory's listing names it.
TEST(InputE2E, StartUpCursorLoadsLikeAnyImage) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  E2EResult r = game.Run({"quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(game.Exists("default_cursor.im1"));
  const std::string listing = game.Read("dirlist.txt");
  EXPECT_EQ(listing.rfind("default_cursor.pcx|", 0), 0u) << listing;
}

// The pointer moved over the window carries "default_cursor.pcx" with its top-left
// corner on the pointer. Its colours have channels of 0 or 255 only, which every
// 16-bit display and X server keep exactly.
TEST(InputE2E, CursorInARealWindowIsDrawnAtThePointer) {
  const std::vector<u32> palette = {0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF,
                                    0xFFFFFF, 0xFFFF00, 0x00FFFF};
  std::vector<u8> pixels(64);
  for (int i = 0; i < 64; i++) pixels[i] = (u8)((i % 8 + 2 * (i / 8)) % 6 + 1);
  E2EGame game({{"autoexec.q7", "{\n}\n"},
                {"default_cursor.pcx", imagetest::MakePcx8(8, 8, pixels, palette)}});
  XWinResult r = XWinRun(game,
                         "xdotool mousemove --window $w 100 80\n"
                         "sleep 0.5\n"
                         "shot screen");
  XWIN_ASSERT_RAN(r);
  XWinImage img = XWinReadPpm(game.Path("screen.ppm"));
  ASSERT_EQ(img.width, 640) << r.log;
  // Each full channel shows with its top bits set, whatever the server fills below them.
  auto shown = [&](int x, int y) {
    const uint32_t c = img.At(x, y);
    return (c & 0xF80000 ? 0xFF0000u : 0) | (c & 0x00FC00 ? 0x00FF00u : 0) | (c & 0xF8 ? 0xFFu : 0);
  };
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(shown(100 + x, 80 + y), palette[pixels[y * 8 + x]])
          << x << "," << y << ": " << std::hex << img.At(100 + x, 80 + y);
  EXPECT_EQ(img.At(99, 80), 0u);
  EXPECT_EQ(img.At(108, 88), 0u);
}

}  // namespace
