#include "core/frame.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
// The key codes of the quit keys only: the key state comes through
// systemHooks.inputGetKeyState.
#include "core/keys.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/system.h"

namespace {

enum {
  CONSOLE_LINE_MAX = 1024,
  FRAMERATE_MAX = 1000,  // above this a tick would last 0 ms and never exhaust the bank
  SLOW_TICK_LIMIT = 100,
  STATS_ABOVE_BOTTOM = 15,  // the statistics line's top, above the display's bottom edge
  CONSOLE_MARGIN = 5,       // the console lines' left and top margin
  CONSOLE_BOTTOM_ROOM = 20, // display rows the console lines leave free below them
};

const char kStatsFont[] = "font/default_aliased.tf";
const char kConsoleFont[] = "font/verdana_9.tf";

i32 PlatformLap(u32 *timer) { return (i32)TimerLap(timer); }
void PlatformSleep(int ms) { SysSleepMs(ms); }
const FrameClock platformClock = {PlatformLap, SystemEngineTime, PlatformSleep};
const FrameClock *clock = &platformClock;

u32 systemIdleTimer;
i32 systemIdleTimerStarted = 0;
i32 systemTimeBank = 0;

char consoleLine[CONSOLE_LINE_MAX];
int consoleLength = 0;

int KeyDown(int code) {
  return systemHooks.inputGetKeyState ? systemHooks.inputGetKeyState(code) : 0;
}

}  // namespace

void FrameSetClock(const FrameClock *c) { clock = c ? c : &platformClock; }

void FrameInit(void) {
  systemIdleTimer = 0;
  systemIdleTimerStarted = 0;
  systemTimeBank = 0;
  consoleLength = 0;
  systemInfo.systemFrameCount = 0;
  systemInfo.systemDroppedFrames = 0;
  systemInfo.systemMsPerFrame = 0;
  systemInfo.systemDrawTimeTotal = 0;
  systemInfo.systemDrawTimeLast = 0;
}

void FrameConsoleInput(const char *bytes, int n) {
  for (int i = 0; i < n; i++) {
    if (bytes[i] == '\n') {
      consoleLine[consoleLength] = 0;
      consoleLength = 0;
      CommandExec(consoleLine);
      continue;
    }
    consoleLine[consoleLength++] = bytes[i];
    if (consoleLength >= CONSOLE_LINE_MAX) {
      Log(LOG_ERROR, "Too much input on console, resetting buffer\n");
      consoleLength = 0;
    }
  }
}

