#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "core/console.h"
#include "core/system.h"
#include "script/sysvar.h"

namespace {

struct LogChannel {
  char name[64];
  char prefix[6];
  char fileName[66];
  u32 toConsole;
  u32 atLineStart;
  u32 level;
};

LogChannel logChannels[6] = {
    {"boot", "bt!: ", "boot.log", 1, 1, LOG_BOOT},
    {"error", "err: ", "error.log", 1, 1, LOG_ERROR},
    {"q7snoop", "", "q7snoop.log", 1, 1, LOG_Q7SNOOP},
    {"debug", "dbg: ", "debug.log", 0, 1, LOG_DEBUG},
    {"warning", "wrn: ", "warning.log", 1, 1, LOG_WARNING},
    {"", "", "", 0, 1, LOG_END},
};

int logInitDone = 0;
// Set while LogInit runs, so a fatal stop inside it cannot start it again.
int logInitRunning = 0;

struct LogPreInit {
  LogPreInit() {
    Log(LOG_DEBUG, "LogPreInit\n");
    CodeSysVarAddDynamic("LOG_BOOT", CODE_TYPE_INT, LOG_BOOT);
    CodeSysVarAddDynamic("LOG_ERROR", CODE_TYPE_INT, LOG_ERROR);
    CodeSysVarAddDynamic("LOG_Q7SNOOP", CODE_TYPE_INT, LOG_Q7SNOOP);
    CodeSysVarAddDynamic("LOG_DEBUG", CODE_TYPE_INT, LOG_DEBUG);
  }
} logPreInit;

}  // namespace

void LogInit(void) {
  if (logInitDone || logInitRunning) return;
  logInitRunning = 1;
  for (int i = 0; logChannels[i].name[0]; i++) {
    if (i == LOG_ERROR) continue;
    unlink(logChannels[i].fileName);
    logChannels[i].atLineStart = 1;
  }
  for (int i = 0; logChannels[i].name[0]; i++) {
    if ((int)logChannels[i].level != i) {
      printf("LogInit: Mismatched log constant for entry %d - bailing\n", i);
      fflush(stdout);
      logInitDone = 1;
      SysExit(SYSEXIT_FATAL);
    }
  }
  logInitDone = 1;
  logInitRunning = 0;
}

void LogUnInit(void) { Log(LOG_BOOT, "LogUnInit: UnInitializing Logger\n"); }

void Log(int level, const char *format, ...) {
  if (level < 0 || level > LOG_END || !format) return;
  if (!logInitDone) LogInit();
  LogChannel *ch = &logChannels[level];
  FILE *f = ch->fileName[0] ? fopen(ch->fileName, "a+b") : nullptr;
  if (ch->atLineStart) {
    if (ch->toConsole) ConsolePrintf("%s", ch->prefix);
    if (f) fputs(ch->prefix, f);
  }
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (ch->toConsole) ConsolePrintf("%s", buffer);
  if (f) fputs(buffer, f);
  size_t n = strlen(buffer);
  ch->atLineStart = (n > 0 && buffer[n - 1] == '\n') ? 1 : 0;
  if (f) fclose(f);
}
