// Index: a named, growable array of element pointers, optionally kept sorted by
// a compare function, with flags for equal keys and for the order on deletion.
// DArray: a named, growable array of fixed-size elements stored inline.
#pragma once

#include "core/common.h"

enum {
  INDEX_FLAG_DUPLICATES = 1,      // equal keys may be inserted
  INDEX_FLAG_KEEPORDER = 2,       // deletion keeps the order even without a compare function
  INDEX_FLAG_RETURNEXISTING = 4,  // inserting an equal key returns the element present
};

enum {
  INDEX_STATE_ALLOCATED = 1,
  INDEX_STATE_FREED = 2,
};

// Orders (key or element, element): negative, zero or positive.
typedef int (*IndexCompareProc)(const void *a, const void *b);

struct Index {
  char name[128];
  void **data;         // NULL until the first insertion
  i32 count;
  i32 capacityBytes;   // counted as 4 bytes a slot, the way the sizes were chosen
  u32 flags;
  u32 state;
};

// Slots of the pointer array: capacityBytes / 4.
inline i32 IndexSlots(const Index *index) { return index->capacityBytes / 4; }

// Sets every field (no array yet); returns 1.
int IndexInit(Index *index, i32 capacityBytes, const char *name, u32 flags);
// Frees the array; a second free or a never-initialised index is fatal (314).
void IndexFree(Index *index);
// Grows the array until it holds more than n pointers.
void IndexReserve(Index *index, i32 n);
// Inserts element in order (or appends); returns it, the equal element present, or NULL for a refused duplicate.
void *IndexInsert(Index *index, void *element, IndexCompareProc compare);
// Removes element, found by identity; logs when it is not there.
void IndexDelete(Index *index, void *element, IndexCompareProc compare);
// Removes the element in slot position; logs when the slot is out of range.
void IndexDeleteElement(Index *index, i32 position, IndexCompareProc compare);
// The element matching key (by identity without compare) or NULL; outPosition gets its slot or -1.
void *IndexFind(const Index *index, const void *key, IndexCompareProc compare, i32 *outPosition);
// Empties the index, keeping the array.
void IndexClear(Index *index);
// Sorts the elements in place (not stable).
void IndexSort(Index *index, IndexCompareProc compare);

struct DArray {
  void *data;        // NULL until the first growth
  char name[256];
  i32 elementSize;
  i32 capacityBytes;
  i32 count;
};

// Zeroes the record and sets the name, element size and initial capacity.
void DArrayInit(DArray *darray, i32 elementSize, const char *name);
// Makes room for n elements and raises count to n when below.
void DArrayGrow(DArray *darray, i32 n);
// Adds one uninitialised element and returns its number.
i32 DArrayAdd(DArray *darray);
// Sets count to n; n below zero or above count is fatal (314).
void DArrayShrink(DArray *darray, i32 n);
// Sets count to 0.
void DArrayClear(DArray *darray);
// Frees the elements and zeroes the record; a record without data is left alone.
void DArrayFree(DArray *darray);
// The address of element i; valid until the array next grows.
inline void *DArrayAt(const DArray *darray, i32 i) {
  return (char *)darray->data + (size_t)i * (size_t)darray->elementSize;
}
