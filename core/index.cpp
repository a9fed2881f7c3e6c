#include "core/index.h"

#include "core/log.h"
#include "core/mem.h"
#include "core/system.h"

namespace {

// Real bytes of a pointer array of capacityBytes, counted as 4 bytes a slot.
size_t SlotBytes(int64_t capacityBytes) { return (size_t)(capacityBytes / 4) * sizeof(void *); }

// The growth rule: keep the array while n is below the slot count, else double
// until it is. The result must stay a 32-bit byte count.
void Grow(Index *index, int64_t n) {
  if (index->data && n < IndexSlots(index)) return;
  int64_t capacity = index->capacityBytes < 4 ? 4 : index->capacityBytes;
  while (n >= capacity / 4) capacity *= 2;
  if (capacity > INT32_MAX) MemReallocFailed();
  index->data = (void **)MemRealloc(index->data, SlotBytes(capacity),
                                    index->data ? SlotBytes(index->capacityBytes) : 0);
  index->capacityBytes = (i32)capacity;
}

// The binary search shared by insert and delete; stops early on an equal element
// (or, for delete, on the very pointer).
i32 SearchSlot(const Index *index, const void *element, IndexCompareProc compare, int stopOnPointer) {
  i32 lo = 0, hi = index->count - 1, mid = hi / 2;
  while (lo < hi) {
    if (stopOnPointer && index->data[mid] == element) break;
    int c = compare(element, index->data[mid]);
    if (c == 0) break;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
    mid = (lo + hi) / 2;
  }
  return mid;
}

void ExchangeSort(void **data, i32 lo, i32 hi, IndexCompareProc compare) {
  for (i32 i = lo; i <= hi; i++)
    for (i32 k = i + 1; k <= hi; k++)
      if (compare(data[i], data[k]) > 0) {
        void *t = data[i];
        data[i] = data[k];
        data[k] = t;
      }
}

void Swap(void **data, i32 a, i32 b) {
  void *t = data[a];
  data[a] = data[b];
  data[b] = t;
}

// Hoare partition around data[lo]; returns j, splitting [lo, j] and [j + 1, hi].
// The scans are bounded so that an inconsistent compare cannot walk off the range.
i32 Partition(void **data, i32 lo, i32 hi, IndexCompareProc compare) {
  void *pivot = data[lo];
  i32 i = lo - 1, j = hi + 1;
  for (;;) {
    do j--; while (j > lo && compare(data[j], pivot) > 0);
    do i++; while (i < hi && compare(data[i], pivot) < 0);
    if (i >= j) return j;
    Swap(data, i, j);
  }
}

// Brings the median of the first, middle and last element to the front, so that
// sorted and reverse-sorted input split evenly.
void MedianToFront(void **data, i32 lo, i32 hi, IndexCompareProc compare) {
  i32 mid = lo + (hi - lo) / 2;
  if (compare(data[mid], data[lo]) < 0) Swap(data, mid, lo);
  if (compare(data[hi], data[lo]) < 0) Swap(data, hi, lo);
  if (compare(data[hi], data[mid]) < 0) Swap(data, hi, mid);
  Swap(data, lo, mid);
}

void SiftDown(void **data, i32 lo, i32 root, i32 n, IndexCompareProc compare) {
  for (;;) {
    i32 child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && compare(data[lo + child], data[lo + child + 1]) < 0) child++;
    if (compare(data[lo + root], data[lo + child]) >= 0) return;
    Swap(data, lo + root, lo + child);
    root = child;
  }
}

void HeapSort(void **data, i32 lo, i32 hi, IndexCompareProc compare) {
  i32 n = hi - lo + 1;
  for (i32 i = n / 2 - 1; i >= 0; i--) SiftDown(data, lo, i, n, compare);
  for (i32 end = n - 1; end > 0; end--) {
    Swap(data, lo, lo + end);
    SiftDown(data, lo, 0, end, compare);
  }
}

