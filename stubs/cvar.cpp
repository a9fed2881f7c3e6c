// Small stand-in for console variables until the module lands: int variables only.
#include "core/cvar.h"

#include <cstdio>
#include <strings.h>

// Keeps integer variables in a fixed table whose entries are not removed, so a returned pointer
// stays good; names match in any case.
static CVar table[255];
static char values[255][256];
static int count;

CVar *CVarFind(const char *name) {
  for (int i = 0; name && i < count; i++)
    if (!strcasecmp(table[i].name, name)) return &table[i];
  return NULL;
}

CVar *CVarCreateInt(const char *name, i32 value, u32 flags) {
  if (!name) return NULL;
  CVar *v = CVarFind(name);
  if (!v) {
    if (count == 255) return NULL;
    v = &table[count];
    v->value = values[count++];
    StrBoundedCopy(v->name, name, sizeof v->name);
    // Set before the value, since CVarSetInt ignores a variable of another type.
    v->type = CVAR_TYPE_INT;
    CVarSetInt(v, value);
  }
  // A variable that already exists keeps its value and takes only the new flags.
  v->flags = flags;
  return v;
}

void CVarSetInt(CVar *cvar, i32 value) {
  if (!cvar || cvar->type != CVAR_TYPE_INT) return;
  cvar->number.i = value;
  snprintf(cvar->value, 256, "%d", value);
}

i32 CVarGetInt(const CVar *cvar) {
  return cvar && cvar->type == CVAR_TYPE_INT ? cvar->number.i : 0;
}
