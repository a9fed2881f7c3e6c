// A key or mouse button pressed in a real window under Xvfb reaches the key
// bindings: "bind f quit" (or "bind mouse1 quit") from "autoexec.cfg" ends the
// engine cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e.h"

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

}  // namespace
