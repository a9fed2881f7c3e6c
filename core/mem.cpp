#include "core/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/balloc.h"
#include "core/log.h"
#include "core/system.h"

i32 memAllocatedBytes = 0;
i32 scratchHits = 0, scratchMisses = 0, scratchCount = 0, scratchDepthSum = 0,
    scratchWorstDepth = 0;

namespace {

BAlloc scratchBAlloc;
int scratchReady = 0;
BAlloc str256Alloc;
int str256Ready = 0;

// The counter is a 32-bit quantity and wraps like one.
void CountBytes(int64_t delta) { memAllocatedBytes = (i32)((u32)memAllocatedBytes + (u32)delta); }

}  // namespace

void *MemAlloc(size_t size) {
  // malloc(0) may legally return NULL, which must not read as exhaustion.
  void *p = malloc(size ? size : 1);
  if (!p) {
    Log(LOG_ERROR, "malloc failure: dying a horrible death...\n");
    SysExit(SYSEXIT_NOMEMORY);
  }
  CountBytes((int64_t)size);
  return p;
}

void MemReallocFailed(void) {
  Log(LOG_ERROR, "realloc double failure: dying a horrible death...\n");
  SysExit(SYSEXIT_FATAL);
}

void *MemRealloc(void *ptr, size_t newSize, size_t oldSize) {
  void *p = realloc(ptr, newSize ? newSize : 1);
  if (!p) MemReallocFailed();
  CountBytes((int64_t)newSize - (int64_t)oldSize);
  return p;
}

void MemFree(void *ptr, int64_t size) {
  free(ptr);
  CountBytes(size < 0 ? size : -size);
}

void *MemMove(void *dst, const void *src, size_t n) { return memmove(dst, src, n); }

void ScratchInit(void) {
  // A start counts its own use, also one that follows an earlier start without its
  // shutdown (as tests do).
  scratchHits = scratchMisses = scratchCount = scratchDepthSum = scratchWorstDepth = 0;
  if (scratchReady) return;
  BAllocInit(&scratchBAlloc, "scratchBAlloc", SCRATCH_BUFFER_BYTES, SCRATCH_BUFFER_BYTES, 0,
             nullptr, nullptr, nullptr);
  scratchReady = 1;
}

double ScratchMeanDepth(void) {
  // No buffer taken yet: no depth, rather than 0/0.
  return scratchCount ? (double)scratchDepthSum / (double)scratchCount : 0.0;
}

void ScratchUnInit(void) {
  if (scratchReady) BAllocFree(&scratchBAlloc);
  scratchReady = 0;
  Log(LOG_BOOT, "ScratchUnInit: UnInitializing Scratch Buffer\n");
  Log(LOG_BOOT, "ScratchUnInit: %d misses, %d hits, %d num, %f depth, %d worst depth\n",
      scratchMisses, scratchHits, scratchCount, ScratchMeanDepth(),
      scratchWorstDepth);
}

void *ScratchAlloc(size_t size) {
  // Modules that read files before start-up (unit tests)
  // still get a working pool.
  if (!scratchReady) ScratchInit();
  scratchCount++;
  i32 depth = scratchBAlloc.liveCount + 1;
  scratchDepthSum = WrapAdd(scratchDepthSum, depth);
  if (depth > scratchWorstDepth) scratchWorstDepth = depth;
  if (size > SCRATCH_BUFFER_BYTES) {
    scratchMisses++;
    return MemAlloc(size);
  }
  scratchHits++;
  char *buffer = (char *)BAllocAlloc(&scratchBAlloc, nullptr);
  buffer[0] = 0;
  return buffer;
}

void ScratchFree(void *buffer, size_t size) {
  if (!buffer) return;
  if (size > SCRATCH_BUFFER_BYTES) {
    MemFree(buffer, (int64_t)size);
    return;
  }
  // A heap buffer given back with a small size must not join the pool, where it
  // would later be handed out as 128 KiB.
  i32 position = -1;
  if (scratchReady) IndexFind(&scratchBAlloc.dataIndex, buffer, nullptr, &position);
  if (position < 0) {
    Log(LOG_ERROR, "IndexDelete (%s): element not found\n", "scratchBAlloc.DataIndex");
    return;
  }
  BAllocRelease(&scratchBAlloc, buffer, position);
}

void Str256Init(void) {
  if (str256Ready) return;
  BAllocInit(&str256Alloc, "str256Alloc", STR256_BYTES, 8192, BALLOC_FLAG_NODATAINDEX, nullptr,
             nullptr, nullptr);
  str256Ready = 1;
}

void Str256UnInit(void) {
  if (str256Ready) BAllocFree(&str256Alloc);
  str256Ready = 0;
  Log(LOG_BOOT, "Str256UnInit: UnInitializing\n");
}

Str256 Str256Alloc(void) {
  if (!str256Ready) Str256Init();
  Str256 s = (Str256)BAllocAlloc(&str256Alloc, nullptr);
  s[0] = 0;
  return s;
}

void Str256Free(Str256 s) {
  if (s && str256Ready) BAllocRelease(&str256Alloc, s, -1);
}

void Str256Copy(Str256 dst, const char *src) {
  if (dst && src) StrBoundedCopy(dst, src, STR256_BYTES);
}

void Str256Printf(Str256 dst, const char *format, ...) {
  if (!dst || !format) return;
  va_list args;
  va_start(args, format);
  vsnprintf(dst, STR256_BYTES, format, args);
  va_end(args);
}

void TimeNormalize(struct timeval *t) {
  // Division instead of one step per second: a wild microsecond count must not spin.
  int64_t s = (int64_t)t->tv_sec, us = (int64_t)t->tv_usec;
  if (us >= 1000000) {
    s += us / 1000000;
    us %= 1000000;
  } else if (us < 0) {
    int64_t borrow = (-us + 999999) / 1000000;
    s -= borrow;
    us += borrow * 1000000;
  }
  if (s < 0) s = us = 0;
  t->tv_sec = (time_t)s;
  t->tv_usec = (suseconds_t)us;
}

void TimeSet(struct timeval *t, int64_t s, int64_t us) {
  t->tv_sec = (time_t)s;
  t->tv_usec = (suseconds_t)us;
  TimeNormalize(t);
}

void TimeAdd(struct timeval *t, const struct timeval *a, const struct timeval *b) {
  TimeSet(t, (int64_t)a->tv_sec + b->tv_sec, (int64_t)a->tv_usec + b->tv_usec);
}

void TimeSub(struct timeval *t, const struct timeval *a, const struct timeval *b) {
  TimeSet(t, (int64_t)a->tv_sec - b->tv_sec, (int64_t)a->tv_usec - b->tv_usec);
}

void TimeAddTo(struct timeval *t, int64_t s, int64_t us) {
  TimeSet(t, (int64_t)t->tv_sec + s, (int64_t)t->tv_usec + us);
}

void TimeSubFrom(struct timeval *t, int64_t s, int64_t us) {
  TimeSet(t, (int64_t)t->tv_sec - s, (int64_t)t->tv_usec - us);
}

void TimeGetOfDay(struct timeval *t) { gettimeofday(t, nullptr); }
