// Stand-in for scriptlib/fn_script: failure results only.
#include "stubs/fn_stub.h"

FN_STUB_INT(Version, 0)
FN_STUB_NONE(LogLocalTable)
FN_STUB_NONE(LogCallStack)
FN_STUB_NONE(Trace)
FN_STUB_INT(Q7Version, 0)
FN_STUB_INT(ParamInt, 0)
FN_STUB_STR(ParamStr)
FN_STUB_INT(ParamResID, -1)
