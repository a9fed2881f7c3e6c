/*
 * Hands out memory by moving a pool's cur upward and takes it back by moving cur down to a mark.
 * ResInit must come first; then ResDataAlloc and ResMark work on resPoolCurrent, and ResRelease
 * fires the unload events, rewinds cur and unlinks each resource newer than the mark. Code that
 * works on another pool switches resPoolCurrent and settles it again afterwards. Pool records can
 * move in their deck, so ids are kept across calls that may run scripts or add pools, and looked
 * up again. The flags releasing and freeingAll hold off calls that come back in from scripts and
 * FreeProcs.
 */
#include "res/respool.h"

#include <cstdio>
#include <strings.h>

#include "core/cvar.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/system.h"
#include "res/res.h"
#include "res/restype.h"

Deck resPoolDeck;
ResPool *resPoolCurrent = NULL;
u32 resStatBiggestAlloc = 0, resStatBiggestUsed = 0, resStatTotalAllocs = 0,
    resStatCurrentAllocs = 0;

// Counts up until the next ResInit, so the id of a freed pool is not given to a later one.
static i32 poolIDNext = 0;
// An "@unload" label that releases again would cut the lists being walked.
static int releasing = 0;
// Set while ResUnInit has every resource give back what it holds.
static int freeingAll = 0;
// Innermost live ResLoading; the objects form a stack linked through outer.
static ResLoading *resLoading = NULL;

// outer takes the old head in the initializer list, before the body replaces it. The name pointer
// is stored without a copy, so the text must outlive the object.
ResLoading::ResLoading(const char *name) : name(name ? name : ""), outer(resLoading) { resLoading = this; }

// Restores the enclosing load, which is right only when objects die in reverse order of creation,
// as locals do.
ResLoading::~ResLoading() { resLoading = outer; }

// Labels of the script events fired here; the code module owns the table.
static const char *const UNLOAD_LABEL = "@unload";
enum { EVENT_ALWAYS = 0 };

// The pointer is good only until the deck grows or loses a record; NULL means no such pool, which
// includes id -1.
static ResPool *PoolByID(i32 id) {
  for (ResPool *p = (ResPool *)DeckFirst(&resPoolDeck); p; p = (ResPool *)DeckNext(p))
    if (p->id == id) return p;
  return NULL;
}

static ResMarkEntry *MarkAt(ResPool *pool, i32 i) {
  return (ResMarkEntry *)DArrayAt(&pool->rpMarkDArray, i);
}

void ResInit(i32 size) {
  Log(LOG_BOOT, "ResInit: Initializing Res Manager\n");
  // The shift gives whole megabytes, rounded down: 33554432 >> 20 is 32.
  Log(LOG_BOOT, "ResInit: Reserving %dM for resource allocation\n", size >> 20);
  // A start numbers its resources and pools from 0 and counts its own allocations.
  resIDNext = 0;
  poolIDNext = 0;
  resStatBiggestAlloc = resStatBiggestUsed = resStatTotalAllocs = resStatCurrentAllocs = 0;
  IndexInit(&ResNameIndex, 512, "ResNameIndex", 0);
  ResNameIndexReset();
  IndexInit(&ResAliasIndex, 512, "ResAliasIndex", 0);
  DeckInit(&resPoolDeck, "resPoolDeck", sizeof(ResPool), 1024);
  DeckInit(&resIteratorDeck, "resIteratorDeck", sizeof(Res **), 2048);
  // Needs resPoolDeck initialized above. The deck is empty and poolIDNext is 0, so "Main" gets id
  // 0.
  ResPoolSet(ResPoolAlloc("Main", size));
  resIDTable = (Res **)MemAlloc(sizeof(Res *) * RES_ID_SLOTS);
  // A null slot means an empty bucket, so the table must start out zeroed. A non-null resIDTable
  // also tells ResUnInit and ResPoolFree that there are resources to give back.
  memset(resIDTable, 0, sizeof(Res *) * RES_ID_SLOTS);
}

// Frees what the pool record points to but leaves the record in its deck, so ResUnInit can go on
// walking from it. The resources inside are not visited; their FreeProcs must have run before
// this.
static void FreePoolMemory(ResPool *pool) {
  MemFree(pool->base, pool->size);
  pool->base = pool->cur = NULL;
  DArrayFree(&pool->rpMarkDArray);
  IndexFree(&pool->rpAllocIndex);
}

