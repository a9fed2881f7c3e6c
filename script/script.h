// The Script resource (stand-in declarations until the module lands).
#pragma once

#include "core/common.h"
#include "res/res.h"

struct PROPERTY;

struct Script {
  Res res;
  PROPERTY *scPList;  // the labels and their bodies or code blocks
  u32 scEventMask;    // event bits of the labels that compiled
  i32 scOwnerID;      // the resource whose events this Script serves
};
