// The console command of the script library: "flist" lists every built-in
// function with its return type and parameters.
#pragma once

#include "core/common.h"

// Registers the command; runs right after the command table is made, before
// "autoexec.cfg" is read.
void FnCmdsRegister(void);
// The word a script declares a CodeType with: "int", "str", ...; "void" for no
// result and "..." for the open argument list.
const char *FnTypeName(u32 type);
