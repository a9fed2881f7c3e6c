#include "core/frame.h"
#include "core/system.h"
#include "core/xfile.h"

int main(int, char **) {
  SysSDLInit();
  SystemInit();
  while (systemRunning) {
    // What one pass loads is one batch: see XFileHoldBegin.
    XFileHoldBegin();
    FrameReadConsole();
    FramePumpEvents();
    SystemIdle();
    XFileHoldEnd();
  }
  SystemUnInit();
  return 0;
}
