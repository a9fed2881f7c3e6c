/*
 * Exercises a sorted array of pointers, the Index, and a growable array of fixed-size elements,
 * the DArray. The Index tests insert, find, delete and sort small keyed items, passing either a
 * comparison function, which orders or searches by key, or null, which appends or matches by
 * address. Expected failures are checked through error.log, which some tests delete between steps
 * so that exact text can be compared. Fatal stops run in a child process, so the structures in the
 * test itself stay usable.
 */
#include "core/index.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core_fixture.h"

namespace {

// The index holds pointers to these, not copies, so the items must outlive it and must not move.
// Two items with equal keys still differ by address.
struct Item {
  int key;
};

// Counts comparisons so that a test can tell a search from a plain append; it is set to zero
// before each measured step.
int compareCalls = 0;

// Gives -1, 0 or 1. Comparing instead of subtracting avoids overflow for keys far apart.
int CompareItems(const void *a, const void *b) {
  compareCalls++;
  int ka = ((const Item *)a)->key, kb = ((const Item *)b)->key;
  return ka < kb ? -1 : ka > kb;
}

class IndexTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    IndexInit(&index, 1024, "items", 0);
  }
  // Lists the keys in slot order, so the result shows the arrangement and not just the contents.
  std::vector<int> Keys() const {
    std::vector<int> keys;
    for (i32 i = 0; i < index.count; i++) keys.push_back(((Item *)index.data[i])->key);
    return keys;
  }
  Index index;
};

// The new element is first compared with the last one, so input that arrives in order costs one
// comparison per insert, however long the index is.
TEST_F(IndexTest, InsertKeepsOrderAndAppendsWithoutSearch) {
  Item items[] = {{5}, {1}, {9}, {3}, {7}, {10}};
  compareCalls = 0;
  IndexInsert(&index, &items[0], CompareItems);
  EXPECT_EQ(compareCalls, 0);  // an empty index never compares
  for (int i = 1; i < 5; i++) EXPECT_EQ(IndexInsert(&index, &items[i], CompareItems), &items[i]);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 3, 5, 7, 9}));
  compareCalls = 0;
  IndexInsert(&index, &items[5], CompareItems);
  EXPECT_EQ(compareCalls, 1);  // above the last: appended after one compare
  EXPECT_EQ(Keys().back(), 10);
}

// The fourth item has the key of the second. Without flags it is refused with null and a message;
// RETURNEXISTING hands back the present item silently and wins over DUPLICATES when both are set.
TEST_F(IndexTest, EqualKeysFollowTheFlags) {
  struct Case {
    u32 flags;
    int wantCount;
    int wantExisting;  // the present element comes back
    int wantMessage;
  } cases[] = {
      {0, 3, 0, 1},
      {INDEX_FLAG_RETURNEXISTING, 3, 1, 0},
      {INDEX_FLAG_DUPLICATES, 4, 0, 0},
      {INDEX_FLAG_DUPLICATES | INDEX_FLAG_RETURNEXISTING, 3, 1, 0},
  };
  for (const Case &c : cases) {
    // The log is compared as a whole below, so what an earlier case wrote has to go.
    unlink("error.log");
    Index idx;
    IndexInit(&idx, 1024, "dups", c.flags);
    Item items[] = {{1}, {2}, {3}, {2}};
    for (int i = 0; i < 3; i++) IndexInsert(&idx, &items[i], CompareItems);
    void *r = IndexInsert(&idx, &items[3], CompareItems);
    EXPECT_EQ(idx.count, c.wantCount) << c.flags;
    if (c.wantExisting) EXPECT_EQ(r, &items[1]) << c.flags;
    else if (c.wantMessage) EXPECT_EQ(r, nullptr) << c.flags;
    else {
      EXPECT_EQ(r, &items[3]);
      EXPECT_EQ(idx.data[1], &items[3]);  // in front of the equal element found
    }
    EXPECT_EQ(ReadFile("error.log"), c.wantMessage ? "err: Duplicate index on IndexInsert: dups\n" : "")
        << c.flags;
    IndexFree(&idx);
  }
}

