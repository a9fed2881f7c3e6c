// Small stand-in for scratch buffers until the memory module lands: plain heap blocks.
#include "core/mem.h"

#include <cstdlib>

void *ScratchAlloc(i32 size) {
  void *p = calloc(1, size > 0 ? (size_t)size : 1);
  if (!p) abort();
  return p;
}
void ScratchFree(void *buffer, i32) { free(buffer); }
