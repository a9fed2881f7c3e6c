// Heap wrappers, scratch buffers and pooled strings (stand-in declarations until
// the module lands: only what callers so far need).
#pragma once

#include "core/common.h"

// A temporary buffer of at least size bytes.
void *ScratchAlloc(i32 size);
// Gives a buffer back; size must be the one passed to ScratchAlloc.
void ScratchFree(void *buffer, i32 size);
