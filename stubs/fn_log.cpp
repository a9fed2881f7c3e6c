// Stand-in for scriptlib/fn_log: failure results only.
#include "stubs/fn_stub.h"

FN_STUB_NONE(Log)
FN_STUB_NONE(LogStr)
