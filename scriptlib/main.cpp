// The engine program. It sits above every floor, beside the wiring it starts.
#include "core/frame.h"
#include "core/system.h"
#include "core/xfile.h"
#include "scriptlib/syshooks.h"

#ifdef __SANITIZE_ADDRESS__
// Xlib keeps copies of the input context's resource names that SDL's window gives it
// and never frees them: the leak check at exit is for the engine's own memory.
extern "C" const char *__lsan_default_suppressions() { return "leak:libX11.so\n"; }
#endif

int main(int, char **) {
  // The log starts before anything can write to it, and the modules register before
  // SDL starts, so that a start that fails there has logged them as every start does.
  SysHooksProgramStart();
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
