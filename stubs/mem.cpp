// Small stand-in for the memory module until it lands: counted malloc and free,
// scratch buffers as plain heap blocks.
#include "core/mem.h"

#include <cstdlib>

#include "core/log.h"
#include "core/system.h"

// Wraps the C heap and keeps a running total from the sizes callers pass, so the size given on
// free or realloc must match the block or the total drifts. Scratch buffers stay outside the
// total.
i32 memAllocatedBytes = 0;

void *MemAlloc(size_t size) {
  // Zero bytes still request one, so a null result means failure; the total counts 0.
  void *p = malloc(size ? size : 1);
  if (!p) {
    Log(LOG_ERROR, "malloc failure: dying a horrible death...\n");
    SysExit(SYSEXIT_NOMEMORY);
  }
  memAllocatedBytes = WrapAdd(memAllocatedBytes, (i32)size);
  return p;
}

void *MemRealloc(void *ptr, size_t newSize, size_t oldSize) {
  void *p = realloc(ptr, newSize ? newSize : 1);
  if (!p) {
    Log(LOG_ERROR, "realloc double failure: dying a horrible death...\n");
    SysExit(SYSEXIT_FATAL);
  }
  memAllocatedBytes = WrapAdd(WrapSub(memAllocatedBytes, (i32)oldSize), (i32)newSize);
  return p;
}

void MemFree(void *ptr, int64_t size) {
  free(ptr);
  // A negative size is counted by its magnitude.
  memAllocatedBytes = WrapSub(memAllocatedBytes, (i32)(size < 0 ? -size : size));
}

void *ScratchAlloc(i32 size) {
  void *p = calloc(1, size > 0 ? (size_t)size : 1);
  if (!p) abort();
  return p;
}
void ScratchFree(void *buffer, i32) { free(buffer); }
