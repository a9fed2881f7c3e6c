// The fixed-step frame loop: console lines from standard input, the due ticks
// (SystemAnimate) and one drawn frame (SystemDraw) per pass.
#pragma once

#include "core/common.h"

// The loop's clock, replaceable so tests can drive the tick arithmetic with a
// clock of their own. lap behaves as TimerLap.
struct FrameClock {
  i32 (*lap)(u32 *timer);
  u32 (*engineTime)(void);
  void (*sleepMs)(int ms);
};
void FrameSetClock(const FrameClock *clock);  // NULL restores the platform clock

// The gui event codes a frame sends through systemHooks.sendTopLevel; the core sees no
// gui header, so gui/gui.cpp checks them against its list when it compiles.
enum {
  FRAME_GUI_POSITION = 5,
  FRAME_GUI_ANIMATE = 22,
  FRAME_GUI_DRAW = 23,
};

// Starts the loop afresh: its first pass only starts the clock, and the frame counts,
// the time bank and the console line being typed begin empty.
void FrameInit(void);

// One pass of the frame loop.
void SystemIdle(void);
// One animation tick: counts the frame and sends the animate event to every top-level gui.
void SystemAnimate(void);
// Draws and presents one frame (with the console overlay while "DebugConsole" is
// set); nothing while start-up is unfinished.
void SystemDraw(void);
// Debugging overlays. The frame statistics along the display's bottom edge, with
// "font/default_aliased.tf"; the loop never calls it.
void SystemDrawStats(void);
// The display cleared (unless "systemVideoClear" is set) and the newest console
// lines that fit from the top, with "font/verdana_9.tf"; without that font nothing
// is drawn and one warning is logged, once.
void SystemDrawConsole(void);

// Feeds n bytes of console input into the persistent 1024-byte line buffer and runs
// every completed line as a console command.
void FrameConsoleInput(const char *bytes, int n);
// Reads standard input without waiting and feeds what arrived.
void FrameReadConsole(void);
// Pumps SDL's events; a quit event (the window closed, SIGINT, SIGTERM) ends the
// engine as the "quit" command does, with the normal shutdown.
void FramePumpEvents(void);
