// BAlloc: a block allocator of fixed-size elements with a free list and an
// optional data index of the live elements, sorted and searched by key callbacks.
#pragma once

#include "core/index.h"

enum {
  BALLOC_FLAG_NODATAINDEX = 0x100,  // no data index; bits 0-7 are the data index's flags
  BALLOC_FILL_BYTE = 0xDF,          // fresh elements hold this byte
};

// Writes key into a fresh element.
typedef void (*BAllocKeySetProc)(void *element, const void *key);

struct BAlloc {
  Index blockIndex;   // every block, "%s.BlockIndex"
  Index dataIndex;    // live elements, "%s.DataIndex"; never initialised with BALLOC_FLAG_NODATAINDEX
  Index freeIndex;    // free elements, "%s.FreeIndex"
  i32 wastedBytes;    // block bytes not cut into elements
  i32 elementSize;
  i32 liveCount;
  i32 blockBytes;
  u32 flags;
  BAllocKeySetProc keySet;
  IndexCompareProc compareElements;  // (element, element): orders the data index
  IndexCompareProc compareKey;       // (key, element): finds in the data index
};

// Zeroes the record, computes the block size and creates the indexes.
void BAllocInit(BAlloc *balloc, const char *name, i32 elementSize, i32 maxBlockBytes, u32 flags,
                BAllocKeySetProc keySet, IndexCompareProc compareElements,
                IndexCompareProc compareKey);
// A fresh or reused element (or the live one with an equal key); NULL when no element fits a block.
void *BAllocAlloc(BAlloc *balloc, const void *key);
// Returns element to the free list; position is its data-index slot, negative to search for it.
void BAllocRelease(BAlloc *balloc, void *element, i32 position);
// The live element with key (by compareKey) or NULL; outPosition gets its slot or -1.
void *BAllocDataFind(BAlloc *balloc, const void *key, i32 *outPosition);
// Releases every live element, last data-index slot first (needs a data index).
void BAllocReleaseAll(BAlloc *balloc);
// Frees every block and index and zeroes the record.
void BAllocFree(BAlloc *balloc);
