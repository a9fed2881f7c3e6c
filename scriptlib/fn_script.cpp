// The script and debugging built-ins: version numbers, dumps of the running
// script, tracing, and the arguments a calling script passed to an event.
#include "core/log.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

namespace {

enum {
  FN_VERSION = 259,
  FN_Q7_VERSION = 265,
};

// Asked for by the messages alone: a run is named by formatting, which costs more than
// the look-up of a parameter.
const char *RunName(InterpState *st) { return InterpStateName(st); }

// Argument paramNum of the event call that started the running script, when
// it has type `type`; NULL (after logging why) otherwise. The handler's own
// args sit at the running script's stArgOffset in the shared argument area, so
// the caller's call in progress lies below them at the previous run's offset.
const InterpVar *CallerParam(InterpVar *args, u8 type) {
  // The running script is the top run, its caller the one below.
  const i32 index = interpDepth - 1;
  InterpState *cur = index >= 0 ? &interpStates[index] : nullptr;
  if (index < 1) {
    Log(LOG_ERROR, "FnParamInt: %s - this script wasnt called by another, no parms possible\n", RunName(cur));
    return nullptr;
  }
  i32 paramNum = (i32)(u32)args[0].ivValue;
  if (paramNum < 0) {
    Log(LOG_ERROR, "FnParamInt: %s - no parms #%d is possible\n", RunName(cur), paramNum);
    return nullptr;
  }
  int64_t slot = InterpCallerArgSlot(index, paramNum);
  if (slot >= cur->stArgOffset) {
    Log(LOG_ERROR, "FnParamInt: %s - too few arguments passed to script\n", RunName(cur));
    return nullptr;
  }
  const InterpVar *v = args + (slot - cur->stArgOffset);
  if (v->ivType == type) return v;
  const char *what = type == CODE_TYPE_INT ? "an int" : type == CODE_TYPE_STR ? "a str" : "a resid";
  Log(LOG_ERROR, "FnParamInt: %s - param %d is not %s\n", RunName(cur), paramNum, what);
  return nullptr;
}

}  // namespace

void FnVersion(InterpCell *result, InterpVar *) { result->icValue = FN_VERSION; }

void FnQ7Version(InterpCell *result, InterpVar *) { result->icValue = FN_Q7_VERSION; }

void FnLogLocalTable(InterpCell *, InterpVar *) {
  FnLogRunName(LOG_DEBUG);
  FunctionLogLocals();
}

void FnLogCallStack(InterpCell *, InterpVar *) {
  FnLogRunName(LOG_DEBUG);
  InterpDumpCallstack();
}

void FnTrace(InterpCell *, InterpVar *args) {
  InterpState *st = InterpCurrent();
  if (args[0].ivValue) {
    Log(LOG_DEBUG, "Starting trace on %s\n", RunName(st));
    if (st && !st->stTrace) {
      st->stTrace = 1;
      interpTraceCount++;
    }
  } else {
    Log(LOG_DEBUG, "Stopping trace on %s\n", RunName(st));
    if (st && st->stTrace) {
      st->stTrace = 0;
      interpTraceCount--;
    }
  }
}

void FnParamInt(InterpCell *result, InterpVar *args) {
  const InterpVar *v = CallerParam(args, CODE_TYPE_INT);
  result->icValue = v ? (u32)v->ivValue : 0;
}

void FnParamStr(InterpCell *result, InterpVar *args) {
  const InterpVar *v = CallerParam(args, CODE_TYPE_STR);
  result->icValue = v ? v->ivValue : (uintptr_t)FnStrNew(nullptr, 0);
}

void FnParamResID(InterpCell *result, InterpVar *args) {
  const InterpVar *v = CallerParam(args, CODE_TYPE_RESID);
  result->icValue = v ? (u32)v->ivValue : (u32)-1;
}
