// The resource built-ins: firing another resource's event and binding a local
// to a resource property.
#include <string>

#include "core/log.h"
#include "res/res.h"
#include "res/resprop.h"
#include "script/code.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

void FnResParseEvent(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  if (args[0].ivType == CODE_TYPE_NONE || args[1].ivType != CODE_TYPE_STR) return;
  Res *r = ResByID((i32)(u32)args[0].ivValue);
  if (!r) return;
  // The event may drop the last string holding the label's text.
  const std::string label = FnStrText(args[1].ivValue);
  // The event sees what the caller's aliased locals hold, and the caller what the event left.
  FunctionAliasTransfer(FUNCTION_ALIAS_STORE);
  ResParseEvent(r, label.c_str(), CODE_EVENT_ALWAYS);
  FunctionAliasTransfer(FUNCTION_ALIAS_LOAD);
  result->icValue = 1;
}

void FnResPropAlias(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  Res *r = ResByID((i32)(u32)args[0].ivValue);
  if (!r) return;
  const char *propName = FnArgStr(&args[1]);
  const char *localName = FnArgStr(&args[2]);
  const ResProp *prop = ResPropFind(r, propName ? propName : "");
  if (!prop) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnResPropAlias: No such property %s\n", propName ? propName : "");
    return;
  }
  InterpVar *local = FunctionLocalByName(localName);
  if (!local) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnResPropAlias: No such local %s\n", localName ? localName : "");
    return;
  }
  FunctionAliasAdd(local, ResPropAliasProc, (uintptr_t)(u32)r->rID, (uintptr_t)prop);
  result->icValue = 1;
}
