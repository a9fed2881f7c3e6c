#include "script/sysvar.h"

#include <strings.h>

#include "core/index.h"
#include "core/log.h"
#include "core/system.h"

namespace {

// Static initialisers of other files add constants before main, in whatever
// order the linker chose: the table lives in a function-local static so it is
// ready at its first use, and every operation goes through CodeSysVarInit.
struct SysVarTable {
  DArray entries;
  i32 constants;  // where the next constant goes
  i32 nSys;       // visible entries: all but the blank one
  int created;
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

}  // namespace

void CodeSysVarInit(void) {
  SysVarTable &t = Table();
  if (t.created) {
    // After CodeSysVarUnInit the storage is gone but the table is not made
    // again: a late addition gets an empty table rather than freed memory.
    if (t.entries.elementSize == 0) Start(t);
    return;
  }
  t.created = 1;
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
}

void CodeSysVarAddDynamic(const char *name, int type, i32 value) {
  CodeSysVarInit();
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

void CodeSysVarAppend(const char *name, int type, i32 value) {
  CodeSysVarInit();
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
  CodeSysVarInit();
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
  CodeSysVarInit();
  return (const cSysVar *)Table().entries.data;
}

i32 CodeSysVarCount(void) {
  CodeSysVarInit();
  return Table().nSys;
}

void CodeSysVarDump(void) {
  CodeSysVarInit();
  SysVarTable &t = Table();
  for (i32 i = 0; i < t.entries.count; i++) {
    const cSysVar *v = Entry(i);
    Log(LOG_DEBUG, "cSysVar[%d]: cText='%s', cType=%d, cData=%08X\n", i, v->cText, v->cType,
        (u32)v->cData);
  }
}

void CodeSysVarUnInit(void) {
  CodeSysVarInit();
  SysVarTable &t = Table();
  DArrayFree(&t.entries);
  t.constants = 0;
  t.nSys = 0;
}
