// Shared basics of every module: fixed-width types, the engine's fixed limits,
// exit codes and the one bounded-copy helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef int32_t i32;
typedef uint32_t u32;
typedef int16_t i16;
typedef uint16_t u16;
typedef uint8_t u8;
typedef int64_t i64;

// A string-table id: (page << 16) + line in the current string table (core/strtable).
typedef i32 StrId;

// Limits that are part of the data model.
enum {
  NAME_MAX_LEN = 63,         // names in tables
  PATH_MAX_LEN = 127,        // paths
  FILENAME_COMPONENT_MAX = 31, // last component of a file name
  SCRIPT_TEXT_MAX = 8192,    // script text buffers
};

// Exit codes of the process.
enum {
  SYSEXIT_ABORT = 1,
  SYSEXIT_FATAL = 314,
  SYSEXIT_NOMEMORY = 666,
};

// Copies at most size - 1 bytes of src and always terminates dst (size > 0).
// Returns 1 when src fitted whole, 0 when it was cut.
inline int StrBoundedCopy(char *dst, const char *src, size_t size) {
  if (!dst || size == 0) return 0;
  if (!src) { dst[0] = 0; return 1; }
  size_t n = strlen(src);
  int whole = n < size;
  if (!whole) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
  return whole;
}

// Wrapping 32-bit arithmetic as on the original 32-bit machine.
inline i32 WrapAdd(i32 a, i32 b) { return (i32)((u32)a + (u32)b); }
inline i32 WrapSub(i32 a, i32 b) { return (i32)((u32)a - (u32)b); }
inline i32 WrapMul(i32 a, i32 b) { return (i32)((u32)a * (u32)b); }

#if defined(__GNUC__)
#define BRUME_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define BRUME_NORETURN __attribute__((noreturn))
#else
#define BRUME_PRINTF(f, a)
#define BRUME_NORETURN
#endif
