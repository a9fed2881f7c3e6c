// Console variables (stand-in declarations until the module lands).
#pragma once

#include "core/common.h"

enum { CVAR_TYPE_STRING = 1, CVAR_TYPE_FLOAT = 2, CVAR_TYPE_INT = 3 };
enum { CVAR_FLAG_ARCHIVE = 2 };

struct CVar {
  char name[64];
  u32 type;
  char *value;
  union { i32 i; float f; } number;
  u32 flags;
};

// The variable of that name (without case), or NULL.
CVar *CVarFind(const char *name);
// The int variable of that name, created with the default when needed.
CVar *CVarCreateInt(const char *name, i32 value, u32 flags);
// Sets an int variable; other types and NULL are left alone.
void CVarSetInt(CVar *cvar, i32 value);
// The number of an int variable, else 0.
i32 CVarGetInt(const CVar *cvar);
