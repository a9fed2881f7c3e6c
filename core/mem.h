// Heap wrappers, scratch buffers and pooled strings (stand-in declarations until
// the module lands: only what callers so far need).
#pragma once

#include "core/common.h"

// Bytes handed out through the wrappers, wrapping as a 32-bit counter.
extern i32 memAllocatedBytes;

// malloc that counts size; a failure logs and ends the engine with 666.
void *MemAlloc(size_t size);
// realloc (NULL ptr allocates) that moves the counter from oldSize to newSize.
void *MemRealloc(void *ptr, size_t newSize, size_t oldSize);
// free that subtracts |size| from the counter.
void MemFree(void *ptr, int64_t size);

// A temporary buffer of at least size bytes.
void *ScratchAlloc(i32 size);
// Gives a buffer back; size must be the one passed to ScratchAlloc.
void ScratchFree(void *buffer, i32 size);