void ResUnInit(void) {
  // A start-up that stopped before ResInit has nothing to free.
  if (!resIDTable) return;
  // What resources hold outside the pools (script labels, lists, decks, indexes)
  // goes back through their FreeProcs, newest pool and resource first as a release
  // frees them, but with no "@unload" (the script engine is down by now) and
  // nothing unlinked: the pools, indexes and id table go whole below.
  freeingAll = 1;
  for (ResPool *p = (ResPool *)DeckLast(&resPoolDeck); p; p = (ResPool *)DeckPrev(p))
    for (i32 i = p->rpAllocIndex.count - 1; i >= 0; i--)
      ResTypeCallFree((Res *)p->rpAllocIndex.data[i]);
  freeingAll = 0;
  // Freed only after the loop above, so FreeProcs still find the id table and the pools in place.
  MemFree(resIDTable, sizeof(Res *) * RES_ID_SLOTS);
  resIDTable = NULL;
  for (ResPool *p = (ResPool *)DeckFirst(&resPoolDeck); p; p = (ResPool *)DeckNext(p))
    FreePoolMemory(p);
  resPoolCurrent = NULL;
  // Alias records are separate allocations that the index merely points to, so they go before the
  // index does.
  for (i32 i = 0; i < ResAliasIndex.count; i++) MemFree(ResAliasIndex.data[i], sizeof(ResAlias));
  IndexFree(&ResNameIndex);
  ResNameIndexReset();
  IndexFree(&ResAliasIndex);
  DeckFree(&resPoolDeck);
  // The deck stores pointers to cells allocated one by one; each cell is freed before the deck
  // that lists it.
  for (Res ***cell = (Res ***)DeckFirst(&resIteratorDeck); cell; cell = (Res ***)DeckNext(cell))
    MemFree(*cell, sizeof(Res *));
  DeckFree(&resIteratorDeck);
  Log(LOG_BOOT, "ResUnInit: Biggest single allocation %d Bytes\n", (i32)resStatBiggestAlloc);
  Log(LOG_BOOT, "ResUnInit: Biggest total allocations %d Bytes\n", (i32)resStatBiggestUsed);
  Log(LOG_BOOT, "ResUnInit: Total number of allocations %d \n", (i32)resStatTotalAllocs);
  Log(LOG_BOOT, "ResUnInit: largest number of allocations %d \n", (i32)resStatCurrentAllocs);
  Log(LOG_BOOT, "ResUnInit: UnInitializing Resource Manager\n");
}

// Raises cur to a multiple of align, rounds size up to one too, then takes that many bytes. With
// cur 5 past a multiple of 8, align 8 and size 10, 3 bytes of padding are taken and the size
// becomes 16.
void *ResDataAlloc(i32 size, i32 align) {
  ResPool *pool = resPoolCurrent;
  if (!pool) {
    Log(LOG_ERROR, "ResPoolSet: ERROR Attempt to set the current pool to NULL!\n");
    SysExit(SYSEXIT_FATAL);
  }
  if (align > 0) {
    i32 miss = (i32)((uintptr_t)pool->cur % (u32)align);
    // Padding goes through the same exhaustion check, and counts as an allocation of its own in
    // the statistics. Align 0 ends the recursion.
    if (miss) ResDataAlloc(align - miss, 0);
    if (size > 0) {
      // Worked out in 64 bits because size + align - 1 can pass INT32_MAX; the capped result still
      // has to pass the exhaustion check.
      int64_t rounded = ((int64_t)size + align - 1) / align * align;
      size = rounded > INT32_MAX ? INT32_MAX : (i32)rounded;
    }
  }
  if (size <= 0) {
    Log(LOG_ERROR, "ResDataAlloc: Called with size <= 0\n");
    SysExit(SYSEXIT_FATAL);
  }
  u32 used = (u32)(pool->cur - pool->base);
  if ((u32)size > resStatBiggestAlloc) resStatBiggestAlloc = (u32)size;
  if (used > resStatBiggestUsed) resStatBiggestUsed = used;
  resStatTotalAllocs++;
  resStatCurrentAllocs++;
  // Checked before cur moves, and in 64 bits so that a large size cannot wrap round and seem to
  // fit.
  if ((int64_t)used + size > (int64_t)pool->size) {
    u32 left = (u32)pool->size - used;
    if (resLoading)
      Log(LOG_ERROR, "ResDataAlloc: %d bytes for \"%s\", with %u of the pool's %d bytes free\n", size,
          resLoading->name, left, pool->size);
    else
      Log(LOG_ERROR, "ResDataAlloc: %d bytes asked, with %u of the pool's %d bytes free\n", size, left,
          pool->size);
    Log(LOG_ERROR, "ResDataAlloc: Resource data pool '%s'(%d) exhausted!\n", pool->name, pool->id);
    SysExit(SYSEXIT_FATAL);
  }
  void *p = pool->cur;
  pool->cur += size;
  BRUME_ASSERT(pool->cur > pool->base && pool->cur <= pool->base + pool->size);
  return p;
}

