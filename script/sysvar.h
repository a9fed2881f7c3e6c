// The system-variable table every script sees.
#pragma once

#include "core/common.h"

enum CodeType {
  CODE_TYPE_NONE = 0,
  CODE_TYPE_INT = 1,
  CODE_TYPE_STR = 2,
  CODE_TYPE_THING = 3,
  CODE_TYPE_RESID = 4,
  CODE_TYPE_EXIT = 5,
};

// Adds an int constant (name of at most 31 characters); must run before CodeInit.
void CodeSysVarAddDynamic(const char *name, int type, i32 value);
// Sets the value of the first entry of that name (without case); no match changes nothing.
void CodeSysVarSet(const char *name, i32 value);
