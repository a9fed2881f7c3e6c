// The heap with a running byte count. Allocation never returns NULL: running
// out of memory is a fatal stop.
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
