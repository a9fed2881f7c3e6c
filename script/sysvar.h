// The system-variable table every script sees: fixed constants, those of the floors
// below (log channels, property flags and types), the constants the engine's modules
// add as they register, then the variables CodeInit appends.
// An entry's index is its variable number in compiled code, so the order of the
// table is part of the compiled format.
#pragma once

#include <cstdint>

#include "core/common.h"

// Types of script values.
enum CodeType {
  CODE_TYPE_NONE = 0,   // no value (a call without result, the argument terminator)
  CODE_TYPE_INT = 1,    // 32-bit int
  CODE_TYPE_STR = 2,    // SSTR reference
  CODE_TYPE_THING = 3,  // resource record
  CODE_TYPE_RESID = 4,  // resource id
  CODE_TYPE_EXIT = 5,   // exit value, only assigned, compared and passed on
  CODE_TYPE_ETC = 31,   // parameter type: any number of further arguments of any type
};

enum {
  CODE_SYSVAR_NAME_MAX = 31,  // characters of a system-variable name
};

struct cSysVar {
  char cText[32];   // name, NUL-terminated
  u16 cType;        // CodeType of the value
  uintptr_t cData;  // an int (as its 32 bits, zero-extended) or a pointer
};

// Makes the table with its fixed constants and those of the lower floors, unless this
// start's table is there; a start after CodeSysVarUnInit gets a new one. Any other
// call makes the table at the first use as well.
void CodeSysVarInit(void);
// Adds a constant after the earlier constants; a name over 31 characters is fatal (314).
void CodeSysVarAddDynamic(const char *name, int type, i32 value);
// The same, unless a constant of that name (with case) is there: a module registering
// at every start adds its constants once to a table.
void CodeSysVarAddOnce(const char *name, int type, i32 value);
// Adds a variable after every earlier entry (CodeInit's "BLOCK_CMD" and "TIME").
void CodeSysVarAppend(const char *name, int type, i32 value);
// Sets the value of the first entry named name, ignoring case; no match changes nothing.
void CodeSysVarSet(const char *name, i32 value);
// The entries, index 0 first; valid until the table next grows.
const cSysVar *CodeSysVarTable(void);
// nSys: the number of visible entries (all but the trailing blank one).
i32 CodeSysVarCount(void);
// Logs every entry, the blank one included, at LOG_DEBUG.
void CodeSysVarDump(void);
// Frees the table's storage. Until CodeSysVarInit makes it again, a late use finds an
// empty table.
void CodeSysVarUnInit(void);
