// Deck: a doubly linked list whose nodes live in one growable array, guarded by
// check words. Callers hold element pointers, which move when the array grows.
#pragma once

#include "core/common.h"

constexpr u32 DECK_GUARD_ALIVE = 0xbeadbead;
constexpr u32 DECK_GUARD_DEAD = 0xdadadada;
constexpr i32 DECK_NODE_HEADER = 8;  // bytes of links in front of every element
constexpr i32 DECK_NONE = -1;        // no node

// The links in front of each element are byte distances from this node to its
// neighbour (0: none), so the array can move without touching them.
struct DeckNode {
  i32 next;
  i32 prev;
};

struct Deck {
  char name[64];
  u32 beginGuard;
  i32 count;
  i32 freeCount;
  i32 capacityBytes;
  char *nodes;         // NULL until the first node
  i32 elementSize;
  i32 nodeSize;        // element + links, rounded up so elements stay 8-byte aligned
  i32 head, tail;      // node numbers, DECK_NONE when empty
  i32 freeHead, freeTail;
  u32 endGuard;
};

// Zeroes the record, copies the name, sets the guards, sizes and initial capacity.
void DeckInit(Deck *deck, const char *name, i32 elementSize, i32 capacityBytes);
// A new uninitialised element linked at the tail.
void *DeckAppend(Deck *deck);
// A new uninitialised element linked at the head.
void *DeckPrepend(Deck *deck);
// Unlinks element; returns the following element or NULL.
void *DeckRemove(Deck *deck, void *element);
// The walks are inline: a particle step is little more than a walk, and a call
// per element would cost as much as the step itself.
inline void *DeckElementOfNode(const Deck *deck, i32 number) {
  if (number == DECK_NONE) return nullptr;
  return deck->nodes + (size_t)number * (size_t)deck->nodeSize + DECK_NODE_HEADER;
}
// The neighbour at a link of the node in front of element (0: none), or NULL.
inline void *DeckElementAtLink(const void *element, i32 link) {
  return link ? (char *)element + link : nullptr;
}
// The head's element or NULL.
inline void *DeckFirst(const Deck *deck) {
  return deck->nodes ? DeckElementOfNode(deck, deck->head) : nullptr;
}
// The tail's element or NULL.
inline void *DeckLast(const Deck *deck) {
  return deck->nodes ? DeckElementOfNode(deck, deck->tail) : nullptr;
}
// The following element or NULL.
inline void *DeckNext(const void *element) {
  if (!element) return nullptr;
  return DeckElementAtLink(element, ((const DeckNode *)((const char *)element - DECK_NODE_HEADER))->next);
}
// The preceding element or NULL.
inline void *DeckPrev(const void *element) {
  if (!element) return nullptr;
  return DeckElementAtLink(element, ((const DeckNode *)((const char *)element - DECK_NODE_HEADER))->prev);
}
// The nodes handed out so far, live or free, are the slots 0 .. DeckSlotCount - 1
// of the node array, whatever the order of either list. A walk over the slots
// reads memory in order, for work that does not depend on the list's order.
inline i32 DeckSlotCount(const Deck *deck) { return deck->count + deck->freeCount; }
// The element of a slot, live or free.
inline void *DeckSlotElement(const Deck *deck, i32 slot) { return DeckElementOfNode(deck, slot); }
// Sets bit s % 64 of marks[s / 64] for every free slot s; marks holds
// (DeckSlotCount + 63) / 64 words, zeroed by the caller.
void DeckMarkFreeSlots(const Deck *deck, uint64_t *marks);
// Checks the guards and list ends, frees the node array and marks the deck dead.
void DeckFree(Deck *deck);
