#include "core/balloc.h"

#include <cstdio>

#include "core/mem.h"

namespace {

enum { BALLOC_INDEX_BYTES = 1024 };

void InitIndex(Index *index, const char *name, const char *suffix, u32 flags) {
  char full[sizeof index->name];
  snprintf(full, sizeof full, "%s.%s", name, suffix);
  IndexInit(index, BALLOC_INDEX_BYTES, full, flags);
}

int HasDataIndex(const BAlloc *balloc) { return !(balloc->flags & BALLOC_FLAG_NODATAINDEX); }

// Cuts a new block into elements from offset 0; an element that would end
// exactly at the block's end is not cut, so a block yields
// ceil(blockBytes / elementSize) - 1 elements.
void AddBlock(BAlloc *balloc) {
  char *block = (char *)MemAlloc((size_t)balloc->blockBytes);
  IndexInsert(&balloc->blockIndex, block, nullptr);
  i32 size = balloc->elementSize;
  if (size >= balloc->blockBytes) {
    balloc->wastedBytes = WrapAdd(balloc->wastedBytes, balloc->blockBytes);
    return;
  }
  memset(block, BALLOC_FILL_BYTE, (size_t)balloc->blockBytes);
  i32 offset = 0;
  do {
    IndexInsert(&balloc->freeIndex, block + offset, nullptr);
    offset += size;
  } while (offset + size < balloc->blockBytes);
  balloc->wastedBytes = WrapAdd(balloc->wastedBytes, balloc->blockBytes - offset);
}

}  // namespace

void BAllocInit(BAlloc *balloc, const char *name, i32 elementSize, i32 maxBlockBytes, u32 flags,
                BAllocKeySetProc keySet, IndexCompareProc compareElements,
                IndexCompareProc compareKey) {
  memset(balloc, 0, sizeof *balloc);
  if (!name) name = "";
  balloc->elementSize = elementSize;
  balloc->flags = flags;
  balloc->keySet = keySet;
  balloc->compareElements = compareElements;
  balloc->compareKey = compareKey;
  // Smallest power of two holding eight elements, unless the maximum stops the
  // doubling first; its last step then overshoots the maximum. Kept within 1 GiB
  // so the size stays a 32-bit quantity.
  int64_t bytes = 1;
  while (bytes < 8 * (int64_t)elementSize && bytes <= maxBlockBytes && bytes < (1 << 30)) bytes *= 2;
  balloc->blockBytes = (i32)bytes;
  InitIndex(&balloc->blockIndex, name, "BlockIndex", 0);
  if (HasDataIndex(balloc)) InitIndex(&balloc->dataIndex, name, "DataIndex", flags & 0xff);
  InitIndex(&balloc->freeIndex, name, "FreeIndex", 0);
}

void *BAllocAlloc(BAlloc *balloc, const void *key) {
  // An element of no size can never be cut from a block.
  if (balloc->elementSize < 1) return nullptr;
  if (balloc->freeIndex.count == 0) AddBlock(balloc);
  if (balloc->freeIndex.count == 0) return nullptr;
  void *element = balloc->freeIndex.data[0];
  IndexDeleteElement(&balloc->freeIndex, 0, nullptr);
  if (!HasDataIndex(balloc)) {
    balloc->liveCount++;
    return element;
  }
  if (!balloc->compareElements) {
    IndexInsert(&balloc->dataIndex, element, nullptr);
    balloc->liveCount = balloc->dataIndex.count;
    return element;
  }
  if (balloc->keySet) balloc->keySet(element, key);
  void *result = IndexInsert(&balloc->dataIndex, element, balloc->compareElements);
  if (result == element) {
    balloc->liveCount = balloc->dataIndex.count;
    return element;
  }
  // A refused duplicate still hands out the element: the caller asked for one.
  if (!result) return element;
  IndexInsert(&balloc->freeIndex, element, nullptr);
  memset(element, BALLOC_FILL_BYTE, (size_t)balloc->elementSize);
  return result;
}

void BAllocRelease(BAlloc *balloc, void *element, i32 position) {
  if (!element) return;
  if (HasDataIndex(balloc)) {
    if (position < 0) IndexDelete(&balloc->dataIndex, element, balloc->compareElements);
    else IndexDeleteElement(&balloc->dataIndex, position, balloc->compareElements);
  }
  IndexInsert(&balloc->freeIndex, element, nullptr);
  balloc->liveCount--;
}

void *BAllocDataFind(BAlloc *balloc, const void *key, i32 *outPosition) {
  if (!HasDataIndex(balloc)) {
    if (outPosition) *outPosition = -1;
    return nullptr;
  }
  return IndexFind(&balloc->dataIndex, key, balloc->compareKey, outPosition);
}

void BAllocReleaseAll(BAlloc *balloc) {
  if (!HasDataIndex(balloc)) return;
  for (i32 i = balloc->dataIndex.count - 1; i >= 0; i--)
    BAllocRelease(balloc, balloc->dataIndex.data[i], i);
}

void BAllocFree(BAlloc *balloc) {
  for (i32 i = 0; i < balloc->blockIndex.count; i++)
    MemFree(balloc->blockIndex.data[i], balloc->blockBytes);
  IndexFree(&balloc->blockIndex);
  if (HasDataIndex(balloc)) IndexFree(&balloc->dataIndex);
  IndexFree(&balloc->freeIndex);
  memset(balloc, 0, sizeof *balloc);
}
