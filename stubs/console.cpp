// Small stand-in for the console until its module lands: keeps nothing.
#include "core/console.h"

void ConsoleInit(int, int) {}
void ConsoleUnInit(void) {}
void ConsolePrintf(const char *, ...) {}
const char *ConsoleGetLine(int) { return ""; }
void ConsoleSetEcho(int) {}
