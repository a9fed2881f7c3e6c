// Walkers over compiled code blocks: the disassembler and the release of a
// block's string constants.
#pragma once

struct SSTR;

// Drops the reference of every string constant of block; other strings are ignored.
void CodeFreeStrings(SSTR *block);
