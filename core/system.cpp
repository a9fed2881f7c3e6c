#include "core/system.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"

SystemInfo systemInfo;
i32 systemRunning = 1;
u32 systemTime = 0;
i32 systemTypeCreationAllowed = 1;

void SysExit(int code) {
  SysSDLExit(code);
}

void SysSDLExit(int code) {
  Log(LOG_ERROR, "SysSDLExit: Exiting with error level %d\n", code);
  SDL_Quit();
  exit(code);
}

void SysSDLQuit(void) { systemRunning = 0; }

void SystemQuit(void) {
  Log(LOG_BOOT, "SystemQuit: Normal shutdown\n");
  SysSDLQuit();
}

void SystemInit(void) {}
void SystemUnInit(void) {}
