#include "core/frame.h"
#include "core/system.h"

int main(int, char **) {
  SysSDLInit();
  SystemInit();
  while (systemRunning) {
    FrameReadConsole();
    FramePumpEvents();
    SystemIdle();
  }
  SystemUnInit();
  return 0;
}
