// Fatal stops turned into a return to the fuzz target. The engine's fatal stop
// (SysExit) and the stops that end at once (SysExitAtOnce) call a hook before the
// process would end; the hook installed here throws FuzzFatalStop, which the target
// catches, so a broken input is one more run and only a crash, a sanitizer report or
// a broken invariant ends the fuzzer. The throw unwinds the frames it leaves, so
// what they hold is freed and a leak-checking run stays clean. Usage:
//   if (FuzzFatalRun([&] { ...the run... })) { ...reset what the stopped run left...; }
// The first run installs the hooks; a target that puts a hook of its own in their
// place calls FuzzFatalInstall first, then sets its own.
// The frames between a stop and the target are the engine's C++ and the C of the
// libraries it calls (zlib, minizip, libjpeg, SDL), all built with unwind tables on
// this platform; none of those libraries calls back into the engine where a stop
// can happen, except libjpeg's error exit, which leaves by its own jump before
// anything reaches a stop.
#pragma once

#include "bench/bench_start.h"
#include "core/system.h"

struct FuzzFatalStop {
  int code;
};

inline void FuzzFatalReturn() {
  SysExitRearm();
  throw FuzzFatalStop{SYSEXIT_FATAL};
}

inline void FuzzFatalReturnAtOnce(int code) { throw FuzzFatalStop{code}; }

inline bool &FuzzFatalInstalled() {
  static bool installed = false;
  return installed;
}

// The modules register first, so that these hooks go over the wiring's.
inline void FuzzFatalInstall() {
  benchstart::RegisterOnce();
  systemHooks.interpDumpCallstack = FuzzFatalReturn;
  systemHooks.exitAtOnce = FuzzFatalReturnAtOnce;
  FuzzFatalInstalled() = true;
}

// Runs f; true when a fatal stop ended it.
template <typename F>
bool FuzzFatalRun(F &&f) {
  if (!FuzzFatalInstalled()) FuzzFatalInstall();
  try {
    f();
  } catch (const FuzzFatalStop &) {
    return true;
  }
  return false;
}
