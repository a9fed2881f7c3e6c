// Small stand-in for the code-block walkers until their module lands: a block's
// string constants are not released.
#include "script/disasm.h"

void CodeFreeStrings(SSTR *) {}
