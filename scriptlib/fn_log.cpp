// The log built-ins: a text, or a script format expanded with further arguments,
// written to one of the log channels.
#include <vector>

#include "core/log.h"
#include "scriptlib/function.h"
#include "script/sysvar.h"

namespace {

bool IsChannel(uintptr_t value) {
  i32 c = (i32)(u32)value;
  return c >= LOG_BOOT && c <= LOG_WARNING;
}

}  // namespace

void FnLog(InterpCell *, InterpVar *args) {
  if (!args[1].ivValue || !IsChannel(args[0].ivValue)) return;
  Log((i32)(u32)args[0].ivValue, "%s", FnStrText(args[1].ivValue));
}

void FnLogStr(InterpCell *, InterpVar *args) {
  if (!args[1].ivValue) return;
  std::vector<char> out(FUNCTION_SUBST_BYTES);
  FnProcessStrSubstitute(out.data(), FUNCTION_SUBST_BYTES, FnStrText(args[1].ivValue), args + 2);
  if (IsChannel(args[0].ivValue)) Log((i32)(u32)args[0].ivValue, "%s", out.data());
}
