// Small stand-in for the resource records until their module lands: no resources.
#include "res/res.h"
#include "res/restype.h"

Res **resIDTable = NULL;
ResParseEventProc resParseEventHook = NULL;
i32 resScriptTypeID = -1;

i32 ResTypeIsA(i32 a, i32 b) { return a == b; }
