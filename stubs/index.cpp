// Small stand-in for the DArray part of the index module until it lands.
#include "core/index.h"

#include "core/mem.h"

// Grows an array of fixed-size elements on demand: init records a planned capacity, the first add
// allocates it, and add returns the new index for the caller to fill.
void DArrayInit(DArray *d, i32 elementSize, const char *name) {
  memset(d, 0, sizeof(*d));
  StrBoundedCopy(d->name, name, sizeof(d->name));
  d->elementSize = elementSize;
  d->capacityBytes = elementSize > 0 ? elementSize * 8 : 1;
}

i32 DArrayAdd(DArray *d) {
  i32 n = d->count + 1;
  // For 4-byte elements the planned 32 bytes double once count is 7, so one slot stays spare.
  if (!d->data || n >= d->capacityBytes / d->elementSize) {
    i32 old = d->capacityBytes;
    while (n >= d->capacityBytes / d->elementSize) d->capacityBytes *= 2;
    d->data = MemRealloc(d->data, (size_t)d->capacityBytes, d->data ? (size_t)old : 0);
  }
  return d->count++;
}

void DArrayFree(DArray *d) {
  if (!d->data) return;
  MemFree(d->data, d->capacityBytes);
  memset(d, 0, sizeof(*d));
}
