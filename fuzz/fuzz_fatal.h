// Fatal stops turned into a return to the fuzz target. The engine's fatal stop
// (SysExit) and the stops that end at once (SysExitAtOnce) call a hook before the
// process would end; the hook installed here jumps back into the target, so a broken
// input is one more run, and only a crash, a sanitizer report or a broken invariant
// ends the fuzzer. Usage, at the top of a target, after the state the jump must not
// change is set up:
//   static bool installed = FuzzFatalInstall();
//   if (FUZZ_FATAL_STOPPED()) { ...free what the stopped run made...; return 0; }
// A stop skips the destructors of the frames it leaves: what they held leaks, so a
// target keeps big buffers out of those frames.
#pragma once

#include <csetjmp>

#include "core/system.h"

inline std::jmp_buf &FuzzFatalJump() {
  static std::jmp_buf env;
  return env;
}

inline void FuzzFatalReturn() {
  SysExitRearm();
  std::longjmp(FuzzFatalJump(), 1);
}

inline void FuzzFatalReturnAtOnce(int) { std::longjmp(FuzzFatalJump(), 1); }

inline bool FuzzFatalInstall() {
  systemHooks.interpDumpCallstack = FuzzFatalReturn;
  systemHooks.exitAtOnce = FuzzFatalReturnAtOnce;
  return true;
}

// True when the run came back from a fatal stop (setjmp must sit in the target's frame).
#define FUZZ_FATAL_STOPPED() (setjmp(FuzzFatalJump()) != 0)
