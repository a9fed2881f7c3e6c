// Stand-in for the world built-ins: failure results only.
#include "stubs/fn_stub.h"

FN_STUB_INT(GuiTileMapGetRow, 0)
FN_STUB_INT(GuiTileMapGetCol, 0)
