// Resource pools: bump-allocated memory blocks with release marks. Records,
// names and pool strings all come from the current pool and go back only by a
// release to a mark.
#pragma once

#include "core/common.h"
#include "core/deck.h"
#include "core/index.h"

enum {
  RES_POOL_MAIN_SIZE = 33554432,  // the "Main" pool start-up makes
  RES_MARK_LABEL_MAX = 63,
  RES_POOL_NAME_MAX = 63,
};

// One release mark: how far the pool was filled and how many resources it held.
struct ResMarkEntry {
  char label[RES_MARK_LABEL_MAX + 1];  // compared without case; empty for an unnamed mark
  i32 count;                           // rpAllocIndex count when set
  u8 *cur;                             // the pool's cur when set
  u32 stat;                            // current-allocations counter when set
};

struct ResPool {
  char name[RES_POOL_NAME_MAX + 1];  // compared without case
  i32 id;
  i32 size;
  u8 *cur;                           // next free byte
  u8 *base;
  Index rpAllocIndex;                // the pool's resources in creation order
  DArray rpMarkDArray;               // ResMarkEntry records in creation order
};

// The resource being loaded while one lives, so that a pool running out names what it
// ran out for; loads inside a load nest, the innermost is named.
struct ResLoading {
  explicit ResLoading(const char *name);
  ~ResLoading();
  ResLoading(const ResLoading &) = delete;
  ResLoading &operator=(const ResLoading &) = delete;
  const char *name;
  ResLoading *outer;
};

// Every pool; records move when the deck grows, so keep ids, not pointers.
extern Deck resPoolDeck;
// The pool every ResDataAlloc and every new resource goes to.
extern ResPool *resPoolCurrent;
// ResDataAlloc statistics, logged at ResUnInit.
extern u32 resStatBiggestAlloc, resStatBiggestUsed, resStatTotalAllocs, resStatCurrentAllocs;

// Starts the manager: indexes, id table and the first pool "Main" of size bytes.
void ResInit(i32 size);
// Frees everything (each resource through its FreeProc, no "@unload") and logs the statistics.
void ResUnInit(void);
// size bytes from the current pool, aligned when align > 0; not cleared. Exhaustion is fatal.
void *ResDataAlloc(i32 size, i32 align);
// Id of the pool of that name (without case), made if needed.
i32 ResPoolAlloc(const char *name, i32 size);
// Makes pool id current; returns the previous one's id (-1 if none). A bad id is fatal.
i32 ResPoolSet(i32 id);
// Id of the pool of that name, or -1 with a warning.
i32 ResPoolFind(const char *name);
// Releases a pool's resources, then frees its block, marks and list; asked during a
// release (by a FreeProc), when that release is over.
void ResPoolFree(i32 id);
// ResPoolFree for every pool.
void ResPoolFreeAll(void);
// Sets a mark in the current pool, or finds it by label; the empty label clears all marks.
i32 ResMark(const char *label);
// Clears all marks of the current pool; returns -1.
i32 ResMarkReset(void);
// Releases the current pool back to a mark: NULL the last, "" the first, else by label.
void ResRelease(const char *label);
// Releases marks, last first, until at most n remain.
void ResReleaseToDepth(i32 n);
// Releases every pool completely; the first pool is current afterwards.
void ResReleaseAll(void);
// The current pool's cur (logs when the current pool is not the first one).
void *ResMemoryCurrent(void);
// Bytes used in the current pool.
u32 ResMemoryUsed(void);
