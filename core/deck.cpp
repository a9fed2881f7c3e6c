#include "core/deck.h"

#include "core/log.h"
#include "core/mem.h"

namespace {

DeckNode *NodeAt(const Deck *deck, i32 number) {
  return (DeckNode *)(deck->nodes + (size_t)number * (size_t)deck->nodeSize);
}

// Node number of a node; byte distances between nodes are multiples of nodeSize.
i32 NumberOf(const Deck *deck, const DeckNode *node) {
  return (i32)(((const char *)node - deck->nodes) / deck->nodeSize);
}

DeckNode *NodeOf(const void *element) { return (DeckNode *)((char *)element - DECK_NODE_HEADER); }

// A link is the byte distance to the neighbour; 0 is no neighbour, since a
// node is never its own neighbour.
DeckNode *Follow(const DeckNode *node, i32 link) {
  return link ? (DeckNode *)((char *)node + link) : nullptr;
}

i32 LinkTo(const DeckNode *from, const DeckNode *to) {
  return to ? (i32)((const char *)to - (const char *)from) : 0;
}

// Links node between prev and next (either may be none) of the list whose ends are head and tail.
void LinkBetween(Deck *deck, i32 *head, i32 *tail, DeckNode *node, DeckNode *prev, DeckNode *next) {
  node->prev = LinkTo(node, prev);
  node->next = LinkTo(node, next);
  if (prev) prev->next = LinkTo(prev, node);
  else *head = NumberOf(deck, node);
  if (next) next->prev = LinkTo(next, node);
  else *tail = NumberOf(deck, node);
}

void Unlink(Deck *deck, i32 *head, i32 *tail, DeckNode *node) {
  DeckNode *prev = Follow(node, node->prev), *next = Follow(node, node->next);
  if (prev) prev->next = LinkTo(prev, next);
  else *head = next ? NumberOf(deck, next) : DECK_NONE;
  if (next) next->prev = LinkTo(next, prev);
  else *tail = prev ? NumberOf(deck, prev) : DECK_NONE;
  node->next = node->prev = 0;
}

DeckNode *NewNode(Deck *deck) {
  DeckNode *node;
  if (deck->freeHead != DECK_NONE) {
    node = NodeAt(deck, deck->freeHead);
    Unlink(deck, &deck->freeHead, &deck->freeTail, node);
    deck->freeCount--;
  } else {
    // Every slot handed out so far is in use, so the next one is slot count.
    int64_t needed = (int64_t)deck->count + 1;
    if (!deck->nodes || needed >= deck->capacityBytes / deck->nodeSize) {
      int64_t capacity = deck->capacityBytes < deck->nodeSize ? deck->nodeSize : deck->capacityBytes;
      while (needed >= capacity / deck->nodeSize) capacity *= 2;
      if (capacity > INT32_MAX) MemReallocFailed();
      // Links are relative and ends are numbers, so nothing moves with the array.
      deck->nodes = (char *)MemRealloc(deck->nodes, (size_t)capacity,
                                       deck->nodes ? (size_t)deck->capacityBytes : 0);
      deck->capacityBytes = (i32)capacity;
    }
    node = NodeAt(deck, deck->count);
    node->next = node->prev = 0;
  }
  deck->count++;
  return node;
}

}  // namespace

void DeckInit(Deck *deck, const char *name, i32 elementSize, i32 capacityBytes) {
  memset(deck, 0, sizeof *deck);
  StrBoundedCopy(deck->name, name ? name : "", sizeof deck->name);
  deck->beginGuard = deck->endGuard = DECK_GUARD_ALIVE;
  if (elementSize < 0) elementSize = 0;
  deck->elementSize = elementSize;
  // Rounded up to 8 so elements holding pointers stay aligned on 64-bit.
  deck->nodeSize = (i32)(((int64_t)elementSize + DECK_NODE_HEADER + 7) & ~(int64_t)7);
  deck->capacityBytes = capacityBytes;
  deck->head = deck->tail = deck->freeHead = deck->freeTail = DECK_NONE;
}

void *DeckAppend(Deck *deck) {
  DeckNode *node = NewNode(deck);
  DeckNode *tail = deck->tail == DECK_NONE ? nullptr : NodeAt(deck, deck->tail);
  LinkBetween(deck, &deck->head, &deck->tail, node, tail, nullptr);
  return (char *)node + DECK_NODE_HEADER;
}

void *DeckPrepend(Deck *deck) {
  DeckNode *node = NewNode(deck);
  DeckNode *head = deck->head == DECK_NONE ? nullptr : NodeAt(deck, deck->head);
  LinkBetween(deck, &deck->head, &deck->tail, node, nullptr, head);
  return (char *)node + DECK_NODE_HEADER;
}

void *DeckRemove(Deck *deck, void *element) {
  if (!element) return nullptr;
  DeckNode *node = NodeOf(element);
  void *following = DeckNext(element);
  Unlink(deck, &deck->head, &deck->tail, node);
  deck->count--;
  DeckNode *freeTail = deck->freeTail == DECK_NONE ? nullptr : NodeAt(deck, deck->freeTail);
  LinkBetween(deck, &deck->freeHead, &deck->freeTail, node, freeTail, nullptr);
  deck->freeCount++;
  return following;
}

void DeckMarkFreeSlots(const Deck *deck, uint64_t *marks) {
  for (i32 n = deck->freeHead; n != DECK_NONE;) {
    marks[n / 64] |= (uint64_t)1 << (n % 64);
    const DeckNode *node = NodeAt(deck, n);
    n = node->next ? NumberOf(deck, Follow(node, node->next)) : DECK_NONE;
  }
}

void DeckFree(Deck *deck) {
  if (deck->beginGuard != DECK_GUARD_ALIVE) Log(LOG_ERROR, "%s%d: begin guard broken\n", "deck", 43);
  if (deck->endGuard != DECK_GUARD_ALIVE) Log(LOG_ERROR, "%s%d: begin guard broken\n", "deck", 44);
  if ((deck->freeHead == DECK_NONE) != (deck->freeTail == DECK_NONE))
    Log(LOG_ERROR, "%s%d: mismatched freehead & freetail\n", "deck", 45);
  if ((deck->head == DECK_NONE) != (deck->tail == DECK_NONE))
    Log(LOG_ERROR, "%s%d: mismatched freehead & freetail\n", "deck", 46);
  if (deck->nodes) MemFree(deck->nodes, deck->capacityBytes);
  // A second free must not free the array again.
  deck->nodes = nullptr;
  deck->beginGuard = deck->endGuard = DECK_GUARD_DEAD;
  deck->count = deck->freeCount = 0;
  deck->head = deck->tail = deck->freeHead = deck->freeTail = DECK_NONE;
}
