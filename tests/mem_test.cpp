/*
 * Exercises the memory helpers and the timeval arithmetic. Heap use is kept in one global byte
 * total, which relies on callers handing the size back on realloc and free. Scratch buffers and
 * Str256 texts come from pools that a test opens with the Init call and closes with UnInit, whose
 * log lines are then checked. Failed allocations end the process, so they run as death tests.
 */
#include "core/mem.h"

#include <cstdint>
#include <string>

#include "core_fixture.h"

namespace {

class Mem : public TempDirTest {};

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. That query has
// its own nested #if because a preprocessor without __has_feature could not parse it.
#define BRUME_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUME_ASAN 1
#endif
#endif

TEST_F(Mem, CounterFollowsAllocReallocAndFree) {
  // Only differences from this value are checked, since other allocations may already be counted.
  i32 start = memAllocatedBytes;
  void *p = MemAlloc(100);
  EXPECT_EQ(memAllocatedBytes - start, 100);
  // The new size comes before the old one; the counter moves by their difference, here 200.
  p = MemRealloc(p, 300, 100);
  EXPECT_EQ(memAllocatedBytes - start, 300);
  // A negative size is subtracted as its absolute value.
  MemFree(p, -300);
  EXPECT_EQ(memAllocatedBytes, start);
  void *q = MemRealloc(nullptr, 16, 0);
  MemFree(q, 16);
  EXPECT_EQ(memAllocatedBytes, start);
}

TEST_F(Mem, MemMoveHandlesOverlap) {
  char s[] = "abcdefgh";
  // The regions overlap with the target above the source, so a plain forward copy would reread its
  // own output and give "abababah". The second move overlaps the other way round, where a backward
  // copy would fail.
  MemMove(s + 2, s, 5);
  EXPECT_STREQ(s, "ababcdeh");
  MemMove(s, s + 2, 5);
  EXPECT_STREQ(s, "abcdedeh");
}

TEST_F(Mem, FailedAllocationsAreFatalWithTheirCodes) {
#ifdef BRUME_ASAN
  GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes instead of returning NULL";
#else
  // The call dies in a child process, so its message is read back from the log file. POSIX passes
  // on only the low 8 bits of an exit status: 666 arrives as 154 and 314 as 58.
  EXPECT_EXIT(MemAlloc(SIZE_MAX / 2), ExitedWith(666), "");
  EXPECT_NE(ReadFile("error.log").find("err: malloc failure: dying a horrible death...\n"),
            std::string::npos);
  EXPECT_EXIT(MemRealloc(nullptr, SIZE_MAX / 2, 0), ExitedWith(314), "");
  EXPECT_NE(ReadFile("error.log").find("err: realloc double failure: dying a horrible death...\n"),
            std::string::npos);
#endif
}

TEST_F(Mem, ScratchPoolServesUpTo128KiBAndCountsDepth) {
  ScratchInit();
  char *a = (char *)ScratchAlloc(131072);
  EXPECT_EQ(a[0], 0);
  a[131071] = 1;  // the whole size is usable
  EXPECT_EQ(scratchHits, 1);
  // One byte above the 131072 limit counts as a miss, yet it still adds to the depth.
  char *b = (char *)ScratchAlloc(131073);
  EXPECT_EQ(scratchMisses, 1);
  EXPECT_EQ(scratchWorstDepth, 2);
  ScratchFree(b, 131073);
  ScratchFree(a, 131072);
  // Back to depth 1, and the released pool buffer is reused.
  char *c = (char *)ScratchAlloc(10);
  EXPECT_EQ(c, a);
  EXPECT_EQ(c[0], 0);
  char *d = (char *)ScratchAlloc(10);
  EXPECT_NE(d, c);
  ScratchFree(d, 10);
  ScratchFree(c, 10);
  EXPECT_EQ(scratchCount, 4);
  // The depths right after allocating a, b, c and d. They sum to 6 over 4 allocations, the
  // 1.500000 logged below.
  EXPECT_EQ(scratchDepthSum, 1 + 2 + 1 + 2);
  ScratchUnInit();
  EXPECT_NE(ReadFile("boot.log").find("bt!: ScratchUnInit: UnInitializing Scratch Buffer\n"
                                      "bt!: ScratchUnInit: 1 misses, 3 hits, 4 num, 1.500000 depth, "
                                      "2 worst depth\n"),
            std::string::npos);
}

TEST_F(Mem, ScratchStatisticsOfAnUnusedPoolShowNoDepth) {
  ScratchInit();
  ScratchUnInit();
  // With no allocations the average would be 0 / 0, so the depth has to be printed as zero and not
  // as NaN.
  EXPECT_NE(ReadFile("boot.log").find("bt!: ScratchUnInit: 0 misses, 0 hits, 0 num, 0.000000 depth, "),
            std::string::npos)
      << ReadFile("boot.log");
}

TEST_F(Mem, ScratchFreeRefusesABufferThePoolNeverGave) {
  ScratchInit();
  char *heap = (char *)MemAlloc(64);
  // The refused buffer stays with the caller, which is why MemFree releases it further down.
  ScratchFree(heap, 64);
  EXPECT_NE(ReadFile("error.log").find("err: IndexDelete (scratchBAlloc.DataIndex): element not found\n"),
            std::string::npos);
  // The pool still hands out only its own buffers.
  char *a = (char *)ScratchAlloc(100);
  EXPECT_NE(a, heap);
  ScratchFree(a, 100);
  MemFree(heap, 64);
  ScratchUnInit();
}

TEST_F(Mem, Str256KeepsAtMost255Characters) {
  Str256Init();
  std::string longText(300, 'x');
  Str256 s = Str256Alloc();
  EXPECT_STREQ(s, "");
  Str256Copy(s, longText.c_str());
  EXPECT_EQ(std::string(s), longText.substr(0, 255));
  Str256Printf(s, "%s%d", longText.c_str(), 7);
  EXPECT_EQ(std::string(s), longText.substr(0, 255));
  // A null on either side leaves the text as it was, still 255 characters long.
  Str256Copy(nullptr, "a");
  Str256Copy(s, nullptr);
  EXPECT_EQ(strlen(s), 255u);
  Str256Free(s);
  Str256 t = Str256Alloc(), u = Str256Alloc();
  // Two are taken because the test does not rely on the order in which the pool returns freed
  // texts.
  EXPECT_TRUE(t == s || u == s);  // reused, and set to the empty text again
  EXPECT_STREQ(s, "");
  Str256UnInit();
  EXPECT_NE(ReadFile("boot.log").find("bt!: Str256UnInit: UnInitializing\n"), std::string::npos);
}

TEST_F(Mem, TimeNormalize) {
  struct Case {
    long s, us, wantS, wantUs;
  } cases[] = {
      {2, 2500000, 4, 500000},
      {1, -1500000, 0, 0},  // -1 s + 500000 us is negative, so zero
      {0, 1000000, 1, 0},
      {3, 999999, 3, 999999},
      {5, -1, 4, 999999},
      {0, -2000000, 0, 0},
  };
  // Microseconds must end up in 0 to 999999 with the rest carried to or borrowed from the seconds:
  // 5 s and -1 us become 4 s and 999999 us. A negative total becomes zero.
  for (const Case &c : cases) {
    struct timeval t;
    t.tv_sec = c.s;
    t.tv_usec = c.us;
    TimeNormalize(&t);
    EXPECT_EQ(t.tv_sec, c.wantS) << c.s << " " << c.us;
    EXPECT_EQ(t.tv_usec, c.wantUs) << c.s << " " << c.us;
  }
  struct timeval a, b, t;
  TimeSet(&a, 1, 700000);
  TimeSet(&b, 0, 400000);
  TimeAdd(&t, &a, &b);
  EXPECT_EQ(t.tv_sec, 2);
  EXPECT_EQ(t.tv_usec, 100000);
  TimeSub(&t, &a, &b);
  EXPECT_EQ(t.tv_sec, 1);
  EXPECT_EQ(t.tv_usec, 300000);
  // t still holds 1.3 s, so taking 0.4 s has to borrow a second and leaves 0.9 s. Adding 1.1 s
  // then brings the microseconds to exactly 1000000, which must carry to give 2 s and 0 us.
  TimeSubFrom(&t, 0, 400000);
  EXPECT_EQ(t.tv_sec, 0);
  EXPECT_EQ(t.tv_usec, 900000);
  TimeAddTo(&t, 1, 100000);
  EXPECT_EQ(t.tv_sec, 2);
  EXPECT_EQ(t.tv_usec, 0);
}

}  // namespace
