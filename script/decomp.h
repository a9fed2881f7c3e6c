// The decompiler (stand-in declarations until the module lands).
#pragma once

struct SSTR;

// Rebuilds the source of block into *out (interned); 0, or 2 for no CodeBlock, 1 when unbalanced.
int Decompile(SSTR *block, SSTR **out, int enable, void *context);
// Allocates the fragment and block stacks.
void DecompInit(void);
// Frees them.
void DecompUnInit(void);
