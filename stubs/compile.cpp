// Small stand-in for the compiler until its module lands: nothing compiles.
#include "script/compile.h"

int Compile(SSTR *, SSTR **outCode, int, void *) {
  if (outCode) *outCode = nullptr;
  return 2;
}
void CompileInit(void) {}
void CompileUnInit(void) {}
