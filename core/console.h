// The console text ring and its echo to standard output.
#pragma once

#include "core/common.h"

// Allocates the zeroed ring of rows lines of columns bytes; echo starts off.
void ConsoleInit(int columns, int rows);
// Frees the ring and logs the uninit line; later ConsolePrintf calls are ignored.
void ConsoleUnInit(void);
// Appends formatted text (cut to 2047 bytes); lines keep at most columns - 1 characters.
void ConsolePrintf(const char *format, ...) BRUME_PRINTF(1, 2);
// Line i counted from the oldest kept line; at or beyond the count, the line being written.
const char *ConsoleGetLine(int i);
// Number of finished lines kept (at most rows - 1).
int ConsoleGetCount(void);
// Turns the echo of finished lines on or off; nothing happens when it does not change.
void ConsoleSetEcho(int on);
// Turns the echo on unconditionally; returns the new state (1).
int ConsoleEchoOn(void);
// Turns the echo off unconditionally; returns the new state (0).
int ConsoleEchoOff(void);
// The echo state.
int ConsoleGetEcho(void);
// Prints one line on standard output through the platform layer.
void ConsolePuts(const char *text);
