// The shared basics: the checked size product and the assertion of invariants.
#include <gtest/gtest.h>

#include "core/common.h"

TEST(SizeProductTest, GivesTheProductOnlyWhereAPoolBlockHoldsIt) {
  const struct {
    int64_t count, size;
    i32 product;
  } cases[] = {
      {0, 4, 0},
      {7, 0, 0},
      {640, 480, 307200},
      {INT32_MAX, 1, INT32_MAX},
      {INT32_MAX / 4, 4, INT32_MAX / 4 * 4},
      {INT32_MAX / 4 + 1, 4, -1},     // past 32 bits by a little
      {65536, 65536, -1},             // exactly 2^32: wraps to 0 in 32 bits
      {INT64_MAX, INT64_MAX, -1},     // past 64 bits
      {-1, 4, -1},
      {4, -1, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SizeProduct(c.count, c.size), c.product) << c.count << " x " << c.size;
}

// Debug and sanitizer builds check; release builds do not even evaluate the condition.
TEST(AssertTest, StopsOnAFalseConditionOnlyWhereChecksAreOn) {
  int evaluated = 0;
  BRUME_ASSERT(++evaluated == 1);
#ifdef BRUME_ASSERTS
  EXPECT_EQ(evaluated, 1);
  EXPECT_DEATH(BRUME_ASSERT(evaluated == 2), "common_test.cpp:[0-9]+: assertion failed: evaluated == 2");
#else
  EXPECT_EQ(evaluated, 0);
  BRUME_ASSERT(evaluated == 2);
#endif
}
