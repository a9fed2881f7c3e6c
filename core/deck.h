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
// The head's element or NULL.
void *DeckFirst(const Deck *deck);
// The tail's element or NULL.
void *DeckLast(const Deck *deck);
// The following element or NULL.
void *DeckNext(const void *element);
// The preceding element or NULL.
void *DeckPrev(const void *element);
// Checks the guards and list ends, frees the node array and marks the deck dead.
void DeckFree(Deck *deck);