// Quicksort that recurses into the smaller side only and falls back to a heap
// sort when the splits keep going bad, so depth and time stay logarithmic and
// n log n on any input.
void SortRange(void **data, i32 lo, i32 hi, IndexCompareProc compare, int depthLeft) {
  while (lo < hi) {
    if (hi - lo < 5) {
      ExchangeSort(data, lo, hi, compare);
      return;
    }
    if (depthLeft-- <= 0) {
      HeapSort(data, lo, hi, compare);
      return;
    }
    MedianToFront(data, lo, hi, compare);
    i32 j = Partition(data, lo, hi, compare);
    if (j - lo < hi - j) {
      SortRange(data, lo, j, compare, depthLeft);
      lo = j + 1;
    } else {
      SortRange(data, j + 1, hi, compare, depthLeft);
      hi = j;
    }
  }
}

}  // namespace

int IndexInit(Index *index, i32 capacityBytes, const char *name, u32 flags) {
  StrBoundedCopy(index->name, name ? name : "", sizeof index->name);
  index->data = nullptr;
  index->count = 0;
  index->capacityBytes = capacityBytes;
  index->flags = flags;
  index->state = INDEX_STATE_ALLOCATED;
  return 1;
}

void IndexFree(Index *index) {
  if (index->state == INDEX_STATE_FREED) {
    Log(LOG_ERROR, "IndexFree: Freeing an index that has already been freed\n");
    SysExit(SYSEXIT_FATAL);
  }
  if (index->state != INDEX_STATE_ALLOCATED) {
    Log(LOG_ERROR, "IndexFree: Freeing an index that has never been allocated\n");
    SysExit(SYSEXIT_FATAL);
  }
  if (index->data) MemFree(index->data, (int64_t)SlotBytes(index->capacityBytes));
  index->data = nullptr;
  index->count = 0;
  index->state = INDEX_STATE_FREED;
}

void IndexReserve(Index *index, i32 n) { Grow(index, n); }

void *IndexInsert(Index *index, void *element, IndexCompareProc compare) {
  i32 count = index->count;
  if (count == 0 || !compare || compare(element, index->data[count - 1]) > 0) {
    Grow(index, (int64_t)count + 1);
    index->data[index->count++] = element;
    return element;
  }
  i32 mid = SearchSlot(index, element, compare, 0);
  int c = compare(element, index->data[mid]);
  if (c == 0) {
    if (index->flags & INDEX_FLAG_RETURNEXISTING) return index->data[mid];
    if (!(index->flags & INDEX_FLAG_DUPLICATES)) {
      Log(LOG_ERROR, "Duplicate index on IndexInsert: %s\n", index->name);
      return nullptr;
    }
  }
  i32 slot = c > 0 ? mid + 1 : mid;
  Grow(index, (int64_t)count + 1);
  memmove(index->data + slot + 1, index->data + slot, (size_t)(count - slot) * sizeof(void *));
  index->data[slot] = element;
  index->count++;
  return element;
}

void IndexDelete(Index *index, void *element, IndexCompareProc compare) {
  if (index->count <= 0 || !index->data) return;
  i32 found = -1;
  if (!compare) {
    for (i32 i = 0; i < index->count; i++)
      if (index->data[i] == element) {
        found = i;
        break;
      }
  } else {
    i32 mid = SearchSlot(index, element, compare, 1);
    if (index->data[mid] == element) {
      found = mid;
    } else {
      for (i32 k = mid + 1; found < 0 && k < index->count && compare(element, index->data[k]) == 0; k++)
        if (index->data[k] == element) found = k;
      for (i32 k = mid - 1; found < 0 && k >= 0 && compare(element, index->data[k]) == 0; k--)
        if (index->data[k] == element) found = k;
    }
  }
  if (found < 0) {
    Log(LOG_ERROR, "IndexDelete (%s): element not found\n", index->name);
    return;
  }
  IndexDeleteElement(index, found, compare);
}

void IndexDeleteElement(Index *index, i32 position, IndexCompareProc compare) {
  if (position < 0 || position >= index->count) {
    Log(LOG_ERROR, "IndexDeleteElement (%s): element not found\n", index->name);
    return;
  }
  i32 last = index->count - 1;
  if (position != last) {
    if (!(index->flags & INDEX_FLAG_KEEPORDER) && !compare)
      index->data[position] = index->data[last];
    else
      memmove(index->data + position, index->data + position + 1,
              (size_t)(last - position) * sizeof(void *));
  }
  index->count--;
}