void FrameReadConsole(void) {
  // poll() instead of O_NONBLOCK: the flag would be shared with the shell that
  // started the engine and leave it broken after exit.
  struct pollfd p = {0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
  char bytes[CONSOLE_LINE_MAX];
  ssize_t n = read(0, bytes, sizeof bytes);
  if (n > 0) FrameConsoleInput(bytes, (int)n);
}

void FramePumpEvents(void) {
  if (!InputSDLPumpEvents()) return;
  Log(LOG_BOOT, "Quitting on SDL's quit event (window closed, SIGINT or SIGTERM)\n");
  SystemQuit();
}

void SystemAnimate(void) {
  systemInfo.systemFrameCount++;
  if (systemHooks.sendTopLevel) systemHooks.sendTopLevel(FRAME_GUI_ANIMATE);
}

void SystemDraw(void) {
  if (!systemInfo.systemStarted) return;
  u32 start = clock->engineTime();
  if (systemHooks.sendTopLevel) {
    systemHooks.sendTopLevel(FRAME_GUI_POSITION);
    systemHooks.sendTopLevel(FRAME_GUI_DRAW);
  }
  // The console's output is kept in its buffer only, so the overlay that
  // "toggleconsole" (the tilde key) turns on is where it is seen: over the frame,
  // under the cursor, whatever clip rectangle the guis left.
  if (CVarGetInt(cvarDebugConsole)) {
    if (systemHooks.videoResetClip) systemHooks.videoResetClip();
    SystemDrawConsole();
  }
  if (systemHooks.inputDrawCursor) systemHooks.inputDrawCursor();
  if (systemHooks.videoFlip) systemHooks.videoFlip();
  if (systemHooks.videoClearNextFrame)
    systemHooks.videoClearNextFrame(CVarGetInt(cvarSystemVideoClear) != 0);
  if (systemHooks.videoResetClip) systemHooks.videoResetClip();
  systemInfo.systemDrawTimeLast = (i32)(clock->engineTime() - start);
  systemInfo.systemDrawTimeTotal = WrapAdd(systemInfo.systemDrawTimeTotal,
                                           systemInfo.systemDrawTimeLast);
}

void SystemDrawStats(void) {
  if (!systemHooks.drawText) return;
  const i32 resK = systemHooks.resMemoryUsed ? (i32)(systemHooks.resMemoryUsed() / 1024) : 0;
  const i32 nativeK = systemInfo.systemMemNative / 1024;
  char text[5][48];
  snprintf(text[0], sizeof text[0], "Dropped:%4d", (int)systemInfo.systemDroppedFrames);
  snprintf(text[1], sizeof text[1], "ResMem:%6dK", (int)resK);
  snprintf(text[2], sizeof text[2], "NatMem:%6dK", (int)nativeK);
  snprintf(text[3], sizeof text[3], "TotMem:%6dK", (int)WrapAdd(resK, nativeK));
  snprintf(text[4], sizeof text[4], "DrawTime:%3dms", (int)systemInfo.systemDrawTimeLast);
  static const int columns[5] = {5, 150, 300, 450, 600};
  const int y = CVarGetInt(cvarScreenMaxY) - STATS_ABOVE_BOTTOM;
  for (int i = 0; i < 5; i++) systemHooks.drawText(kStatsFont, columns[i], y, text[i]);
}

void SystemDrawConsole(void) {
  static int fontWarned = 0;
  if (!systemHooks.drawText || !systemHooks.fontLineHeight) return;
  // Without its font the overlay draws nothing, not even its clear, so the game's
  // picture stays; the one warning says why the console does not show.
  const int lineHeight = systemHooks.fontLineHeight(kConsoleFont);
  if (lineHeight <= 0) {
    if (!fontWarned)
      Log(LOG_WARNING, "SystemDrawConsole: font %s is missing or unusable; the console is not drawn\n",
          kConsoleFont);
    fontWarned = 1;
    return;
  }
  if (!CVarGetInt(cvarSystemVideoClear) && systemHooks.videoClearNextFrame)
    systemHooks.videoClearNextFrame(1);
  const int room = CVarGetInt(cvarScreenMaxY) - CONSOLE_BOTTOM_ROOM;
  if (room <= 0) return;
  const int count = ConsoleGetCount(), fit = room / lineHeight;
  const int first = count > fit ? count - fit : 0;
  for (int i = first; i < count; i++)
    systemHooks.drawText(kConsoleFont, CONSOLE_MARGIN, CONSOLE_MARGIN + (i - first) * lineHeight,
                         ConsoleGetLine(i));
}

void SystemIdle(void) {
  if (KeyDown(INPUT_Q) && (KeyDown(INPUT_RIGHTCONTROL) || KeyDown(INPUT_RIGHTALT) ||
                         KeyDown(INPUT_LEFTCONTROL) || KeyDown(INPUT_LEFTALT))) {
    Log(LOG_BOOT, "Quitting via Alt/Command - Q\n");
    Log(LOG_BOOT, "SystemQuit: Normal shutdown\n");
    SysSDLQuit();
  }
  if (!systemIdleTimerStarted) {
    systemIdleTimer = 0;
    clock->lap(&systemIdleTimer);
    systemIdleTimerStarted = 1;
  }
  i32 elapsed = clock->lap(&systemIdleTimer);
  u32 now = clock->engineTime();
  systemTimeBank = WrapAdd(systemTimeBank, elapsed);
  if (systemTimeBank < 0) {
    systemTimeBank = 0;
    Log(LOG_BOOT, "SystemIdle: Timing rollover\n");
  }
  int rate = CVarGetInt(cvarFramerate);
  if (rate < 1) {
    rate = 1;
    CVarSetInt(cvarFramerate, rate);
  } else if (rate > FRAMERATE_MAX) {
    rate = FRAMERATE_MAX;
    CVarSetInt(cvarFramerate, rate);
  }
  systemInfo.systemMsPerFrame = 1000 / rate;
  const i32 ms = systemInfo.systemMsPerFrame;
  if (systemTimeBank < ms) {
    clock->sleepMs(3);
    return;
  }
  int ticks = 0;
  int slow = 0;
  do {
    if (systemHooks.audioIdle) systemHooks.audioIdle();
    if (!CVarGetInt(cvarFreeze)) {
      if (systemHooks.inputUpdate) systemHooks.inputUpdate(ms);
      SystemAnimate();
    }
    if (ticks++ > 0) systemInfo.systemDroppedFrames++;
    systemTimeBank -= ms;
    i32 t = clock->lap(&systemIdleTimer);
    if (t < 0) {
      Log(LOG_BOOT, "SystemIdle: Timing rollover\n");
      t = 0;
    }
    if (t > ms) {
      slow++;
      t = 0;
    } else {
      slow = 0;
    }
    if (slow > SLOW_TICK_LIMIT) {
      Log(LOG_ERROR, "SystemIdle: Low framerate limit hit, machine too slow - giving up\n");
      SysExit(SYSEXIT_ABORT);
    }
    systemTimeBank += t;
  } while (systemTimeBank >= ms);
  SystemDraw();
  systemTime = now;
}
