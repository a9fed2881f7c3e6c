#include "core/cvar.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "core/index.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/str.h"
#include "core/system.h"

namespace {

CVar cvarTable[CVAR_TABLE_SIZE];
i32 cvarCount = 0;
i32 cvarRefCount = 0;
Index cvarIndex;

int CompareCVars(const void *a, const void *b) {
  return strcasecmp(((const CVar *)a)->name, ((const CVar *)b)->name);
}

// A name is known by the part of it a record keeps, so that a variable created under a
// 64-character name is found again by that name.
int CompareNameToCVar(const void *key, const void *b) {
  return strncasecmp((const char *)key, ((const CVar *)b)->name, CVAR_NAME_BYTES - 1);
}

// "%d" as the 32-bit engine read it: out-of-range numbers saturate.
int ReadInt(const char *text, i32 *out) {
  char *end;
  long long v = strtoll(text, &end, 10);
  if (end == text) return 0;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = (i32)v;
  return 1;
}

// A line break in a saved name or value would turn the rest into a command of its own
// at the next start, so breaks are dropped; blanks and quotes need quoting to read back.
void AppendSaved(std::string &out, const char *text, bool quote) {
  if (!quote) quote = strpbrk(text, " \t\v\f\"") != nullptr;
  if (quote) out += '"';
  for (const char *p = text; *p; p++) {
    if (*p == '\r' || *p == '\n') continue;
    if (*p == '"' && quote) out += '"';
    out += *p;
  }
  if (quote) out += '"';
}

void WriteAutoexec(void) {
  std::string text;
  for (i32 i = 0; i < cvarIndex.count; i++) {
    const CVar *v = (const CVar *)cvarIndex.data[i];
    if (!(v->flags & CVAR_FLAG_ARCHIVE)) continue;
    text += "set ";
    AppendSaved(text, v->name, false);
    text += ' ';
    AppendSaved(text, v->value, v->type == CVAR_TYPE_STRING);
    text += '\n';
  }
  INIReplaceFile("autoexec.cfg", text.data(), text.size());
}

}  // namespace

void CVarInit(void) {
  if (cvarRefCount++ == 0) IndexInit(&cvarIndex, 1024, "cvarIndex", 0);
}

void CVarUnInit(void) {
  if (cvarRefCount <= 0) return;
  if (--cvarRefCount > 0) return;
  WriteAutoexec();
  IndexFree(&cvarIndex);
  // The records go with the index: the next start allocates from the first again.
  cvarCount = 0;
  Log(LOG_BOOT, "CVarUnInit: UnInitializing CVar Support\n");
}

CVar *CVarAlloc(const char *name) {
  if (cvarCount >= CVAR_TABLE_SIZE) {
    Log(LOG_ERROR, "CVarAlloc: overflowed cvar table\n");
    SysExit(SYSEXIT_ABORT);
  }
  // Up to 64 characters are taken and the first 63 kept; look-ups cut names the same way.
  if (strlen(name) > CVAR_NAME_BYTES) {
    Log(LOG_ERROR, "CVarAlloc: cvarName too long\n");
    SysExit(SYSEXIT_ABORT);
  }
  CVar *v = &cvarTable[cvarCount];
  memset(v, 0, sizeof *v);
  StrBoundedCopy(v->name, name, sizeof v->name);
  if (!IndexInsert(&cvarIndex, v, CompareCVars)) return nullptr;
  v->value = Str256Alloc();
  cvarCount++;
  return v;
}

CVar *CVarFind(const char *name) {
  if (!name) return nullptr;
  return (CVar *)IndexFind(&cvarIndex, name, CompareNameToCVar, nullptr);
}

// Finds or allocates name and gives it type; returns NULL for a NULL name, the variable
// and whether it still needs its default.
static CVar *CreateTyped(const char *name, u32 type, u32 flags, bool *fresh) {
  *fresh = false;
  if (!name) return nullptr;
  CVar *v = CVarFind(name);
  if (!v) v = CVarAlloc(name);
  if (!v) return nullptr;
  if (v->type != type) {
    CVarSetType(v, type);
    *fresh = true;
  }
  v->flags = flags;
  return v;
}

CVar *CVarCreateStr(const char *name, const char *value, u32 flags) {
  bool fresh;
  CVar *v = CreateTyped(name, CVAR_TYPE_STRING, flags, &fresh);
  if (fresh) CVarSetStr(v, value ? value : "");
  return v;
}

CVar *CVarCreateFloat(const char *name, float value, u32 flags) {
  bool fresh;
  CVar *v = CreateTyped(name, CVAR_TYPE_FLOAT, flags, &fresh);
  if (fresh) CVarSetFloat(v, value);
  return v;
}

CVar *CVarCreateInt(const char *name, i32 value, u32 flags) {
  bool fresh;
  CVar *v = CreateTyped(name, CVAR_TYPE_INT, flags, &fresh);
  if (fresh) CVarSetInt(v, value);
  return v;
}

CVar *CVarSet(const char *name, const char *text) {
  if (!name || !text) return nullptr;
  CVar *v = CVarFind(name);
  if (!v) {
    v = CVarAlloc(name);
    if (!v) return nullptr;
    CVarSetType(v, StrIsFloat(text) ? CVAR_TYPE_FLOAT
                   : StrIsInt(text) ? CVAR_TYPE_INT
                                    : CVAR_TYPE_STRING);
  }
  switch (v->type) {
    case CVAR_TYPE_STRING:
      Str256Copy(v->value, text);
      break;
    case CVAR_TYPE_INT:
      ReadInt(text, &v->number.i);
      Str256Printf(v->value, "%d", v->number.i);
      break;
    case CVAR_TYPE_FLOAT:
      sscanf(text, "%f", &v->number.f);
      Str256Printf(v->value, "%f", (double)v->number.f);
      break;
  }
  return v;
}

void CVarSetType(CVar *cvar, u32 type) {
  if (!cvar || cvar->type == type) return;
  cvar->type = type;
  switch (type) {
    case CVAR_TYPE_FLOAT:
      cvar->number.f = 0.0f;
      Str256Copy(cvar->value, "0.000000");
      break;
    case CVAR_TYPE_INT:
      cvar->number.i = 0;
      Str256Copy(cvar->value, "0");
      break;
    default:
      Str256Copy(cvar->value, "");
      break;
  }
}

void CVarSetStr(CVar *cvar, const char *text) {
  if (!cvar || cvar->type != CVAR_TYPE_STRING) return;
  Str256Copy(cvar->value, text ? text : "");
}

void CVarSetFloat(CVar *cvar, float value) {
  if (!cvar || cvar->type != CVAR_TYPE_FLOAT) return;
  cvar->number.f = value;
  Str256Printf(cvar->value, "%f", (double)value);
}

void CVarSetInt(CVar *cvar, i32 value) {
  if (!cvar || cvar->type != CVAR_TYPE_INT) return;
  cvar->number.i = value;
  Str256Printf(cvar->value, "%d", value);
}

const char *CVarGetStr(const CVar *cvar) { return cvar && cvar->value ? cvar->value : ""; }

float CVarGetFloat(const CVar *cvar) {
  return cvar && cvar->type == CVAR_TYPE_FLOAT ? cvar->number.f : 0.0f;
}

i32 CVarGetInt(const CVar *cvar) {
  return cvar && cvar->type == CVAR_TYPE_INT ? cvar->number.i : 0;
}

i32 CVarCount(void) { return cvarCount; }

CVar *CVarAt(i32 i) {
  if (i < 0 || i >= cvarIndex.count) return nullptr;
  return (CVar *)cvarIndex.data[i];
}
