// Small stand-in for the resource pool until it lands: blocks are never given back,
// as pool memory is not.
#include "res/respool.h"

#include <cstdlib>

void *ResDataAlloc(i32 size, i32 align) {
  size_t a = align > (i32)sizeof(void *) ? (size_t)align : sizeof(void *);
  size_t n = ((size > 0 ? (size_t)size : 1) + a - 1) / a * a;
  void *p = aligned_alloc(a, n);
  if (!p) abort();
  return p;
}
