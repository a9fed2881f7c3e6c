// Stand-in for the start-up console variables until start-up creates them: weak,
// so the real definitions take their place as soon as they exist.
#include "core/system.h"

__attribute__((weak)) CVar *cvarScreenMaxX;
__attribute__((weak)) CVar *cvarScreenMaxY;
__attribute__((weak)) CVar *cvarUseHardwareMouse;
