// Walkers over compiled code blocks: the disassembler and the release of a
// block's string constants.
#pragma once

#include "core/common.h"

struct SSTR;

// Lists block instruction by instruction through CodeDebugPrintf; 2 when it is not a CodeBlock, else 0.
int Disassemble(SSTR *block, int enable, void *context);
// Drops the reference of every string constant of block; other strings are ignored.
void CodeFreeStrings(SSTR *block);
// Name of variable index of block into out (32 bytes): system variables first, then the
// block's locals at nSys + slot; "???" for an index that names nothing.
void CodeVarName(const SSTR *block, i32 index, char out[32]);
