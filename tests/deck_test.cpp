/*
 * Tests a doubly linked list whose nodes sit in an array and are reused through a free list. The
 * tests store longs through the pointers that append and prepend return, then walk the list both
 * ways, so a link broken in one direction shows up. DeckFree checks the guards and list ends and
 * reports damage to error.log, which is read back afterwards.
 */
#include "core/deck.h"

#include <string>
#include <vector>

#include "core_fixture.h"

namespace {

class DeckTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    DeckInit(&deck, "numbers", 8, 64);
  }
  std::vector<long> Forward() const {
    std::vector<long> v;
    for (void *e = DeckFirst(&deck); e; e = DeckNext(e)) v.push_back(*(long *)e);
    return v;
  }
  // Inserting at the front turns the walk from the tail into head-to-tail order, so the result
  // compares directly with Forward.
  std::vector<long> Backward() const {
    std::vector<long> v;
    for (void *e = DeckLast(&deck); e; e = DeckPrev(e)) v.insert(v.begin(), *(long *)e);
    return v;
  }
  Deck deck;
};

TEST_F(DeckTest, AppendingThroughManyGrowthsKeepsTheList) {
  std::vector<long> want;
  for (long i = 0; i < 1000; i++) {
    *(long *)DeckAppend(&deck) = i;
    want.push_back(i);
  }
  EXPECT_EQ(deck.count, 1000);
  EXPECT_EQ(Forward(), want);
  EXPECT_EQ(Backward(), want);
  *(long *)DeckPrepend(&deck) = -1;
  EXPECT_EQ(Forward().front(), -1);
  DeckFree(&deck);
  // An empty log means that DeckFree found guards and ends intact; afterwards the guards are
  // marked dead and the deck reads as empty.
  EXPECT_EQ(ReadFile("error.log"), "");
  EXPECT_EQ(deck.beginGuard, DECK_GUARD_DEAD);
  EXPECT_EQ(deck.endGuard, DECK_GUARD_DEAD);
  EXPECT_EQ(DeckFirst(&deck), nullptr);
}

TEST_F(DeckTest, RemoveRelinksAndReusesNodes) {
  EXPECT_EQ(DeckFirst(&deck), nullptr);
  EXPECT_EQ(DeckRemove(&deck, nullptr), nullptr);
  void *only = DeckAppend(&deck);
  // DeckRemove returns the following element, and there is none here.
  EXPECT_EQ(DeckRemove(&deck, only), nullptr);
  EXPECT_EQ(deck.head, DECK_NONE);
  EXPECT_EQ(deck.tail, DECK_NONE);
  EXPECT_EQ(deck.freeCount, 1);
  for (long i = 1; i <= 5; i++) *(long *)DeckAppend(&deck) = i;
  EXPECT_EQ(deck.freeCount, 0);  // the free node was taken first
  void *e = DeckFirst(&deck);
  e = DeckNext(e);                       // 2
  void *after = DeckRemove(&deck, e);    // middle
  EXPECT_EQ(*(long *)after, 3);
  // Of 1 to 5 the 2 is gone already; dropping 1 and 5 leaves 3 and 4, with three nodes free.
  DeckRemove(&deck, DeckFirst(&deck));   // head
  DeckRemove(&deck, DeckLast(&deck));    // tail
  EXPECT_EQ(Forward(), (std::vector<long>{3, 4}));
  EXPECT_EQ(Backward(), (std::vector<long>{3, 4}));
  EXPECT_EQ(deck.count, 2);
  EXPECT_EQ(deck.freeCount, 3);
  *(long *)DeckPrepend(&deck) = 0;
  *(long *)DeckAppend(&deck) = 9;
  EXPECT_EQ(Forward(), (std::vector<long>{0, 3, 4, 9}));
  EXPECT_EQ(deck.freeCount, 1);
}

// Slots are the nodes handed out, in array order; the free ones are marked
// whatever order they were freed in, including past the first 64.
TEST_F(DeckTest, SlotsHoldEveryNodeHandedOutAndTheFreeOnesAreMarked) {
  std::vector<void *> elements;
  for (long i = 0; i < 70; i++) {
    elements.push_back(DeckPrepend(&deck));
    *(long *)elements.back() = i;
  }
  // The elements are fetched again by slot, so nothing depends on their addresses while the deck
  // grows.
  elements.clear();
  for (i32 slot = 0; slot < DeckSlotCount(&deck); slot++) elements.push_back(DeckSlotElement(&deck, slot));
  for (i32 slot : {66, 3, 0, 64}) DeckRemove(&deck, elements[slot]);
  ASSERT_EQ(DeckSlotCount(&deck), 70);
  std::vector<uint64_t> marks(2, 0);
  DeckMarkFreeSlots(&deck, marks.data());
  // One bit per slot, 64 to a word: slots 0 and 3 give 0x9, slots 64 and 66 are bits 0 and 2 of
  // the second word, 0x5.
  EXPECT_EQ(marks, (std::vector<uint64_t>{0x9, 0x5}));
  // Freed slots are included: removal leaves the stored value in place.
  for (i32 slot = 0; slot < 70; slot++) EXPECT_EQ(*(long *)DeckSlotElement(&deck, slot), slot);
  DeckFree(&deck);
}

TEST_F(DeckTest, FreeReportsBrokenGuardsAndEnds) {
  DeckAppend(&deck);
  deck.beginGuard = 0;
  deck.endGuard = 1;
  // The head is still set, so the two ends disagree; freeHead below does the same to the free
  // list.
  deck.tail = DECK_NONE;
  deck.freeHead = 0;
  DeckFree(&deck);
  EXPECT_EQ(ReadFile("error.log"),
            "err: deck43: begin guard broken\n"
            "err: deck44: begin guard broken\n"
            "err: deck45: mismatched freehead & freetail\n"
            "err: deck46: mismatched freehead & freetail\n");
  DeckFree(&deck);  // a second free reports the dead guards and frees nothing
}

}  // namespace