// With a null comparison the items are appended as they come. capacityBytes counts 4 bytes per
// slot whatever the size of a pointer, so 1024 stands for 256 slots.
TEST_F(IndexTest, GrowsByDoubling) {
  std::vector<Item> items(600);
  // Taken after IndexInit, yet the whole block shows up in the difference below: memory is first
  // allocated by an insert.
  i32 start = memAllocatedBytes;
  for (int i = 0; i < 255; i++) IndexInsert(&index, &items[i], nullptr);
  EXPECT_EQ(index.capacityBytes, 1024);
  EXPECT_EQ(memAllocatedBytes - start, (i32)(256 * sizeof(void *)));
  // The 256th element would fill the last slot, and the index doubles at that point rather than
  // one insert later.
  IndexInsert(&index, &items[255], nullptr);
  EXPECT_EQ(index.capacityBytes, 2048);
  for (int i = 256; i < 600; i++) IndexInsert(&index, &items[i], nullptr);
  EXPECT_EQ(index.capacityBytes, 4096);
  for (int i = 0; i < 600; i++) EXPECT_EQ(index.data[i], &items[i]);
  IndexFree(&index);
  EXPECT_EQ(memAllocatedBytes, start);
  Index r;
  IndexInit(&r, 1024, "reserve", 0);
  IndexReserve(&r, 300);
  // Room for 300 elements needs 512 slots, the next doubling after 256, and the count is left
  // alone.
  EXPECT_EQ(r.capacityBytes, 2048);
  EXPECT_EQ(r.count, 0);
  IndexFree(&r);
}

// By default a delete moves the last element into the gap, which is quick but breaks the order.
// INDEX_FLAG_KEEPORDER closes the gap by shifting, so the items 2, 3, 4 stay in sequence.
TEST_F(IndexTest, DeleteByOrderPolicy) {
  Item items[] = {{1}, {2}, {3}, {4}, {5}};
  for (Item &it : items) IndexInsert(&index, &it, nullptr);
  IndexDelete(&index, &items[0], nullptr);
  EXPECT_EQ(Keys(), (std::vector<int>{5, 2, 3, 4}));  // the last moved into the hole
  Index kept;
  IndexInit(&kept, 1024, "kept", INDEX_FLAG_KEEPORDER);
  for (Item &it : items) IndexInsert(&kept, &it, nullptr);
  IndexDelete(&kept, &items[0], nullptr);
  IndexDeleteElement(&kept, 3, nullptr);  // the last slot
  ASSERT_EQ(kept.count, 3);
  EXPECT_EQ(kept.data[0], &items[1]);
  EXPECT_EQ(kept.data[2], &items[3]);
  IndexFree(&kept);
}

// The comparison can lead to any of the three equal items, so the delete must then look among its
// neighbours for the exact address. Each of the slots 1 to 3 is the target once.
TEST_F(IndexTest, DeleteFindsEqualKeysByIdentityInEverySlot) {
  for (int victim = 0; victim < 3; victim++) {
    Index idx;
    IndexInit(&idx, 1024, "eq", INDEX_FLAG_DUPLICATES);
    Item items[] = {{0}, {4}, {4}, {4}, {9}};
    for (Item &it : items) IndexInsert(&idx, &it, CompareItems);
    void *target = idx.data[1 + victim];
    IndexDelete(&idx, target, CompareItems);
    EXPECT_EQ(idx.count, 4);
    for (i32 i = 0; i < idx.count; i++) EXPECT_NE(idx.data[i], target);
    IndexFree(&idx);
  }
  // Equal keys at slot 0 as well.
  Index idx;
  // Here the run of equal keys begins at slot 0 and reaches the last slot, so a search for
  // neighbours meets both ends of the array.
  IndexInit(&idx, 1024, "eq0", INDEX_FLAG_DUPLICATES);
  Item same[] = {{4}, {4}, {4}};
  for (Item &it : same) IndexInsert(&idx, &it, CompareItems);
  for (int k = 0; k < 3; k++) {
    void *target = idx.data[0];
    IndexDelete(&idx, target, CompareItems);
    EXPECT_EQ(idx.count, 2 - k);
  }
  IndexFree(&idx);
}

