// Stand-in for the resource, property, type and drawing built-ins: failure results only.
#include "stubs/fn_stub.h"

FN_STUB_NONE(ResDraw)
FN_STUB_NONE(DrawLine)
FN_STUB_NONE(DrawRect)
FN_STUB_NONE(DrawTextStr)
FN_STUB_NONE(DrawTextRectStr)
FN_STUB_INT(TextfontGetHeight, 0)
FN_STUB_INT(TextfontGetWidth, 0)
