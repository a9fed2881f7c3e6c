// Small stand-in for the decompiler until its module lands: nothing decompiles.
#include "script/decomp.h"

int Decompile(SSTR *, SSTR **out, int, void *) {
  if (out) *out = nullptr;
  return 2;
}
void DecompInit(void) {}
void DecompUnInit(void) {}
