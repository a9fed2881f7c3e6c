// DArray: a named, growable array of fixed-size elements stored inline.
#pragma once

#include "core/common.h"

// Orders (key or element, element): negative, zero or positive.
typedef int (*IndexCompareProc)(const void *a, const void *b);

struct DArray {
  void *data;        // NULL until the first growth
  char name[256];
  i32 elementSize;
  i32 capacityBytes;
  i32 count;
};

// Zeroes the record and sets the name, element size and initial capacity.
void DArrayInit(DArray *darray, i32 elementSize, const char *name);
// Adds one uninitialised element and returns its number.
i32 DArrayAdd(DArray *darray);
// Frees the elements and zeroes the record; a record without data is left alone.
void DArrayFree(DArray *darray);
// The address of element i; valid until the array next grows.
inline void *DArrayAt(const DArray *darray, i32 i) {
  return (char *)darray->data + (size_t)i * (size_t)darray->elementSize;
}
