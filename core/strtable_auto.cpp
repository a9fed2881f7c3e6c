/*
 * Supplies the built-in strings; with size 0, StrTableLoadAuto adds no slots.
 */
#include "core/common.h"

i32 strTableSize = 0;
const char *strTableAuto[] = {
  ""
};
