// The console, GUI, list, mark, CSV, input, audio, file and world built-ins.
#include <cstdio>

#include "core/command.h"
#include "core/cvar.h"
#include "core/log.h"
#include "core/xfile.h"
#include "media/input.h"
#include "res/csv.h"
#include "res/res.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

// Script built-ins that connect running scripts to console variables, CSV tables, commands, key
// state and file lookup. String arguments come through FnArgStr, which can give NULL, so a missing
// name mostly ends a call early or yields a neutral result. Integers are cut to 32 bits by ArgInt
// and go back through a u32 cast, while text results pass through FnStr. Where a call can return
// early, its fallback result is stored first, so the script still reads a defined value.
void FnCVarAlias(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  const char *cvarName = FnArgStr(&args[0]);
  const char *localName = FnArgStr(&args[1]);
  if (!cvarName || !localName) return;
  CVar *cv = CVarFind(cvarName);
  if (!cv) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnCVarAlias: creating cvar %s\n", cvarName);
  }
  InterpVar *local = FunctionLocalByName(localName);
  if (!local) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnCVarAlias: No such local %s\n", localName);
    return;
  }
  // Creation waits until the local is found, because its type picks the starting value; a wrong
  // local name thus leaves no new variable behind.
  if (!cv) {
    // The new variable's type follows the local's: a string or an int variable.
    if (local->ivType == CODE_TYPE_STR) cv = CVarSet(cvarName, "");
    else if (local->ivType == CODE_TYPE_INT || local->ivType == CODE_TYPE_RESID) cv = CVarSet(cvarName, "0");
    // A local of another type creates nothing, and the call reports 0.
    if (!cv) return;
  }
  FunctionAliasAdd(local, CVarAliasProc, (uintptr_t)cv, 0);
  result->icValue = 1;
}

namespace {

i32 ArgInt(const InterpVar *args, int i) { return (i32)(u32)args[i].ivValue; }

// The table an argument names when it is a live CSV resource, else NULL.
CSV *ArgCSV(const InterpVar *args, int i) {
  Res *r = ResByID(ArgInt(args, i));
  // The type check has to precede the cast: the ID of a live resource of another type gives NULL
  // instead of being read as a table.
  return r && ResTypeIsA(r->rTypeID, CSVTypeID()) ? (CSV *)r : nullptr;
}

}  // namespace

void FnCSVGetStr(InterpCell *result, InterpVar *args) {
  result->icValue = (uintptr_t)FnStr("");
  CSV *csv = ArgCSV(args, 0);
  const char *column = FnArgStr(&args[1]);
  if (!csv || !column) return;
  const char *text = CSVGetEntry(csv, column, ArgInt(args, 2));
  if (text) result->icValue = (uintptr_t)FnStr(text);
}

void FnCSVGetInt(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  CSV *csv = ArgCSV(args, 0);
  const char *column = FnArgStr(&args[1]);
  if (!csv || !column) return;
  result->icValue = (u32)CSVGetEntryInt(csv, column, ArgInt(args, 2));
}

void FnCSVSearch(InterpCell *result, InterpVar *args) {
  // Row 0 is a real match, so failure is -1, held in the cell as 0xFFFFFFFF.
  result->icValue = (u32)-1;
  CSV *csv = ArgCSV(args, 0);
  const char *column = FnArgStr(&args[1]);
  const char *key = FnArgStr(&args[2]);
  if (!csv || !column || !key) return;
  result->icValue = (u32)CSVSearch(csv, column, key);
}

void FnCSVGetRowCount(InterpCell *result, InterpVar *args) {
  CSV *csv = ArgCSV(args, 0);
  result->icValue = csv ? (u32)CSVGetRowCount(csv) : 0;
}

void FnCVarGetStr(InterpCell *result, InterpVar *args) {
  const char *name = FnArgStr(&args[0]);
  result->icValue = (uintptr_t)FnStr(name ? CVarGetStr(CVarFind(name)) : "");
}

void FnCVarSetStr(InterpCell *, InterpVar *args) { CVarSet(FnArgStr(&args[0]), FnArgStr(&args[1])); }

void FnCVarGetInt(InterpCell *result, InterpVar *args) {
  const char *name = FnArgStr(&args[0]);
  result->icValue = name ? (u32)CVarGetInt(CVarFind(name)) : 0;
}

void FnCVarSetInt(InterpCell *, InterpVar *args) {
  const char *name = FnArgStr(&args[0]);
  if (!name) return;
  i32 value = ArgInt(args, 1);
  // An existing variable is set as a number; a missing one is created from the number's text.
  if (CVar *cv = CVarFind(name)) {
    CVarSetInt(cv, value);
    return;
  }
  // The longest value, -2147483648, needs 11 characters and a terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  CVarSet(name, text);
}

void FnCommand(InterpCell *, InterpVar *args) {
  if (const char *line = FnArgStr(&args[0])) CommandExec(line);
}

void FnCommandPublishCVar(InterpCell *, InterpVar *args) {
  if (const char *name = FnArgStr(&args[0])) CommandCreateButton(name);
}

void FnInputKeyCheck(InterpCell *result, InterpVar *args) {
  result->icValue = (u32)InputGetKeyState(ArgInt(args, 0));
}

void FnFileExist(InterpCell *result, InterpVar *args) {
  const char *name = FnArgStr(&args[0]);
  char path[128];
  // An empty name would find the game directory itself, which is no file.
  result->icValue = name && name[0] && XFileFindPath(name, path, (i32)sizeof path) == XFILE_STATUS_OK ? 1 : 0;
}
