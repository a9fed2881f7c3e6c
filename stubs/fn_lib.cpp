// Stand-in for the list-box built-ins: failure results only.
#include "stubs/fn_stub.h"

FN_STUB_STR(GuiListboxAt)
FN_STUB_NONE(GuiListboxClear)
FN_STUB_NONE(GuiListboxAppend)
FN_STUB_INT(GuiListboxGetSelectedIndex, -1)
FN_STUB_NONE(GuiListboxSetSelectedIndex)
FN_STUB_STR(GuiListboxGetSelected)
FN_STUB_NONE(GuiListboxSetSelected)
FN_STUB_NONE(GuiDirListboxLoadDir)