TEST_F(IndexTest, MissingElementsAreReportedAndChangeNothing) {
  // The stranger shares its key with the second item but has its own address, so deleting it must
  // not remove that item.
  Item items[] = {{1}, {2}}, stranger = {2};
  IndexDelete(&index, &items[0], CompareItems);  // empty: silent
  EXPECT_EQ(ReadFile("error.log"), "");
  for (Item &it : items) IndexInsert(&index, &it, CompareItems);
  IndexDelete(&index, &stranger, CompareItems);
  IndexDelete(&index, &stranger, nullptr);
  // With two elements the valid slots are 0 and 1, so 2 is just past the end.
  IndexDeleteElement(&index, 2, CompareItems);
  IndexDeleteElement(&index, -1, CompareItems);
  EXPECT_EQ(index.count, 2);
  EXPECT_EQ(ReadFile("error.log"),
            "err: IndexDelete (items): element not found\n"
            "err: IndexDelete (items): element not found\n"
            "err: IndexDeleteElement (items): element not found\n"
            "err: IndexDeleteElement (items): element not found\n");
}

TEST_F(IndexTest, FindByKeyAndByIdentity) {
  std::vector<Item> items(100);
  for (int i = 0; i < 100; i++) {
    items[i].key = i * 2;
    IndexInsert(&index, &items[i], CompareItems);
  }
  i32 pos = 99;
  // A null index is allowed and behaves like an empty one: null comes back and the position is set
  // to -1.
  EXPECT_EQ(IndexFind(nullptr, &items[0], CompareItems, &pos), nullptr);
  EXPECT_EQ(pos, -1);
  // The stored keys are the even numbers 0 to 198, so the loop also asks for gaps, for -1 below
  // the first and for 200 above the last.
  for (int k = -1; k <= 200; k++) {
    Item key = {k};
    pos = 99;
    void *r = IndexFind(&index, &key, CompareItems, &pos);
    if (k >= 0 && k < 200 && k % 2 == 0) {
      EXPECT_EQ(r, &items[k / 2]);
      EXPECT_EQ(pos, k / 2);
    } else {
      EXPECT_EQ(r, nullptr) << k;
      EXPECT_EQ(pos, -1) << k;
    }
  }
  EXPECT_EQ(IndexFind(&index, &items[42], nullptr, &pos), &items[42]);
  EXPECT_EQ(pos, 42);
  // Key 4 is in the index, but without a comparison function the address decides, and this one is
  // not stored.
  Item stranger = {4};
  EXPECT_EQ(IndexFind(&index, &stranger, nullptr, &pos), nullptr);
  IndexClear(&index);
  EXPECT_EQ(IndexFind(&index, &items[0], CompareItems, &pos), nullptr);
  // Among equal keys any one may come back, with its own slot.
  Index dups;
  IndexInit(&dups, 1024, "dups", INDEX_FLAG_DUPLICATES);
  std::vector<Item> same(7);
  for (int i = 0; i < 7; i++) {
    // The keys become 1, 1, 5, 5, 5, 5, 9: equal runs at the start and in the middle, and a single
    // key at the end.
    same[i].key = i < 2 ? 1 : i < 6 ? 5 : 9;
    IndexInsert(&dups, &same[i], CompareItems);
  }
  for (int k : {1, 5, 9}) {
    Item key = {k};
    void *r = IndexFind(&dups, &key, CompareItems, &pos);
    ASSERT_NE(r, nullptr) << k;
    EXPECT_EQ(((Item *)r)->key, k);
    EXPECT_EQ(dups.data[pos], r);
  }
  IndexFree(&dups);
}

// The first free succeeds although nothing was inserted. A second free and a free of zeroed memory
// end with different messages, so the index keeps the two states apart.
TEST_F(IndexTest, FreeTwiceOrUninitialisedIsFatal) {
  IndexFree(&index);
  EXPECT_EXIT(IndexFree(&index), ExitedWith(314), "");
  EXPECT_NE(ReadFile("error.log").find("err: IndexFree: Freeing an index that has already been freed\n"),
            std::string::npos);
  unlink("error.log");
  Index never;
  memset(&never, 0, sizeof never);
  EXPECT_EXIT(IndexFree(&never), ExitedWith(314), "");
  EXPECT_NE(ReadFile("error.log").find("err: IndexFree: Freeing an index that has never been allocated\n"),
            std::string::npos);
}