void *IndexFind(const Index *index, const void *key, IndexCompareProc compare, i32 *outPosition) {
  if (outPosition) *outPosition = -1;
  if (!index || !index->data || index->count <= 0) return nullptr;
  if (!compare) {
    for (i32 i = 0; i < index->count; i++)
      if (index->data[i] == key) {
        if (outPosition) *outPosition = i;
        return index->data[i];
      }
    return nullptr;
  }
  // Any one of several equal elements may be the answer, so this finds the first
  // slot not below key without an early exit: the halving step becomes a
  // conditional move instead of an unpredictable branch. The compare is opaque,
  // so the memory of the next probes is fetched ahead: the elements of the two
  // possible next probes (their slots came in the step before) and the slots of
  // the four after them.
  void *const *base = index->data;
  i32 n = index->count;
  while (n > 1) {
    // After this step the probe is at rest from either start, and after the
    // next one at next from one of four starts.
    i32 half = n / 2, rest = (n - half) / 2, next = (n - half - rest) / 2;
    __builtin_prefetch(base[rest]);
    __builtin_prefetch(base[half + rest]);
    __builtin_prefetch(&base[next]);
    __builtin_prefetch(&base[rest + next]);
    __builtin_prefetch(&base[half + next]);
    __builtin_prefetch(&base[half + rest + next]);
    base = compare(key, base[half]) > 0 ? base + half : base;
    n -= half;
  }
  int c = compare(key, *base);
  if (c > 0) {
    if (++base == index->data + index->count) return nullptr;
    c = compare(key, *base);
  }
  if (c != 0 || !*base) return nullptr;
  if (outPosition) *outPosition = (i32)(base - index->data);
  return *base;
}

void IndexClear(Index *index) { index->count = 0; }

void IndexSort(Index *index, IndexCompareProc compare) {
  if (!compare || !index->data || index->count < 2) return;
  int depth = 0;
  for (i32 n = index->count; n > 1; n >>= 1) depth += 2;
  SortRange(index->data, 0, index->count - 1, compare, depth);
}

void DArrayInit(DArray *darray, i32 elementSize, const char *name) {
  memset(darray, 0, sizeof *darray);
  StrBoundedCopy(darray->name, name ? name : "", sizeof darray->name);
  darray->elementSize = elementSize;
  if (elementSize <= 0) {
    darray->capacityBytes = 1;
    return;
  }
  int64_t capacity = 2;
  while (capacity / 8 < elementSize) capacity *= 2;
  if (capacity > INT32_MAX) MemReallocFailed();
  darray->capacityBytes = (i32)capacity;
}

void DArrayGrow(DArray *darray, i32 n) {
  // Elements of no size need no storage; the count still works.
  if (darray->elementSize > 0 && !(darray->data && n < darray->capacityBytes / darray->elementSize)) {
    int64_t capacity = darray->capacityBytes < 1 ? 1 : darray->capacityBytes;
    bool moved = darray->data != nullptr;
    while (n >= capacity / darray->elementSize) capacity *= 2;
    if (capacity > INT32_MAX) MemReallocFailed();
    darray->data = MemRealloc(darray->data, (size_t)capacity, moved ? (size_t)darray->capacityBytes : 0);
    darray->capacityBytes = (i32)capacity;
  }
  if (n > darray->count) darray->count = n;
}

i32 DArrayAdd(DArray *darray) {
  i32 number = darray->count;
  DArrayGrow(darray, number + 1);
  return number;
}

void DArrayShrink(DArray *darray, i32 n) {
  if (n < 0) {
    Log(LOG_ERROR, "DArrayShrink: cant shrink %s smaller than zero!\n", darray->name);
    SysExit(SYSEXIT_FATAL);
  }
  if (n > darray->count) {
    Log(LOG_ERROR, "DArrayShrink: cant shrink %s so that it's bigger than %d!\n", darray->name,
        darray->count);
    SysExit(SYSEXIT_FATAL);
  }
  darray->count = n;
}

void DArrayClear(DArray *darray) { darray->count = 0; }

void DArrayFree(DArray *darray) {
  if (!darray->data) return;
  MemFree(darray->data, darray->capacityBytes);
  memset(darray, 0, sizeof *darray);
}
