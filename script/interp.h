// Stand-in: the interpreter's value types that the built-in table's handler
// signature needs, until the interpreter itself lands.
#pragma once

#include <cstdint>

#include "core/common.h"

// A typed value: an element of the variable array and of the argument area.
struct InterpVar {
  u8 ivType;          // CodeType of the value
  uintptr_t ivValue;  // an int (its 32 bits), an SSTR, a record or a resource id
};

// A value-stack cell.
struct InterpCell {
  InterpVar *icRef;   // the variable the value was pushed from, else NULL
  u8 icType;          // CodeType of the value
  uintptr_t icValue;  // the value
};
