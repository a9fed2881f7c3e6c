/*
 * Keeps recent console text in a ring of fixed-width rows. ConsolePrintf formats into a local
 * buffer and appends to the current row; a line break finishes that row, advances the ring,
 * dropping the oldest line when it is full, and echoes the finished row if echo is on. Without a
 * ring, printing does nothing.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

#include "core/log.h"
#include "core/mem.h"
#include "core/platform.h"

namespace {

struct Console {
  char *buffer;
  i32 echo;
  i32 oldest;
  i32 current;
  i32 rows;
  i32 columns;
  i32 count;
};

Console console;
const i32 kMaxBytes = 1 << 26;

char *Line(i32 n) { return console.buffer + (size_t)n * (size_t)console.columns; }

// With 3 rows, the third call wraps current from 2 to 0, onto oldest: oldest moves to 1 and count
// stays at 2, since one row is kept for writing.
void NewLine(void) {
  console.count++;
  if (++console.current >= console.rows) console.current = 0;
  if (console.current == console.oldest) {
    console.count--;
    if (++console.oldest >= console.rows) console.oldest = 0;
  }
  Line(console.current)[0] = 0;
}

}  // namespace

void ConsoleInit(int columns, int rows) {
  if (console.buffer) MemFree(console.buffer, console.rows * console.columns);
  console = Console();
  // A ring needs two lines (one kept, one being written) and room for a terminator.
  if (columns < 2) columns = 2;
  if (rows < 2) rows = 2;
  // The ring is one allocation with a 32-bit size: keep it well inside that.
  if (columns > kMaxBytes / 2) columns = kMaxBytes / 2;
  // The 64-bit product cannot overflow before the test. 100 columns by 1000000 rows is cut to
  // 671088 rows, and the column limit above leaves room for two.
  if ((int64_t)columns * rows > kMaxBytes) rows = kMaxBytes / columns;
  i32 bytes = columns * rows;
  console.buffer = (char *)MemAlloc(bytes);
  memset(console.buffer, 0, (size_t)bytes);
  console.rows = rows;
  console.columns = columns;
}

void ConsoleUnInit(void) {
  if (console.buffer) MemFree(console.buffer, console.rows * console.columns);
  console.buffer = nullptr;
  Log(LOG_BOOT, "ConsoleUnInit: UnInitializing Console\n");
}

void ConsolePrintf(const char *format, ...) {
  if (!format || !console.buffer) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char *line = Line(console.current);
  // Text without a line break leaves its row open, and the next call continues there.
  size_t length = strlen(line);
  for (const char *p = text; *p; p++) {
    if (*p == '\n') {
      line[length] = 0;
      i32 finished = console.current;
      NewLine();
      // NewLine clears just the row it moves to, so with two or more rows the finished text is
      // still intact.
      if (console.echo) SysConsolePuts(Line(finished));
      line = Line(console.current);
      length = 0;
    } else if (length < (size_t)console.columns - 1) {
      line[length++] = *p;
      line[length] = 0;
    }
  }
}

const char *ConsoleGetLine(int i) {
  if (!console.buffer) return "";
  if (i >= 0 && i < console.count) return Line((console.oldest + i) % console.rows);
  return Line(console.current);
}

int ConsoleGetCount(void) { return console.count; }

void ConsoleSetEcho(int on) {
  // Compared as truth values, so going from 1 to 2 is no change.
  if ((on != 0) == (console.echo != 0)) return;
  if (on) ConsoleEchoOn();
  else ConsoleEchoOff();
}

int ConsoleEchoOn(void) {
  SysConsoleEchoOn();
  console.echo = 1;
  return console.echo;
}

int ConsoleEchoOff(void) {
  SysConsoleEchoOff();
  console.echo = 0;
  return console.echo;
}

int ConsoleGetEcho(void) { return console.echo; }

void ConsolePuts(const char *text) { SysConsolePuts(text ? text : ""); }
