// The decompiler: turns a CodeBlock back into source that compiles to the same bytes.
#pragma once

struct SSTR;

// Rebuilds the source of block into *out (interned); 0, 2 for no CodeBlock or an opcode
// without source form, 1 when fragments or blocks do not balance. *out is untouched on error.
int Decompile(SSTR *block, SSTR **out, int enable, void *context);
// Allocates the fragment and block stacks.
void DecompInit(void);
// Frees them.
void DecompUnInit(void);
