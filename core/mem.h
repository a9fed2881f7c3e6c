// The heap with a running byte count, the 128 KiB scratch-buffer pool, the
// pooled 256-byte strings and a few timeval helpers. Allocation never returns
// NULL: running out of memory is a fatal stop.
#pragma once

#include <sys/time.h>

#include "core/common.h"

enum {
  SCRATCH_BUFFER_BYTES = 131072,  // the largest request the scratch pool serves
  STR256_BYTES = 256,             // bytes of one pooled string, terminator included
};

// Bytes handed out through the wrappers, wrapping as a 32-bit counter.
extern i32 memAllocatedBytes;

// Scratch statistics, printed by the "system" command and at ScratchUnInit.
extern i32 scratchHits, scratchMisses, scratchCount, scratchDepthSum, scratchWorstDepth;
// The mean depth of the buffers taken so far; 0 before the first.
double ScratchMeanDepth(void);

// A pooled string: one 256-byte element of the string pool.
typedef char *Str256;

// malloc that counts size; a failure logs and ends the engine with 666.
void *MemAlloc(size_t size);
// realloc (NULL ptr allocates) that moves the counter from oldSize to newSize;
// a failure logs and ends the engine with 314.
void *MemRealloc(void *ptr, size_t newSize, size_t oldSize);
// free that subtracts |size| from the counter.
void MemFree(void *ptr, int64_t size);
// The fatal stop of a failed reallocation, for containers whose size cannot be represented.
BRUME_NORETURN void MemReallocFailed(void);
// memmove: copies n bytes between possibly overlapping areas; returns dst.
void *MemMove(void *dst, const void *src, size_t n);

// Creates the scratch pool.
void ScratchInit(void);
// Frees the scratch pool and logs its statistics.
void ScratchUnInit(void);
// A buffer of at least size bytes; from the pool (first byte 0) up to 131072 bytes, else the heap.
void *ScratchAlloc(size_t size);
// Returns a buffer; size must be the one given to ScratchAlloc.
void ScratchFree(void *buffer, size_t size);
// A scratch buffer for the length of a scope: a fatal stop that unwinds (the fuzz
// builds end the engine that way) gives it back as a return does.
struct ScratchScope {
  void *buffer;
  size_t size;
  explicit ScratchScope(size_t n) : buffer(ScratchAlloc(n)), size(n) {}
  // Takes over a buffer that ScratchAlloc(n) gave.
  ScratchScope(void *taken, size_t n) : buffer(taken), size(n) {}
  ~ScratchScope() { Free(); }
  // Gives the buffer back before the scope ends.
  void Free() {
    if (buffer) ScratchFree(buffer, size);
    buffer = nullptr;
  }
  ScratchScope(const ScratchScope &) = delete;
  ScratchScope &operator=(const ScratchScope &) = delete;
};

// Creates the string pool.
void Str256Init(void);
// Frees the string pool with every string still held.
void Str256UnInit(void);
// A string from the pool, set to the empty text.
Str256 Str256Alloc(void);
// Returns a string to the pool; NULL is ignored.
void Str256Free(Str256 s);
// Copies at most 255 characters of src into dst; nothing when either is NULL.
void Str256Copy(Str256 dst, const char *src);
// vsnprintf into dst with its 256-byte limit.
void Str256Printf(Str256 dst, const char *format, ...) BRUME_PRINTF(2, 3);

// Carries whole seconds out of the microseconds and borrows for negative ones;
// a negative time becomes zero.
void TimeNormalize(struct timeval *t);
// t = s seconds and us microseconds, normalised.
void TimeSet(struct timeval *t, int64_t s, int64_t us);
// t = a + b, normalised.
void TimeAdd(struct timeval *t, const struct timeval *a, const struct timeval *b);
// t = a - b, normalised.
void TimeSub(struct timeval *t, const struct timeval *a, const struct timeval *b);
// t += s seconds and us microseconds, normalised.
void TimeAddTo(struct timeval *t, int64_t s, int64_t us);
// t -= s seconds and us microseconds, normalised.
void TimeSubFrom(struct timeval *t, int64_t s, int64_t us);
// gettimeofday into t.
void TimeGetOfDay(struct timeval *t);
