// The log: five channels, each a file in the working directory and (all but
// LOG_DEBUG) the console. Every call opens and closes its file; a line of LOG_BOOT,
// LOG_ERROR or LOG_WARNING that its file cannot take goes to standard error.
#pragma once

#include "core/common.h"

enum {
  LOG_BOOT = 0,     // "boot.log", prefix "bt!: "
  LOG_ERROR = 1,    // "error.log", prefix "err: ", kept across runs
  LOG_Q7SNOOP = 2,  // "q7snoop.log", no prefix
  LOG_DEBUG = 3,    // "debug.log", prefix "dbg: ", never on the console
  LOG_WARNING = 4,  // "warning.log", prefix "wrn: "
  LOG_END = 5,      // end row of the channel table: writes nothing
};

enum {
  LOG_FILE_CAP_BYTES = 64 << 20,  // bytes one log file takes in one run; the rest is dropped
};

// Starts the log once: deletes every channel's file except "error.log".
void LogInit(void);
// The engine's first step: starts the log through its first line, "LogPreInit" in
// "debug.log", before anything else can write to it.
void LogPreInit(void);
// Logs "LogUnInit: UnInitializing Logger"; no file stays open between calls.
void LogUnInit(void);
// The last LOG_ERROR message that began a line, with its prefix ("" before any).
const char *LogLastError(void);
// Whether that message went to standard error already, its file having taken nothing.
int LogLastErrorEchoed(void);
// Formats one message (cut to 4095 bytes) to the channel of level; bad levels are ignored.
void Log(int level, const char *format, ...) BRUME_PRINTF(2, 3);
