// Resource pools (stand-in declarations until the module lands).
#pragma once

#include "core/common.h"

// size bytes from the current pool, aligned when align > 0; not cleared.
void *ResDataAlloc(i32 size, i32 align);
