#include <SDL.h>

#include "core/frame.h"
#include "core/system.h"

int main(int, char **) {
  SysSDLInit();
  SystemInit();
  while (systemRunning) {
    FrameReadConsole();
    SDL_PumpEvents();
    SystemIdle();
  }
  SystemUnInit();
  return 0;
}
