// The console text ring and its echo to standard output.
#pragma once

#include "core/common.h"

// Allocates the zeroed ring of rows lines of columns bytes; echo starts off.
void ConsoleInit(int columns, int rows);
// Frees the ring; later ConsolePrintf calls are ignored.
void ConsoleUnInit(void);
// Appends formatted text (cut to 2047 bytes); lines keep at most columns - 1 characters.
void ConsolePrintf(const char *format, ...) BRUME_PRINTF(1, 2);
// Line i counted from the oldest kept line; at or beyond the count, the line being written.
const char *ConsoleGetLine(int i);
// Turns the echo of finished lines on or off.
void ConsoleSetEcho(int on);
