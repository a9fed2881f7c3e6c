#include "core/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "core/console.h"
#include "core/str.h"
#include "core/system.h"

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

// A script failing inside a fan-out of events can log without end, and "error.log"
// is kept across runs: past this many bytes in one run a file takes nothing more.
const uint64_t kLogFileCapBytes = (uint64_t)LOG_FILE_CAP_BYTES;
uint64_t logBytesThisRun[6];
bool logCapped[6];

// The last LOG_ERROR message that began a line, prefix included, so that a fatal stop
// can repeat its reason where a game maker sees it; and whether it already went to
// standard error because its file took nothing.
char logLastError[4096 + 8];
int logLastErrorEchoed = 0;

int logInitDone = 0;
// Set while LogInit runs, so a fatal stop inside it cannot start it again.
int logInitRunning = 0;

}  // namespace

void LogPreInit(void) { Log(LOG_DEBUG, "LogPreInit\n"); }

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

const char *LogLastError(void) { return logLastError; }

int LogLastErrorEchoed(void) { return logLastErrorEchoed; }

namespace {

// Writes text to the channel's file while it is under its cap; the message that would
// cross the cap is replaced by one line saying that the rest is dropped. Returns
// false when the text was meant for the file and did not get there.
bool WriteCapped(int level, FILE *f, const char *text) {
  if (!f || logCapped[level]) return true;
  size_t n = strlen(text);
  if (logBytesThisRun[level] + n > kLogFileCapBytes) {
    logCapped[level] = true;
    fprintf(f, "%sLog: %s reached %d MiB in this run; further messages are dropped\n",
            logChannels[level].atLineStart ? "" : "\n", logChannels[level].fileName,
            (int)(kLogFileCapBytes >> 20));
    return true;
  }
  logBytesThisRun[level] += n;
  return fputs(text, f) >= 0;
}

// An unfinished line belongs to its file: an empty one (made anew, or another working
// directory's) starts a line.
bool IsEmptyFile(FILE *f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The channels whose lines must reach someone: the start-up story, errors and warnings.
bool EchoesWhenUnwritten(int level) {
  return level == LOG_BOOT || level == LOG_ERROR || level == LOG_WARNING;
}

void KeepLastError(int level, bool lineStart, const char *prefix, const char *text) {
  if (level != LOG_ERROR) return;
  if (lineStart) StrBoundedCopy(logLastError, prefix, sizeof logLastError);
  size_t used = strlen(logLastError);
  StrBoundedCopy(logLastError + used, text, sizeof logLastError - used);
}

}  // namespace

void Log(int level, const char *format, ...) {
  if (level < 0 || level > LOG_END || !format) return;
  if (!logInitDone) LogInit();
  LogChannel *ch = &logChannels[level];
  FILE *f = ch->fileName[0] && !logCapped[level] ? fopen(ch->fileName, "a+b") : nullptr;
  if (f && !ch->atLineStart && IsEmptyFile(f)) ch->atLineStart = 1;
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (ch->toConsole) {
    if (ch->atLineStart) ConsolePrintf("%s", ch->prefix);
    ConsolePrintf("%s", buffer);
  }
  KeepLastError(level, ch->atLineStart != 0, ch->prefix, buffer);
  // Prefix and text are counted as one piece, so the cap never splits them.
  char line[sizeof ch->prefix + sizeof buffer];
  snprintf(line, sizeof line, "%s%s", ch->atLineStart ? ch->prefix : "", buffer);
  bool written = WriteCapped(level, f, line);
  if (f && fclose(f) != 0) written = false;
  // A file that cannot be opened or written (a read-only game directory, a full disk)
  // must not leave a failure reported to no one.
  const bool echo = EchoesWhenUnwritten(level) && ch->fileName[0] && !logCapped[level] &&
                    (!f || !written);
  if (echo) {
    fputs(line, stderr);
    fflush(stderr);
  }
  if (level == LOG_ERROR && ch->atLineStart) logLastErrorEchoed = echo;
  size_t n = strlen(buffer);
  ch->atLineStart = (n > 0 && buffer[n - 1] == '\n') ? 1 : 0;
}
