// The resource type registry (stand-in declarations until the module lands).
#pragma once

#include "core/common.h"
#include "res/res.h"

// True when type a is type b or derives from it.
i32 ResTypeIsA(i32 a, i32 b);
