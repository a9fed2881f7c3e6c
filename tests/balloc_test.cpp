/*
 * Exercises the BAlloc pool, which cuts large blocks into elements of one size and hands them out
 * one at a time. Free elements wait in freeIndex; live ones are also listed in dataIndex unless
 * BALLOC_FLAG_NODATAINDEX is given. Allocation takes an element off the free list and release puts
 * it back, with liveCount following both. Each test sets up its own pool on the stack and ends
 * with BAllocFree.
 */
#include "core/balloc.h"

#include <string>
#include <vector>

#include "core/mem.h"
#include "core_fixture.h"

namespace {

struct Named {
  int key;
  char text[20];
};

// Writes the key alone, so text holds whatever the element's memory held before.
void SetKey(void *element, const void *key) { ((Named *)element)->key = *(const int *)key; }
// Compares instead of subtracting, since ka - kb could overflow for keys far apart.
int CompareNamed(const void *a, const void *b) {
  int ka = ((const Named *)a)->key, kb = ((const Named *)b)->key;
  return ka < kb ? -1 : ka > kb;
}
// The lookup form: the first argument is a bare int, not a Named, so the two comparers can't be
// swapped.
int CompareKey(const void *key, const void *element) {
  int ka = *(const int *)key, kb = ((const Named *)element)->key;
  return ka < kb ? -1 : ka > kb;
}

class BAllocTest : public TempDirTest {};

TEST_F(BAllocTest, BlockSizeRule) {
  // The block is the smallest power of two that holds eight elements: 12 * 8 = 96 gives 128, and
  // 24 * 8 = 192 gives 256.
  struct Case {
    i32 elementSize, maxBlockBytes, blockBytes;
  } cases[] = {
      {256, 8192, 2048}, {12, 4096, 128}, {131072, 131072, 262144}, {24, 4096, 256}, {1, 8192, 8},
      {1000, 1024, 2048},  // the maximum stops the doubling one step past it
  };
  for (const Case &c : cases) {
    BAlloc b;
    BAllocInit(&b, "sizes", c.elementSize, c.maxBlockBytes, BALLOC_FLAG_NODATAINDEX, nullptr, nullptr,
               nullptr);
    EXPECT_EQ(b.blockBytes, c.blockBytes) << c.elementSize << " " << c.maxBlockBytes;
    BAllocFree(&b);
  }
}

TEST_F(BAllocTest, BlocksAreCutAndHandedOutFirstLastSecondToLast) {
  BAlloc b;
  BAllocInit(&b, "strings", 256, 8192, BALLOC_FLAG_NODATAINDEX, nullptr, nullptr, nullptr);
  EXPECT_STREQ(b.blockIndex.name, "strings.BlockIndex");
  EXPECT_STREQ(b.freeIndex.name, "strings.FreeIndex");
  std::vector<char *> got;
  for (int i = 0; i < 7; i++) got.push_back((char *)BAllocAlloc(&b, nullptr));
  EXPECT_EQ(b.blockIndex.count, 1);
  // Eight elements of 256 bytes fit in 2048, but a block yields seven; the eighth's room counts as
  // wasted.
  EXPECT_EQ(b.wastedBytes, 256);
  char *block = (char *)b.blockIndex.data[0];
  EXPECT_EQ(got[0], block);
  EXPECT_EQ(got[1], block + 6 * 256);
  EXPECT_EQ(got[2], block + 5 * 256);
  EXPECT_EQ(got[6], block + 1 * 256);
  for (int i = 0; i < 256; i++) ASSERT_EQ((unsigned char)got[3][i], 0xDF);
  // The eighth allocation finds the first block used up, so a second is cut and another 256 bytes
  // are wasted.
  BAllocAlloc(&b, nullptr);
  EXPECT_EQ(b.blockIndex.count, 2);
  EXPECT_EQ(b.wastedBytes, 512);
  EXPECT_EQ(b.liveCount, 8);
  // A released element joins the end of the free list, moves to its front at
  // the next allocation and comes back at the one after, contents kept.
  strcpy(got[4], "kept");
  BAllocRelease(&b, got[4], -1);
  EXPECT_EQ(b.liveCount, 7);
  EXPECT_NE(BAllocAlloc(&b, nullptr), got[4]);
  char *again = (char *)BAllocAlloc(&b, nullptr);
  EXPECT_EQ(again, got[4]);
  EXPECT_STREQ(again, "kept");
  i32 start = memAllocatedBytes;
  BAllocFree(&b);
  // Two blocks, plus the block and free indexes' arrays of 256 pointers each; this pool keeps no
  // data index.
  EXPECT_EQ(start - memAllocatedBytes, (i32)(2 * 2048 + 2 * 256 * sizeof(void *)));
}

TEST_F(BAllocTest, ElementsThatFillABlockAreNeverCut) {
  BAlloc b;
  BAllocInit(&b, "huge", 4096, 2048, BALLOC_FLAG_NODATAINDEX, nullptr, nullptr, nullptr);
  ASSERT_EQ(b.blockBytes, 4096);
  // One element fills the block, and the one lost per block leaves none to hand out, so the result
  // is null.
  EXPECT_EQ(BAllocAlloc(&b, nullptr), nullptr);
  EXPECT_EQ(b.wastedBytes, 4096);
  BAllocFree(&b);
}

TEST_F(BAllocTest, KeyedPoolReturnsExistingAndFindsByKey) {
  BAlloc b;
  BAllocInit(&b, "keyed", sizeof(Named), 4096, INDEX_FLAG_RETURNEXISTING, SetKey, CompareNamed, CompareKey);
  EXPECT_STREQ(b.dataIndex.name, "keyed.DataIndex");
  int keys[] = {30, 10, 20};
  Named *made[3];
  for (int i = 0; i < 3; i++) made[i] = (Named *)BAllocAlloc(&b, &keys[i]);
  i32 freeBefore = b.freeIndex.count;
  Named *same = (Named *)BAllocAlloc(&b, &keys[1]);
  EXPECT_EQ(same, made[1]);
  EXPECT_EQ(b.liveCount, 3);
  EXPECT_EQ(b.freeIndex.count, freeBefore);  // the spare element went back
  i32 pos = -5;
  EXPECT_EQ(BAllocDataFind(&b, &keys[2], &pos), made[2]);
  // The data index is sorted by key (10, 20, 30), so 20 sits at position 1 and 30, released below,
  // at position 2.
  EXPECT_EQ(pos, 1);
  int missing = 15;
  EXPECT_EQ(BAllocDataFind(&b, &missing, &pos), nullptr);
  EXPECT_EQ(pos, -1);
  BAllocRelease(&b, made[0], 2);
  EXPECT_EQ(BAllocDataFind(&b, &keys[0], nullptr), nullptr);
  BAllocReleaseAll(&b);
  EXPECT_EQ(b.liveCount, 0);
  EXPECT_EQ(b.dataIndex.count, 0);
  BAllocFree(&b);
  EXPECT_EQ(b.blockBytes, 0);
}

TEST_F(BAllocTest, RefusedDuplicateStillHandsOutAnElement) {
  BAlloc b;
  BAllocInit(&b, "strict", sizeof(Named), 4096, 0, SetKey, CompareNamed, CompareKey);
  int key = 4;
  Named *first = (Named *)BAllocAlloc(&b, &key);
  // Without INDEX_FLAG_RETURNEXISTING the index refuses the second key 4 and logs it, yet the
  // caller gets a new element that dataIndex doesn't list.
  Named *second = (Named *)BAllocAlloc(&b, &key);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(b.dataIndex.count, 1);
  EXPECT_NE(ReadFile("error.log").find("err: Duplicate index on IndexInsert: strict.DataIndex\n"),
            std::string::npos);
  BAllocFree(&b);
}

TEST_F(BAllocTest, ReleaseByIdentityWithoutCompare) {
  BAlloc b;
  BAllocInit(&b, "plain", 64, 1024, 0, nullptr, nullptr, nullptr);
  void *x = BAllocAlloc(&b, nullptr), *y = BAllocAlloc(&b, nullptr), *z = BAllocAlloc(&b, nullptr);
  EXPECT_EQ(b.liveCount, 3);
  // With no compare function elements are matched by address, so y is found and removed although
  // its position is given as -1.
  BAllocRelease(&b, y, -1);
  EXPECT_EQ(b.liveCount, 2);
  EXPECT_EQ(IndexFind(&b.dataIndex, y, nullptr, nullptr), nullptr);
  EXPECT_EQ(IndexFind(&b.dataIndex, x, nullptr, nullptr), x);
  EXPECT_EQ(IndexFind(&b.dataIndex, z, nullptr, nullptr), z);
  EXPECT_EQ(ReadFile("error.log"), "");
  BAllocFree(&b);
}

}  // namespace
