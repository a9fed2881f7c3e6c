// The interpreter (stand-in declarations until the module lands).
#pragma once

#include <cstdint>

#include "core/common.h"

struct Res;
struct SSTR;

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

// Copies the system variables; maxInstr limits the instructions of one run.
void InterpInit(i32 maxInstr);
// Frees the interpreter's arrays.
void InterpUnInit(void);
// Runs block for r; 0 when it ran, 1 when block is no CodeBlock or 100 runs are
// active. *blockCmd (when given) receives BLOCK_CMD at the end.
int Interp(const char *label, SSTR *block, Res *r, i32 *blockCmd);
