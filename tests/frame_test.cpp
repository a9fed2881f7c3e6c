/*
 * Drives the frame loop and the console line reader with a clock moved by hand, so that ticks,
 * sleeps and draws can be counted exactly. The fixture installs that clock and hooks that only
 * count; a timing test then advances fakeNow, calls SystemIdle once and reads the counters and
 * systemInfo. The console tests feed raw text to FrameConsoleInput and look for the variables its
 * lines set, and the last test records the order of hook calls in a drawn frame. The clock runs on
 * from one test to the next, so tests work with differences, not absolute times.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/frame.h"
#include "core/system.h"
#include "test_dir.h"

namespace {

// A clock that moves only when the test says so; ticks spend time inside the
// audio idle hook, which every tick calls first.
u32 fakeNow = 1000;
int sleeps = 0, draws = 0, animates = 0;

// Gives the time since the timer's last lap and restarts it: from 1000, a lap at 1061 gives 61 and
// leaves the timer at 1061. The unsigned subtraction stays right when the clock wraps.
i32 FakeLap(u32 *timer) {
  i32 r = (i32)(fakeNow - *timer);
  *timer = fakeNow;
  return r;
}
u32 FakeEngineTime(void) { return fakeNow; }
// Leaves the clock alone, so sleeping cannot make another tick due.
void FakeSleep(int ms) { sleeps++; }
const FrameClock fakeClock = {FakeLap, FakeEngineTime, FakeSleep};

void CountFlip(void) { draws++; }
// Only code 22 counts as animation; a drawn frame sends other codes through the same hook.
void CountSend(int code) {
  if (code == 22) animates++;
}

class FrameTest : public TestDir {
 protected:
  void SetUp() override {
    TestDir::SetUp();
    CVarInit();
    CommandInit();
    cvarFramerate = CVarCreateInt("framerate", 16, CVAR_FLAG_ARCHIVE);
    cvarFreeze = CVarCreateInt("freeze", 0, 0);
    cvarSystemVideoClear = CVarCreateInt("systemVideoClear", 0, CVAR_FLAG_ARCHIVE);
    systemInfo.systemStarted = 1;
    // Also drops the hooks that an earlier test replaced.
    systemHooks = SystemHooks{};  // no display or guis here: only the counters below
    systemHooks.audioIdle = [] {};
    systemHooks.videoFlip = CountFlip;
    systemHooks.sendTopLevel = CountSend;
    // The clock must be in place before the loop starts, or the first lap would be measured from
    // real time.
    FrameSetClock(&fakeClock);
    FrameInit();
    SystemIdle();  // the first pass only starts the loop's clock
    sleeps = draws = animates = 0;
  }
  void TearDown() override {
    CommandUnInit();
    CVarUnInit();
    TestDir::TearDown();
  }
};

// A tick lasts 1000 / rate milliseconds, rounded down: 1000 / 16 gives 62. Rates are held between
// 1 and 1000 and the held value is written back, so 0 becomes 1 with a tick of 1000 ms, and 5000
// becomes 1000 with a tick of 1 ms.
TEST_F(FrameTest, TickLengthFollowsFramerate) {
  struct Case {
    int framerate, msPerFrame, storedRate;
  } cases[] = {{16, 62, 16}, {1000, 1, 1000}, {0, 1000, 1}, {-5, 1000, 1}, {5000, 1, 1000}};
  for (const Case &c : cases) {
    CVarSetInt(cvarFramerate, c.framerate);
    SystemIdle();
    EXPECT_EQ(systemInfo.systemMsPerFrame, c.msPerFrame) << c.framerate;
    EXPECT_EQ(CVarGetInt(cvarFramerate), c.storedRate) << c.framerate;
  }
}

TEST_F(FrameTest, DueTicksRunBackToBackAndDrawOnce) {
  // One millisecond short of a tick: the pass sleeps once and draws nothing, but the 61 ms stay in
  // the bank.
  fakeNow += 61;
  SystemIdle();
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(systemInfo.systemFrameCount, 0u);

  // The bank becomes 61 + 130 = 191 = 3 * 62 + 5. Three ticks share one draw, so two count as
  // dropped.
  fakeNow += 62 * 3 - 61 + 5;  // three ticks due, 5 ms left over in the bank
  SystemIdle();
  EXPECT_EQ(systemInfo.systemFrameCount, 3u);
  EXPECT_EQ(systemInfo.systemDroppedFrames, 2u);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(systemTime, fakeNow);

  fakeNow += 57;  // with the 5 ms carried over, exactly one more tick
  SystemIdle();
  EXPECT_EQ(systemInfo.systemFrameCount, 4u);
  EXPECT_EQ(systemInfo.systemDroppedFrames, 2u);
  EXPECT_EQ(draws, 2);
}

TEST_F(FrameTest, TickTimeFeedsTheBank) {
  // A tick that takes exactly one tick length is not slow: its time is banked and
  // another tick runs. One millisecond more is slow, and its time is dropped.
  systemHooks.audioIdle = [] { fakeNow += (systemInfo.systemFrameCount < 2) ? 62 : 63; };
  // The first two ticks take 62 ms each and so pay for their successors; the third takes 63, banks
  // nothing and ends the run. That makes three ticks, one draw and two dropped frames.
  fakeNow += 62;
  SystemIdle();
  EXPECT_EQ(systemInfo.systemFrameCount, 3u);
  EXPECT_EQ(systemInfo.systemDroppedFrames, 2u);
  EXPECT_EQ(draws, 1);
}

TEST_F(FrameTest, FreezeStillTicksAndDrawsButDoesNotAnimate) {
  CVarSetInt(cvarFreeze, 1);
  // Two ticks are due. The dropped frame shows that both ran, although the frame count stands
  // still.
  fakeNow += 62 * 2;
  SystemIdle();
  EXPECT_EQ(systemInfo.systemFrameCount, 0u);
  EXPECT_EQ(animates, 0);
  EXPECT_EQ(systemInfo.systemDroppedFrames, 1u);
  EXPECT_EQ(draws, 1);
}

TEST_F(FrameTest, TooManySlowTicksAbort) {
  // Slow ticks bank nothing, so only a deep bank lets 101 of them run in one pass.
  systemHooks.audioIdle = [] { fakeNow += 63; };
  fakeNow += 62 * 150;
  // The exit happens in a child process, so the test goes on here and can read the log the child
  // left on disk.
  EXPECT_EXIT(SystemIdle(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(TestSlurp("error.log").find(
                "err: SystemIdle: Low framerate limit hit, machine too slow - giving up\n"),
            std::string::npos);
  EXPECT_NE(TestSlurp("error.log").find("err: SysSDLExit: Exiting with error level 1\n"),
            std::string::npos);
}

TEST_F(FrameTest, ConsoleLinesAreCutAt1024Characters) {
  // The command prefix has 10 characters, which makes a line of 1023 before its newline, the
  // longest that is accepted. The next one has 12 + 1012 = 1024 and is thrown away.
  std::string ok = "set okvar " + std::string(1023 - 10, 'a') + "\n";
  std::string tooLong = "set longvar " + std::string(1024 - 12, 'b');
  // The leading newline ends the discarded line, so the next command starts afresh. The unfinished
  // command at the end must wait in the buffer until "var 3" completes it as "splitvar".
  std::string after = "\nset aftervar 7\nset split";
  FrameConsoleInput(ok.data(), (int)ok.size());
  FrameConsoleInput(tooLong.data(), (int)tooLong.size());
  FrameConsoleInput(after.data(), (int)after.size());
  EXPECT_NE(CVarFind("okvar"), nullptr);
  EXPECT_EQ(CVarFind("longvar"), nullptr);
  EXPECT_NE(CVarFind("aftervar"), nullptr);
  EXPECT_EQ(CVarFind("splitvar"), nullptr);
  FrameConsoleInput("var 3\n", 6);
  EXPECT_NE(CVarFind("splitvar"), nullptr);
  EXPECT_EQ(TestSlurp("error.log"), "err: Too much input on console, resetting buffer\n");
}

TEST_F(FrameTest, OneFullReadOfShortLinesRunsThemAll) {
  std::string block;
  int n = 0;
  while (block.size() + 12 <= 1024) block += "set v" + std::to_string(100 + n++) + " 1\n";
  // Each line has 11 characters, so 93 lines fill 1023 and one newline pads the block to 1024. The
  // limit applies to a single line, not to the block, so nothing may be logged.
  block.resize(1024, '\n');
  FrameConsoleInput(block.data(), (int)block.size());
  for (int i = 0; i < n; i++) EXPECT_NE(CVarFind(("v" + std::to_string(100 + i)).c_str()), nullptr);
  EXPECT_EQ(TestSlurp("error.log"), "<missing>");
}

// What a drawn frame calls, in order, with the console overlay on and off.
std::vector<std::string> drawCalls;
// A global, because the hook that returns it captures nothing.
int consoleFontHeight = 10;

TEST_F(FrameTest, TheConsoleOverlayComesAfterTheGuisAndBeforeTheCursorWhileDebugConsoleIsSet) {
  cvarDebugConsole = CVarCreateInt("DebugConsole", 0, 0);
  cvarScreenMaxY = CVarCreateInt("SCREEN_MAX_Y", 480, 0);
  ConsoleInit(128, 400);
  ConsolePrintf("hello\n");
  systemHooks.sendTopLevel = [](int code) { drawCalls.push_back("send " + std::to_string(code)); };
  systemHooks.inputDrawCursor = [] { drawCalls.push_back("cursor"); };
  systemHooks.videoFlip = [] { drawCalls.push_back("flip"); };
  systemHooks.videoResetClip = [] { drawCalls.push_back("reset clip"); };
  systemHooks.videoClearNextFrame = [](int all) { drawCalls.push_back("clear " + std::to_string(all)); };
  systemHooks.fontLineHeight = [](const char *font) {
    drawCalls.push_back(std::string("height ") + font);
    return consoleFontHeight;
  };
  systemHooks.drawText = [](const char *, int x, int y, const char *text) {
    if (std::string(text) == "hello")
      drawCalls.push_back("text " + std::to_string(x) + "," + std::to_string(y));
  };
  const std::vector<std::string> frameEnd = {"cursor", "flip", "clear 0", "reset clip"};
  auto with = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = {"send 5", "send 23"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), frameEnd.begin(), frameEnd.end());
    return all;
  };
  const std::string height = "height font/verdana_9.tf";
  // The overlay clears the display itself only while systemVideoClear is off, and only after the
  // font has given a usable height.
  const struct {
    int debugConsole, videoClear, fontHeight;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, 10, with({})},
      {1, 0, 10, with({"reset clip", height, "clear 1", "text 5,5"})},
      {1, 1, 10, with({"reset clip", height, "text 5,5"})},
      // No font: not even the clear, so the game's picture stays.
      {1, 0, 0, with({"reset clip", height})},
  };
  for (const auto &c : cases) {
    CVarSetInt(cvarDebugConsole, c.debugConsole);
    CVarSetInt(cvarSystemVideoClear, c.videoClear);
    consoleFontHeight = c.fontHeight;
    drawCalls.clear();
    SystemDraw();
    std::vector<std::string> want = c.calls;
    // The second call from the end is the clear for the next frame, whose argument follows
    // systemVideoClear.
    if (c.videoClear) want[want.size() - 2] = "clear 1";
    EXPECT_EQ(drawCalls, want) << c.debugConsole << c.videoClear << c.fontHeight;
  }
  // The last case left the font height at 0, so this is a second draw without a font. The log must
  // still hold one warning, not one per frame.
  SystemDraw();
  EXPECT_EQ(TestSlurp("warning.log"),
            "wrn: SystemDrawConsole: font font/verdana_9.tf is missing or unusable; the console is "
            "not drawn\n");
  ConsoleUnInit();
}

}  // namespace
