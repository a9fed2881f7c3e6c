// The Q7 compiler (stand-in declarations until the module lands).
#pragma once

#include "core/common.h"

struct SSTR;

// Compiles the label body source into *outCode (an interned CodeBlock, NULL on
// failure). Returns 0, 1 for an error in the script, 2 for an unsupported
// construct or an internal error.
int Compile(SSTR *source, SSTR **outCode, int enable, void *context);
// Allocates the buffers and copies the system variables into the variable table.
void CompileInit(void);
// Frees the buffers.
void CompileUnInit(void);