// A pool is identified by its name without case. An existing one is returned as it is, and a
// different size only brings a warning.
i32 ResPoolAlloc(const char *name, i32 size) {
  if (!name) name = "";
  for (ResPool *p = (ResPool *)DeckFirst(&resPoolDeck); p; p = (ResPool *)DeckNext(p)) {
    if (strcasecmp(p->name, name) != 0) continue;
    if (p->size != size)
      Log(LOG_WARNING,
          "ResPoolAlloc: pool '%s' already exists with size %d which does not match newly "
          "requested size %d.\n",
          name, p->size, size);
    return p->id;
  }
  if (size <= 0) {
    Log(LOG_ERROR, "ResDataAlloc: Called with size <= 0\n");
    SysExit(SYSEXIT_FATAL);
  }
  // DeckAppend may move the records and leave resPoolCurrent dangling, so the id is noted first
  // and the pointer found again from it.
  i32 currentID = resPoolCurrent ? resPoolCurrent->id : -1;
  ResPool *pool = (ResPool *)DeckAppend(&resPoolDeck);
  // Appending may have moved every record.
  if (currentID >= 0) {
    resPoolCurrent = PoolByID(currentID);
    if (!resPoolCurrent) {
      Log(LOG_ERROR, "ResPoolAlloc: Ack Pfft! resPoolCurrent got lost!!\n");
      SysExit(SYSEXIT_FATAL);
    }
  }
  memset(pool, 0, sizeof *pool);
  StrBoundedCopy(pool->name, name, sizeof pool->name);
  pool->id = poolIDNext++;
  pool->size = size;
  pool->base = pool->cur = (u8 *)MemAlloc((size_t)size);
  char listName[128];
  snprintf(listName, sizeof listName, "%s (rpAllocIndex)", pool->name);
  IndexInit(&pool->rpAllocIndex, 32, listName, 0);
  snprintf(listName, sizeof listName, "%s (rpMarkDArray)", pool->name);
  DArrayInit(&pool->rpMarkDArray, sizeof(ResMarkEntry), listName);
  // Only the first pool becomes current by itself; later ones need ResPoolSet.
  if (currentID < 0) resPoolCurrent = pool;
  Log(LOG_DEBUG, "ResPoolAlloc: Creating pool '%s'(%d) with size %d.\n", pool->name, pool->id,
      size);
  return pool->id;
}

// The returned id lets a caller switch back later. A result of -1 must not be passed in again,
// since no pool has that id and the call would be fatal.
i32 ResPoolSet(i32 id) {
  i32 previous = resPoolCurrent ? resPoolCurrent->id : -1;
  resPoolCurrent = PoolByID(id);
  if (!resPoolCurrent) {
    Log(LOG_ERROR, "ResPoolSet: ERROR Attempt to set the current pool to NULL!\n");
    SysExit(SYSEXIT_FATAL);
  }
  return previous;
}

i32 ResPoolFind(const char *name) {
  for (ResPool *p = (ResPool *)DeckFirst(&resPoolDeck); p; p = (ResPool *)DeckNext(p))
    if (name && strcasecmp(p->name, name) == 0) return p->id;
  Log(LOG_WARNING, "ResPoolSet: WARNING search for '%s' failed.\n", name ? name : "");
  return -1;
}

// Cuts a pool's marks to one at its very start, so a release frees everything.
static void MarkPoolStart(ResPool *pool) {
  // Entry 0 has to exist before it can be overwritten, so an empty array gains one and a longer
  // one is cut to its first.
  DArray *marks = &pool->rpMarkDArray;
  if (marks->count == 0) DArrayAdd(marks);
  else DArrayShrink(marks, 1);
  ResMarkEntry *m = MarkAt(pool, 0);
  // The zeroed count makes ResRelease go down to index 0 of rpAllocIndex.
  memset(m, 0, sizeof *m);
  m->cur = pool->base;
  StrBoundedCopy(m->label, "SubCellar", sizeof m->label);
}

