// Small stand-in for the system-variable table until the script engine lands.
#include "script/sysvar.h"

void CodeSysVarAddDynamic(const char *, int, i32) {}
void CodeSysVarSet(const char *, i32) {}
