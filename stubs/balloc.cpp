// Small stand-in for the block allocator until its module lands.
#include "core/balloc.h"

#include <cstdlib>

#include "core/mem.h"

// Hands out elements of one size, carved from larger blocks. BAllocInit doubles the block size up
// to eight elements or just past the given maximum, BAllocAlloc pops the free list and carves a
// new block when it is empty, and BAllocRelease pushes an element back. BAllocFree returns the
// blocks, which ends the life of their elements.
void BAllocInit(BAlloc *b, const char *, i32 elementSize, i32 maxBlockBytes, u32,
                BAllocKeySetProc, IndexCompareProc, IndexCompareProc) {
  memset(b, 0, sizeof(*b));
  b->elementSize = elementSize;
  b->blockBytes = 1;
  while (b->blockBytes < 8 * elementSize && b->blockBytes <= maxBlockBytes) b->blockBytes *= 2;
}

static void Push(void ***list, i32 *count, void *p) {
  // Grows at every power of two; the lists are bookkeeping, not counted memory.
  if ((*count & (*count - 1)) == 0) {
    size_t slots = *count ? (size_t)*count * 2 : 1;
    void **grown = (void **)realloc(*list, slots * sizeof(void *));
    if (!grown) abort();
    *list = grown;
  }
  (*list)[(*count)++] = p;
}

void *BAllocAlloc(BAlloc *b, const void *) {
  if (!b->freeCount) {
    if (b->elementSize <= 0 || b->elementSize >= b->blockBytes) return nullptr;
    char *block = (char *)MemAlloc((size_t)b->blockBytes);
    Push(&b->blocks, &b->blockCount, block);
    // The strict test leaves out an element that would end exactly at the block's end: 256 bytes
    // give seven elements of 32.
    for (i32 off = 0; off + b->elementSize < b->blockBytes; off += b->elementSize)
      Push(&b->freeList, &b->freeCount, block + off);
  }
  b->liveCount++;
  return b->freeList[--b->freeCount];
}

void BAllocRelease(BAlloc *b, void *element, i32) {
  b->liveCount--;
  Push(&b->freeList, &b->freeCount, element);
}

void BAllocFree(BAlloc *b) {
  for (i32 i = 0; i < b->blockCount; i++) MemFree(b->blocks[i], b->blockBytes);
  free(b->blocks);
  free(b->freeList);
  memset(b, 0, sizeof(*b));
}