// Freeing memory that the name index and id table still point into would leave
// them dangling: the pool's resources are released first.
void ResPoolFree(i32 id) {
  // A FreeProc at shutdown may free a pool: ResUnInit frees them all afterwards.
  if (freeingAll) return;
  ResPool *pool = PoolByID(id);
  if (!pool) {
    Log(LOG_WARNING, "ResPoolFree: no pool with id %d\n", id);
    return;
  }
  if (releasing) {
    Log(LOG_ERROR, "ResPoolFree: pool '%s' not freed inside a release\n", pool->name);
    return;
  }
  // The release below works on resPoolCurrent, so the caller's choice is kept as an id and
  // restored at the end.
  i32 currentID = resPoolCurrent ? resPoolCurrent->id : -1;
  if (resIDTable) {
    resPoolCurrent = pool;
    MarkPoolStart(pool);
    // NULL picks the last mark, which is now the only one and lies at the pool's start.
    ResRelease(NULL);
    // Unload scripts and FreeProcs have run, so the old pointer may be stale.
    pool = PoolByID(id);
    if (!pool) return;
  }
  FreePoolMemory(pool);
  DeckRemove(&resPoolDeck, pool);
  // Looked up after the removal because the deck may have shifted its records. If the freed pool
  // was the current one, none is current until ResPoolSet or the next new pool.
  resPoolCurrent = currentID == id ? NULL : PoolByID(currentID);
}

// Takes the last pool afresh on each turn until the deck is empty, so it belongs outside a
// release.
void ResPoolFreeAll(void) {
  while (ResPool *p = (ResPool *)DeckLast(&resPoolDeck)) ResPoolFree(p->id);
}

i32 ResMark(const char *label) {
  ResPool *pool = resPoolCurrent;
  if (!pool) return -1;
  if (label && !*label) {
    // Forgets the marks only; no resource is released and cur stays where it is.
    DArrayClear(&pool->rpMarkDArray);
    return -1;
  }
  // A known label returns its old index and keeps its old position. An unnamed mark skips this
  // search and is added each time.
  if (label) {
    for (i32 i = 0; i < pool->rpMarkDArray.count; i++)
      if (strcasecmp(MarkAt(pool, i)->label, label) == 0) return i;
  }
  i32 i = DArrayAdd(&pool->rpMarkDArray);
  ResMarkEntry *m = MarkAt(pool, i);
  // count and cur belong together: with 5 resources and cur at offset 800, a release to this mark
  // removes indexes 5 and up and puts cur back to 800.
  m->count = pool->rpAllocIndex.count;
  m->cur = pool->cur;
  m->stat = resStatCurrentAllocs;
  StrBoundedCopy(m->label, label ? label : "", sizeof m->label);
  Log(LOG_DEBUG, "ResMark: [%d] Marking %s - %08x\n", i, m->label, (u32)(uintptr_t)m->cur);
  return i;
}

i32 ResMarkReset(void) {
  if (resPoolCurrent) DArrayClear(&resPoolCurrent->rpMarkDArray);
  return -1;
}

static Res *AllocAt(ResPool *pool, i32 i) { return (Res *)pool->rpAllocIndex.data[i]; }

// Takes the resource out of the name index and id table, then calls its FreeProc. Its rpAllocIndex
// entry stays; ResRelease cuts those all at once.
static void Unlink(Res *r) {
  ResChanged();
  ResNameIndexRemove(r);
  // Walks the addresses of the links rather than the records, so removing the head of a chain and
  // removing from its middle are the same assignment.
  Res **link = &resIDTable[r->rID & RES_ID_SLOT_MASK];
  while (*link && *link != r) link = &(*link)->rHashNext;
  if (!*link) {
    Log(LOG_ERROR, "ResRelease: deleting '%s' not found in hash bucket!\n",
        r->rName ? r->rName : "");
    SysExit(SYSEXIT_FATAL);
  }
  *link = r->rHashNext;
  if (cvarDebugShowRelease && CVarGetInt(cvarDebugShowRelease))
    Log(LOG_DEBUG, "ResRelease: id %d [%d] %s (%d)\n", r->rID, r->rID & RES_ID_SLOT_MASK,
        r->rName ? r->rName : "", r->rTypeID);
  // Comes last, when the resource can no longer be found through its bucket, while its record is
  // still readable.
  ResTypeCallFree(r);
}

