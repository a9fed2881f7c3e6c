#include "scriptlib/fncmds.h"

#include <string>

#include "core/command.h"
#include "core/console.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

// The words a script declares these types with; a call without result and the
// open argument list have none, so they read as in C.
const char *FnTypeName(u32 type) {
  switch (type) {
    case CODE_TYPE_NONE: return "void";
    case CODE_TYPE_INT: return "int";
    case CODE_TYPE_STR: return "str";
    case CODE_TYPE_THING: return "thing";
    case CODE_TYPE_RESID: return "resid";
    case CODE_TYPE_EXIT: return "exit";
    case CODE_TYPE_ETC: return "...";
    default: return "???";
  }
}

namespace {

void CmdFList(Command *, const char *) {
  ConsolePrintf("Listing Q7 functions:\n");
  for (i32 i = 0; i < FUNCTION_COUNT; i++) {
    const FunctionEntry &f = FunctionTable[i];
    ConsolePrintf("%-6s %-20s(", FnTypeName(f.returnType & 0xFF), f.name);
    std::string params;
    int n = FunctionParamCount(i);
    for (int k = 0; k < n && k < FUNCTION_PARAM_TYPES; k++) {
      if (k) params += ", ";
      params += FnTypeName(f.paramTypes[k]);
      params += ' ';
      if (k < FUNCTION_PARAM_NAMES && f.paramNames[k]) params += f.paramNames[k];
    }
    ConsolePrintf("%s)\n", params.c_str());
  }
}

const CommandDef fnCmds[] = {
    {"flist", CmdFList},
};

}  // namespace

void FnCmdsRegister(void) { CommandRegisterTable(fnCmds); }
