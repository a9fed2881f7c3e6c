// Stand-in handlers of built-ins whose family has not landed yet: each yields
// its failure result (0, -1 or the empty string) and does nothing else.
#pragma once

#include "script/sstr.h"
#include "scriptlib/function.h"

#define FN_STUB_NONE(name) \
  void Fn##name(InterpCell *, InterpVar *) {}
#define FN_STUB_INT(name, value) \
  void Fn##name(InterpCell *result, InterpVar *) { result->icValue = (u32)(i32)(value); }
#define FN_STUB_STR(name) \
  void Fn##name(InterpCell *result, InterpVar *) { result->icValue = (uintptr_t)sstrEmpty; }
