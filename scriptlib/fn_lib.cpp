// The console, GUI, list, mark, CSV, input, audio, file and world built-ins.
#include "core/cvar.h"
#include "core/log.h"
#include "script/code.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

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
  if (!cv) {
    // The new variable's type follows the local's: a string or an int variable.
    if (local->ivType == CODE_TYPE_STR) cv = CVarSet(cvarName, "");
    else if (local->ivType == CODE_TYPE_INT || local->ivType == CODE_TYPE_RESID) cv = CVarSet(cvarName, "0");
    if (!cv) return;
  }
  FunctionAliasAdd(local, CVarAliasProc, (uintptr_t)cv, 0);
  result->icValue = 1;
}
