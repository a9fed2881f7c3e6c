// Shared basics of every module: fixed-width types, the engine's fixed limits,
// exit codes, the one bounded-copy helper, the checked size product and the
// assertion of invariants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// count * size, the byte count of a block sized from file data, when it is one that a
// pool block (a 32-bit count) can hold; -1 for a negative or larger product. Products of
// sizes that came from files are formed here, never in 32 bits.
inline i32 SizeProduct(int64_t count, int64_t size) {
  if (count < 0 || size < 0) return -1;
  if (size && count > INT32_MAX / size) return -1;
  return (i32)(count * size);
}

// What the code holds true by construction (a link it has just written, a depth it
// keeps), checked in the debug and sanitizer builds and compiled out of release ones.
// A failure names the condition and where it failed, and aborts: it is a fault of the
// engine, never of a game's data, which is refused with a message of its own.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define BRUME_ASSERTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUME_ASSERTS 1
#endif
#endif
#ifdef BRUME_ASSERTS
[[noreturn]] __attribute__((cold, noinline)) inline void BrumeAssertFailed(const char *condition,
                                                                          const char *file, int line) {
  fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  abort();
}
#define BRUME_ASSERT(condition) \
  ((condition) ? (void)0 : BrumeAssertFailed(#condition, __FILE__, __LINE__))
#else
#define BRUME_ASSERT(condition) ((void)0)
#endif
