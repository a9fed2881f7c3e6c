// BAlloc: a block allocator of fixed-size elements with a free list.
#pragma once

#include "core/index.h"

enum {
  BALLOC_FLAG_NODATAINDEX = 0x100,  // no data index
};

// Writes key into a fresh element.
typedef void (*BAllocKeySetProc)(void *element, const void *key);

struct BAlloc {
  void **freeList;
  i32 freeCount;
  void **blocks;
  i32 blockCount;
  i32 elementSize;
  i32 liveCount;
  i32 blockBytes;
};

// Zeroes the record and computes the block size.
void BAllocInit(BAlloc *balloc, const char *name, i32 elementSize, i32 maxBlockBytes, u32 flags,
                BAllocKeySetProc keySet, IndexCompareProc compareElements,
                IndexCompareProc compareKey);
// A fresh or reused element.
void *BAllocAlloc(BAlloc *balloc, const void *key);
// Returns element to the free list.
void BAllocRelease(BAlloc *balloc, void *element, i32 position);
// Frees every block and zeroes the record.
void BAllocFree(BAlloc *balloc);
