// The engine's display and sound device lines at start-up, with the dummy drivers
// and under a real X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e.h"
#include "xwin.h"

namespace {

bool Contains(const std::string &hay, const std::string &needle) {
  return hay.find(needle) != std::string::npos;
}

TEST(DisplayE2E, SixteenBitDisplayAndSixteenBitSound) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  E2EResult r = game.Run({"quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string boot = game.Read("boot.log");
  for (const char *line : {
           "bt!: AudioSDLSetPrimary: Audio format is: AUDIO_S16LSB\n",
           "bt!: Setting primary surface to 640x480x16 fullscreen=1\n",
           "bt!: Set 640x480 at 16 bits-per-pixel mode\n",
           "bt!: Page Flipping Emulated in software\n",
           "bt!: Primary Video surface is 565 - (0xf800<<8,0x07e0<<5,0x001f<<3)\n",
           "bt!: VideoUnInit: UnInitializing Video\n",
           "bt!: VideoSDLUnInit: UnInitializing\n",
       })
    EXPECT_TRUE(Contains(boot, line)) << line << "\n" << boot;
  EXPECT_LT(boot.find("Audio format is"), boot.find("Setting primary surface"));
}

TEST(DisplayE2E, EightBitIndexedDisplayAndEightBitSound) {
  E2EGame game({{"autoexec.q7", "{\n}\n"},
                {"autoexec.cfg", "set SCREEN_BYTES_PER_PIXEL 1\nset audio_samplesize 1\n"},
                {"default_palette.pcx", E2EMakePcx8(4, 4)}});
  E2EResult r = game.Run({"quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string boot = game.Read("boot.log");
  for (const char *line : {
           "bt!: AudioSDLSetPrimary: Audio format is: AUDIO_S8\n",
           "bt!: Setting primary surface to 640x480x8 fullscreen=1\n",
           "bt!: Set 640x480 at 8 bits-per-pixel mode\n",
           "bt!: Primary Video surface is 8bit Indexed\n",
       })
    EXPECT_TRUE(Contains(boot, line)) << line << "\n" << boot;
}

std::string Shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Under Xvfb with SDL's x11 driver: the window appears at 640x480, and "quit" on
// standard input still ends the engine cleanly. Every step has a time limit (KILL:
// SDL turns TERM into a quit event that a stuck start-up never reads). A loaded
// machine sometimes stalls xvfb-run or SDL's X11 start-up, so a failed run is tried
// once more before it counts.
TEST(DisplayE2E, X11WindowAppearsAndQuitEndsTheEngine) {
  if (system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xdotool is not installed";
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer SDL's X11 start-up is too slow to bound reliably; the
  // release suite runs this test.
  GTEST_SKIP() << "the real-window test runs in the release build";
#endif
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  game.Write("run.sh",
             "cd \"$(dirname \"$0\")\"\n"
             "( ids=\n"
             "  for i in $(seq 250); do\n"
             "    ids=$(xdotool search --onlyvisible --class engine 2>/dev/null) && [ -n \"$ids\" ] && break\n"
             "    sleep 0.1\n"
             "  done\n"
             "  for w in $ids; do xdotool getwindowgeometry $w; done > geometry.txt\n"
             "  echo quit ) | SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout -s KILL 35 \"$1\" > out.txt 2>&1\n"
             "echo $? > status.txt\n");
  const std::string cmd = "timeout -s KILL 50 xvfb-run -a -s '-screen 0 1024x768x24' sh '" +
                          game.Path("run.sh") + "' '" BRUME_ENGINE "' 2>&1";
  std::string log;
  for (int attempt = 0; attempt < 2; attempt++) {
    for (const char *f : {"geometry.txt", "status.txt", "out.txt", "boot.log"}) game.Remove(f);
    log += Shell(cmd);
    if (game.Read("status.txt") == "0\n" && Contains(game.Read("geometry.txt"), "Geometry: 640x480"))
      break;
  }
  EXPECT_TRUE(Contains(game.Read("geometry.txt"), "Geometry: 640x480"))
      << game.Read("geometry.txt") << log << game.Read("out.txt");
  EXPECT_EQ(game.Read("status.txt"), "0\n") << game.Read("out.txt") << game.Read("boot.log");
  EXPECT_TRUE(Contains(game.Read("boot.log"), "bt!: Set 640x480 at 16 bits-per-pixel mode\n"));
}

}  // namespace

namespace {

// The shared real-window harness itself: a screenshot of the window is the 640x480
// display, black where nothing was drawn, and the engine ends cleanly on "quit".
TEST(DisplayE2E, ScreenshotInARealWindowIsTheDisplay) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  XWinResult r = XWinRun(game, "shot screen");
  XWIN_ASSERT_RAN(r);
  XWinImage img = XWinReadPpm(game.Path("screen.ppm"));
  ASSERT_EQ(img.width, 640) << r.log;
  ASSERT_EQ(img.height, 480);
  EXPECT_EQ(img.At(600, 400), 0u);
}

}  // namespace
