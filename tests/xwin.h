// Real-window harness: runs the engine under Xvfb with SDL's x11 driver, then a
// shell script of actions (xdotool input, console lines, screenshots) once the
// window is up and start-up has completed. Test names that use it contain
// "InARealWindow", so CI runs them alone, after the parallel suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e.h"

struct XWinResult {
  bool available = false;    // xvfb-run, xdotool, xwd, xwininfo and convert are installed
  bool windowFound = false;  // the engine's window appeared and start-up completed
  std::string status;        // the engine's exit status as text ("0\n"), "" when unknown
  std::string out;           // the engine's standard output and error
  std::string log;           // what the actions and the X tools printed
};

// Runs the engine in game under a fresh Xvfb. actions is a POSIX shell fragment run
// in the game directory with $w the id of the window that shows the engine's display
// (pointer positions relative to it are the engine's mouse positions; the keyboard
// focus is on the engine's top window) and these helpers:
//   say TEXT...        sends one console line to the engine's standard input
//   shot NAME          saves the window's pixels as NAME.ppm in the game directory
//   waitfor FILE TEXT  waits (up to 60 s) until FILE of the game holds TEXT
// After the actions, "quit" is sent unless the actions end with `noquit`; the
// engine is killed after timeoutSec, never less than XWIN_MIN_TIMEOUT_SEC. A run
// whose window never appeared is tried once more (a loaded machine can stall Xvfb's
// start-up). Actions wait for the event they need (waitfor), not for a fixed time
// that a loaded machine misses.
enum { XWIN_MIN_TIMEOUT_SEC = 120 };
XWinResult XWinRun(const E2EGame &game, const std::string &actions, int timeoutSec = 30,
                   const std::vector<std::string> &env = {});

// What every real-window test checks of the run before its own checks: skipped
// where the X tools are missing, failed unless the window appeared, and the engine's
// exit status 0. A macro, as skipping and a failed assertion return from the test.
#define XWIN_ASSERT_RAN(r)                                                                    \
  do {                                                                                        \
    if (!(r).available) GTEST_SKIP() << "xvfb-run, xdotool, xwd or convert is not installed"; \
    ASSERT_TRUE((r).windowFound) << (r).log << (r).out;                                       \
    EXPECT_EQ((r).status, "0\n") << (r).out << (r).log;                                       \
  } while (0)

// A screenshot read back: pixels as 0xRRGGBB, row by row.
struct XWinImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};
// Reads a binary PPM (P6, maxval 255); an empty image when it is missing or broken.
XWinImage XWinReadPpm(const std::string &path);

// Colours as the 16-bit display shows them: each channel within 8 of the drawn one.
inline bool XWinNear(uint32_t shown, uint32_t drawn) {
  for (int shift : {0, 8, 16}) {
    const int a = (int)(shown >> shift & 0xFF), b = (int)(drawn >> shift & 0xFF);
    if (a - b > 8 || b - a > 8) return false;
  }
  return true;
}