void ResRelease(const char *label) {
  ResPool *pool = resPoolCurrent;
  if (!pool || pool->rpMarkDArray.count == 0) return;
  if (releasing) {
    Log(LOG_ERROR, "ResRelease: release to %s refused inside another release\n",
        label ? label : "(last mark)");
    return;
  }
  // The first mark with the label wins; -1 means none matched.
  i32 m = -1;
  if (!label) m = pool->rpMarkDArray.count - 1;
  else if (!*label) m = 0;
  else {
    for (i32 i = 0; i < pool->rpMarkDArray.count && m < 0; i++)
      if (strcasecmp(MarkAt(pool, i)->label, label) == 0) m = i;
  }
  if (m < 0) {
    Log(LOG_DEBUG, "ResRelease: No such label %s\n", label);
    return;
  }
  // A copy, because unload scripts may add or clear marks and move the array.
  ResMarkEntry mark = *MarkAt(pool, m);
  i32 n = mark.count;
  i32 poolID = pool->id;
  Log(LOG_DEBUG, "ResRelease: %s - mark=%d\n", mark.label, n);
  // Set before any script runs, so a release asked for by an unload handler is refused.
  releasing = 1;

  // Every "@unload" runs while the released records are still intact; the pool
  // position moves back only afterwards.
  for (i32 i = pool->rpAllocIndex.count - 1; i >= n && resParseEventHook; i--) {
    // The previous handler may have created pools or changed this one, so pool and index are
    // checked on every turn.
    pool = PoolByID(poolID);
    if (!pool || i >= pool->rpAllocIndex.count) break;
    Res *r = AllocAt(pool, i);
    if (!ResTypeIsScriptOfOthers(r)) resParseEventHook(r, UNLOAD_LABEL, EVENT_ALWAYS);
  }
  pool = PoolByID(poolID);
  if (!pool) {
    releasing = 0;
    return;
  }
  // Read after the events, so it also covers memory that the handlers allocated.
  u8 *old = pool->cur;
  // Marks are taken of the pool's own fill position.
  BRUME_ASSERT(mark.cur >= pool->base && mark.cur <= pool->base + pool->size);
  // The bytes above cur keep their contents until the next allocation here, and the Unlink calls
  // below depend on that.
  pool->cur = mark.cur;
  ResIteratorInvalidate(mark.cur, old);
  resStatCurrentAllocs = mark.stat;
  // Also counted after the events, so resources created by unload handlers are released too.
  i32 total = pool->rpAllocIndex.count;
  i32 oldest = total > n ? AllocAt(pool, n)->rID : 0;
  for (i32 i = total - 1; i >= n; i--) Unlink(AllocAt(pool, i));
  // Numbering resumes in the oldest released slot but one table size higher: after releasing from
  // id 40 the next is 40 + RES_ID_SLOTS. New resources reuse the freed buckets, yet their ids
  // differ from the released ones.
  if (total > n) resIDNext = WrapAdd(oldest, RES_ID_SLOTS);
  pool->rpAllocIndex.count = n;
  // Drops the mark itself and all later ones: releasing to index 1 of 4 leaves only index 0. The
  // test covers handlers that have already cleared marks.
  if (pool->rpMarkDArray.count > m) DArrayShrink(&pool->rpMarkDArray, m);
  releasing = 0;
}

void ResReleaseToDepth(i32 n) {
  while (resPoolCurrent && resPoolCurrent->rpMarkDArray.count > (n < 0 ? 0 : n)) {
    i32 before = resPoolCurrent->rpMarkDArray.count;
    ResRelease(MarkAt(resPoolCurrent, before - 1)->label);
    // A refused release leaves the count unchanged; stopping here prevents an endless loop.
    if (!resPoolCurrent || resPoolCurrent->rpMarkDArray.count >= before) break;
  }
}

void ResReleaseAll(void) {
  for (ResPool *p = (ResPool *)DeckLast(&resPoolDeck); p; p = (ResPool *)DeckPrev(p)) {
    // Kept so that the walk can go on from a fresh pointer after handlers may have moved the
    // records. The pools themselves stay, emptied.
    i32 id = p->id;
    resPoolCurrent = p;
    MarkPoolStart(p);
    ResRelease(NULL);
    p = PoolByID(id);
    if (!p) break;
  }
  resPoolCurrent = (ResPool *)DeckFirst(&resPoolDeck);
}

void *ResMemoryCurrent(void) {
  if (!resPoolCurrent) return NULL;
  if (resPoolCurrent != (ResPool *)DeckFirst(&resPoolDeck))
    Log(LOG_ERROR, "ResMemoryCurrent: Script language is using pool other than 0\n");
  return resPoolCurrent->cur;
}

// Includes alignment padding; 0 when no pool is current.
u32 ResMemoryUsed(void) {
  return resPoolCurrent ? (u32)(resPoolCurrent->cur - resPoolCurrent->base) : 0;
}