TEST_F(IndexTest, SortHandlesEveryShapeOfInput) {
  const int n = 100000;
  std::vector<Item> items(n);
  // The fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Shape {
    const char *name;
    // The shapes include those that are hard on a simple quicksort: sorted and reversed input,
    // very many equal keys, and a rise to the middle followed by a fall.
    int (*key)(int i, std::mt19937 &rng);
  } shapes[] = {
      {"sorted", [](int i, std::mt19937 &) { return i; }},
      {"reversed", [](int i, std::mt19937 &) { return -i; }},
      {"random", [](int, std::mt19937 &r) { return (int)(r() % 1000000); }},
      {"few keys", [](int, std::mt19937 &r) { return (int)(r() % 3); }},
      {"organ pipe", [](int i, std::mt19937 &) { return i < n / 2 ? i : n - i; }},
  };
  for (const Shape &s : shapes) {
    Index idx;
    IndexInit(&idx, 1024, "sort", INDEX_FLAG_DUPLICATES);
    for (int i = 0; i < n; i++) {
      items[i].key = s.key(i, rng);
      IndexInsert(&idx, &items[i], nullptr);
    }
    IndexSort(&idx, CompareItems);
    ASSERT_EQ(idx.count, n);
    for (int i = 1; i < n; i++)
      ASSERT_LE(((Item *)idx.data[i - 1])->key, ((Item *)idx.data[i])->key) << s.name << " at " << i;
    // Ordered keys alone would not reveal a pointer stored twice in place of another. Sorting the
    // addresses and looking for repeats does, as the count is already known to be right.
    std::vector<void *> seen(idx.data, idx.data + n);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << s.name;
    IndexFree(&idx);
  }
  // Small ranges take the exchange sort.
  Item small[] = {{3}, {1}, {2}};
  for (Item &it : small) IndexInsert(&index, &it, nullptr);
  IndexSort(&index, CompareItems);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3}));
}

// The starting capacity is room for 8 elements rounded up to a power of two: 8 * 12 = 96 becomes
// 128. No block exists until the first element is added.
TEST_F(IndexTest, DArrayGrowsByDoubling) {
  DArray d;
  DArrayInit(&d, 12, "twelve");
  EXPECT_EQ(d.capacityBytes, 128);
  EXPECT_EQ(d.data, nullptr);
  for (int i = 0; i < 9; i++) {
    i32 n = DArrayAdd(&d);
    EXPECT_EQ(n, i);
    memset(DArrayAt(&d, n), i, 12);
  }
  EXPECT_EQ(d.capacityBytes, 128);
  // Ten elements take 120 of the 128 bytes, yet the capacity doubles: growth comes before the
  // block is completely full.
  DArrayAdd(&d);
  EXPECT_EQ(d.capacityBytes, 256);
  EXPECT_EQ(((unsigned char *)DArrayAt(&d, 8))[11], 8);  // contents survive growth
  // The argument is a count to reach, not an amount to add, so asking for 5 when there are 10
  // changes nothing.
  DArrayGrow(&d, 5);
  EXPECT_EQ(d.count, 10);
  DArrayShrink(&d, 10);
  EXPECT_EQ(d.count, 10);
  DArrayShrink(&d, 4);
  EXPECT_EQ(d.count, 4);
  DArrayClear(&d);
  EXPECT_EQ(d.count, 0);
  DArrayFree(&d);
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(d.capacityBytes, 0);
  // An element size of 9 needs 72 bytes and gets 128, while 8 needs exactly 64 and keeps it. Zero
  // and negative sizes end up with a capacity of 1.
  struct Case {
    i32 elementSize, capacity;
  } sizes[] = {{1, 8}, {4, 32}, {8, 64}, {9, 128}, {0, 1}, {-3, 1}, {256, 2048}};
  for (const Case &c : sizes) {
    DArrayInit(&d, c.elementSize, "sizes");
    EXPECT_EQ(d.capacityBytes, c.capacity) << c.elementSize;
  }
}

// The new count may lie between 0 and the present count, both included. With 3 elements, -1 and 4
// are the nearest values outside that range, and each has its own message.
TEST_F(IndexTest, DArrayShrinkOutOfRangeIsFatal) {
  DArray d;
  DArrayInit(&d, 4, "nums");
  DArrayGrow(&d, 3);
  EXPECT_EXIT(DArrayShrink(&d, -1), ExitedWith(314), "");
  EXPECT_NE(ReadFile("error.log").find("err: DArrayShrink: cant shrink nums smaller than zero!\n"),
            std::string::npos);
  unlink("error.log");
  EXPECT_EXIT(DArrayShrink(&d, 4), ExitedWith(314), "");
  EXPECT_NE(ReadFile("error.log").find("err: DArrayShrink: cant shrink nums so that it's bigger than 3!\n"),
            std::string::npos);
  DArrayFree(&d);
}

}  // namespace
