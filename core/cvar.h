// Console variables: the engine's named settings of type string, float or int,
// kept in a fixed table of 255 records and written back to "autoexec.cfg" at
// shutdown when they carry the archive flag.
#pragma once

#include "core/common.h"
#include "core/mem.h"

enum {
  CVAR_TYPE_STRING = 1,
  CVAR_TYPE_FLOAT = 2,
  CVAR_TYPE_INT = 3,
};

enum {
  CVAR_FLAG_ARCHIVE = 2,  // written to "autoexec.cfg" at shutdown
};

enum {
  CVAR_TABLE_SIZE = 255,
  CVAR_NAME_BYTES = 64,
};

struct CVar {
  char name[CVAR_NAME_BYTES];  // compared without case
  u32 type;                    // CVAR_TYPE_*; 0 only while being created
  Str256 value;                // the value as text, for every type
  union {
    i32 i;
    float f;
  } number;                    // the value of an int or float
  u32 flags;
};

// Reference-counted start: the first call creates the index of variables.
void CVarInit(void);
// Reference-counted end: the last call writes "autoexec.cfg" and frees the index.
void CVarUnInit(void);
// Takes the next table record for name (fatal, exit 1, when full or the name is too long).
CVar *CVarAlloc(const char *name);
// The variable of that name (without case), or NULL.
CVar *CVarFind(const char *name);
// The string variable of that name, created or converted with the default when needed.
CVar *CVarCreateStr(const char *name, const char *value, u32 flags);
// The float variable of that name, created or converted with the default when needed.
CVar *CVarCreateFloat(const char *name, float value, u32 flags);
// The int variable of that name, created or converted with the default when needed.
CVar *CVarCreateInt(const char *name, i32 value, u32 flags);
// Sets a variable from text, creating it with the type the text suggests; NULL for NULL arguments.
CVar *CVarSet(const char *name, const char *text);
// Changes the type and resets the value; nothing when the type is already that.
void CVarSetType(CVar *cvar, u32 type);
// Sets a string variable (at most 255 characters); other types and NULL are left alone.
void CVarSetStr(CVar *cvar, const char *text);
// Sets a float variable (number and text); other types and NULL are left alone.
void CVarSetFloat(CVar *cvar, float value);
// Sets an int variable (number and text); other types and NULL are left alone.
void CVarSetInt(CVar *cvar, i32 value);
// The value text, whatever the type ("" for NULL).
const char *CVarGetStr(const CVar *cvar);
// The number of a float variable, else 0.0.
float CVarGetFloat(const CVar *cvar);
// The number of an int variable, else 0.
i32 CVarGetInt(const CVar *cvar);
// Number of variables.
i32 CVarCount(void);
// Variable i in name order (without case), or NULL outside 0 to CVarCount() - 1.
CVar *CVarAt(i32 i);
