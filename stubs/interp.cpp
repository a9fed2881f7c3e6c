// Small stand-in for the interpreter until its module lands: a code block "runs"
// without doing anything, anything else fails the way the real one does.
#include "script/interp.h"

#include "script/code.h"

void InterpInit(i32) {}
void InterpUnInit(void) {}
int Interp(const char *, SSTR *block, Res *, i32 *blockCmd) {
  if (blockCmd) *blockCmd = 0;
  return CodeIsCodeBlock(block) ? 0 : 1;
}
