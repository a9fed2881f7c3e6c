// Stand-in for the start-up console variables the resource system reads, until
// start-up creates them: weak, so the real definitions take their place.
#include "core/system.h"

__attribute__((weak)) CVar *cvarDebugShowRelease;
__attribute__((weak)) CVar *cvarDebugResVerbose;
