// Small stand-in for the property-file reader and writer until its module lands:
// no property is read or written, but the loaded step runs as it would.
#include "res/propfile.h"

#include "res/restype.h"

int ResPropRead(Res *r, XFile *, u32 loadFlags) {
  ResTypeLoaded(r, loadFlags);
  return 1;
}

int ResPropLoad(Res *r, u32 loadFlags) {
  ResTypeLoaded(r, loadFlags);
  return 0;
}

int ResPropSave(Res *) { return 1; }
