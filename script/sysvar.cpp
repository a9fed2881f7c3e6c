#include "script/sysvar.h"

#include <strings.h>

#include "core/index.h"
#include "core/log.h"
#include "core/system.h"
#include "res/resprop.h"

namespace {

// The table of a start lives from its first use, or from CodeSysVarInit, until
// CodeSysVarUnInit. What is used after that gets an empty table, never freed memory,
// until the next start makes the table again.
enum TableState { TABLE_NONE, TABLE_LIVE, TABLE_GONE, TABLE_LATE };

// A constant may come before main (from a static initialiser of a program's own): the
// table lives in a function-local static so it is ready at its first use.
struct SysVarTable {
  DArray entries;
  i32 constants;  // where the next constant goes
  i32 nSys;       // visible entries: all but the blank one
  TableState state;
};

SysVarTable &Table() {
  static SysVarTable table;
  return table;
}

cSysVar *Entry(i32 i) { return (cSysVar *)DArrayAt(&Table().entries, i); }

void Store(cSysVar *v, const char *name, int type, uintptr_t value) {
  memset(v, 0, sizeof(*v));
  StrBoundedCopy(v->cText, name, sizeof(v->cText));
  v->cType = (u16)type;
  v->cData = value;
}

uintptr_t IntData(i32 value) { return (uintptr_t)(u32)value; }

// An empty table: the blank entry alone.
void Start(SysVarTable &t) {
  DArrayInit(&t.entries, (i32)sizeof(cSysVar), "cSysVarDArray");
  memset(Entry(DArrayAdd(&t.entries)), 0, sizeof(cSysVar));
  t.constants = 0;
  t.nSys = 0;
}

// The fixed constants, then those of the floors below, which cannot reach the table:
// the log channels and the property flags and types.
void Make(SysVarTable &t) {
  if (t.state == TABLE_LATE) DArrayFree(&t.entries);
  t.state = TABLE_LIVE;
  Start(t);
  CodeSysVarAddDynamic("NULL", CODE_TYPE_STR, 0);
  CodeSysVarAddDynamic("TRUE", CODE_TYPE_INT, 1);
  CodeSysVarAddDynamic("FALSE", CODE_TYPE_INT, 0);
  CodeSysVarAddDynamic("YES", CODE_TYPE_INT, 1);
  CodeSysVarAddDynamic("NO", CODE_TYPE_INT, 0);
  CodeSysVarAddDynamic("CODE_THING", CODE_TYPE_THING, 0);
  CodeSysVarAddDynamic("CODE_THING_TYPE", CODE_TYPE_INT, 0);
  CodeSysVarAddDynamic("SELF", CODE_TYPE_RESID, -1);
  CodeSysVarAddDynamic("RES_INVALID", CODE_TYPE_RESID, -1);
  static const struct {
    const char *name;
    i32 value;
  } lower[] = {
      {"LOG_BOOT", LOG_BOOT},
      {"LOG_ERROR", LOG_ERROR},
      {"LOG_Q7SNOOP", LOG_Q7SNOOP},
      {"LOG_DEBUG", LOG_DEBUG},
      {"RESPROP_FLAG_STREAM", RESPROP_FLAG_STREAM},
      {"RESPROP_FLAG_ALLOW_EMBED", RESPROP_FLAG_ALLOW_EMBED},
      {"RESPROP_TYPE_INT", RESPROP_TYPE_INT},
      {"RESPROP_TYPE_STR", RESPROP_TYPE_STR},
      {"RESPROP_TYPE_STRID", RESPROP_TYPE_STRID},
      {"RESPROP_TYPE_RESID", RESPROP_TYPE_RESID},
      {"RESPROP_TYPE_BOOL", RESPROP_TYPE_BOOL},
  };
  for (const auto &c : lower) CodeSysVarAddDynamic(c.name, CODE_TYPE_INT, c.value);
}

// Every operation but CodeSysVarInit makes the table at its first use, and an empty
// one when it comes after CodeSysVarUnInit.
void Ready(void) {
  SysVarTable &t = Table();
  if (t.state == TABLE_NONE) {
    Make(t);
  } else if (t.state == TABLE_GONE) {
    t.state = TABLE_LATE;
    Start(t);
  }
}

}  // namespace

void CodeSysVarInit(void) {
  SysVarTable &t = Table();
  if (t.state != TABLE_LIVE) Make(t);
}

void CodeSysVarAddDynamic(const char *name, int type, i32 value) {
  Ready();
  if (!name) name = "";
  if (strlen(name) > CODE_SYSVAR_NAME_MAX) {
    Log(LOG_ERROR, "CodeSysVarAddDynamic: Maximal label length of %d exceeded\n",
        CODE_SYSVAR_NAME_MAX + 1);
    SysExit(SYSEXIT_FATAL);
  }
  SysVarTable &t = Table();
  i32 last = DArrayAdd(&t.entries);
  memmove(Entry(t.constants + 1), Entry(t.constants),
          (size_t)(last - t.constants) * sizeof(cSysVar));
  Store(Entry(t.constants), name, type, IntData(value));
  t.constants++;
  t.nSys = t.entries.count - 1;
}

void CodeSysVarAddOnce(const char *name, int type, i32 value) {
  Ready();
  SysVarTable &t = Table();
  for (i32 i = 0; i < t.constants; i++)
    if (strcmp(Entry(i)->cText, name) == 0) return;
  CodeSysVarAddDynamic(name, type, value);
}

void CodeSysVarAppend(const char *name, int type, i32 value) {
  Ready();
  if (!name) name = "";
  if (strlen(name) > CODE_SYSVAR_NAME_MAX) {
    Log(LOG_ERROR, "CodeSysVarAddDynamic: Maximal label length exceeded\n");
    SysExit(SYSEXIT_FATAL);
  }
  SysVarTable &t = Table();
  i32 blank = DArrayAdd(&t.entries);
  memset(Entry(blank), 0, sizeof(cSysVar));
  Store(Entry(blank - 1), name, type, IntData(value));
  t.nSys = blank;
}

void CodeSysVarSet(const char *name, i32 value) {
  Ready();
  if (!name) return;
  SysVarTable &t = Table();
  for (i32 i = 0; i < t.nSys; i++) {
    if (strcasecmp(Entry(i)->cText, name) == 0) {
      Entry(i)->cData = IntData(value);
      return;
    }
  }
}

const cSysVar *CodeSysVarTable(void) {
  Ready();
  return (const cSysVar *)Table().entries.data;
}

i32 CodeSysVarCount(void) {
  Ready();
  return Table().nSys;
}

void CodeSysVarDump(void) {
  Ready();
  SysVarTable &t = Table();
  for (i32 i = 0; i < t.entries.count; i++) {
    const cSysVar *v = Entry(i);
    Log(LOG_DEBUG, "cSysVar[%d]: cText='%s', cType=%d, cData=%08X\n", i, v->cText, v->cType,
        (u32)v->cData);
  }
}

void CodeSysVarUnInit(void) {
  Ready();
  SysVarTable &t = Table();
  DArrayFree(&t.entries);
  t.constants = 0;
  t.nSys = 0;
  t.state = TABLE_GONE;
}
