// OpenMap: values by a 64-bit key in one open-addressing array (linear probing,
// deletion by shifting back), for the look-up indexes that sit beside the
// engine's lists. A look-up is a multiply, a shift and mostly one probe. Several
// slots may share a key. A value that tests false (V{}) marks an empty slot.
// Its memory comes from the C++ heap, not the counted one: an index beside a
// structure leaves the engine's byte count as it was.
// OpenTable<T> is the common case, pointers to T.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The multiply-shift hash: the top bits of key times 2^64 / phi, which spread
// keys that differ in their low bits only (records a few bytes apart in a
// pool) over the whole range: the top 64 - shift bits.
inline size_t OpenHashShifted(uint64_t key, int shift) { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift); }
// The same as a number of bits, from 1 to 64.
inline size_t OpenHash(uint64_t key, int bits) { return OpenHashShifted(key, 64 - bits); }

// ---- Linear probing over a power-of-two number of slots, for any slot ------------
// The algorithms of the engine's open-addressing tables: OpenMap's below, and
// those whose slots live in the counted memory (StrList's). mask is the slot
// count less one; empty(i) says whether slot i is free, home(i) where the run of
// the key in slot i starts.

// From slot `from` on, the first slot that hit accepts, else the first free one.
template <typename Empty, typename Hit>
inline __attribute__((always_inline)) size_t OpenProbe(size_t from, size_t mask, Empty empty, Hit hit) {
  size_t i = from;
  while (!empty(i) && !hit(i)) i = (i + 1) & mask;
  return i;
}

// Frees slot i and moves back each later slot of its run whose way from its home
// passes the hole, so that no look-up stops early at one: move(to, from) copies
// a slot over another, clear(i) frees one.
template <typename Empty, typename Home, typename Move, typename Clear>
void OpenErase(size_t i, size_t mask, Empty empty, Home home, Move move, Clear clear) {
  for (size_t j = (i + 1) & mask; !empty(j); j = (j + 1) & mask)
    if (((j - home(j)) & mask) >= ((j - i) & mask)) {
      move(i, j);
      i = j;
    }
  clear(i);
}

template <typename V>
struct OpenMap {
  struct Slot {
    uint64_t key;
    V value;  // false: empty
  };
  std::vector<Slot> slots;
  size_t used = 0;
  int shift = 64;  // 64 less log2 of the size

  size_t Home(uint64_t key) const { return OpenHashShifted(key, shift); }
  size_t Mask() const { return ~(size_t)0 >> shift; }  // only while there are slots
  bool Empty(size_t i) const { return !slots[i].value; }

  // The first slot under key whose value match accepts, or the free slot that ends the run.
  template <typename Match>
  size_t Probe(uint64_t key, Match match) const {
    return OpenProbe(Home(key), Mask(), [&](size_t j) { return Empty(j); },
                     [&](size_t j) { return slots[j].key == key && match(slots[j].value); });
  }
  // The first slot under key whose value match accepts, or NULL.
  template <typename Match>
  Slot *FindSlot(uint64_t key, Match match) {
    if (!used) return nullptr;
    const size_t i = Probe(key, match);
    return Empty(i) ? nullptr : &slots[i];
  }
  // The first value stored under key that match accepts, or V{} (a free slot's value).
  template <typename Match>
  V Find(uint64_t key, Match match) const {
    return used ? slots[Probe(key, match)].value : V{};
  }
  V Find(uint64_t key) const {
    return Find(key, [](const V &) { return true; });
  }
  // Grows first when the table would be more than half full.
  Slot *Insert(uint64_t key, V value) {
    if ((used + 1) * 2 > slots.size()) Grow();
    const size_t i = OpenProbe(Home(key), Mask(), [&](size_t j) { return Empty(j); }, [](size_t) { return false; });
    slots[i] = {key, value};
    used++;
    return &slots[i];
  }
  // The slot holding value under key, or NULL.
  Slot *SlotOf(uint64_t key, const V &value) {
    return FindSlot(key, [&](const V &v) { return v == value; });
  }
  void Erase(Slot *slot) {
    if (!slot) return;
    used--;
    OpenErase((size_t)(slot - slots.data()), Mask(), [&](size_t j) { return Empty(j); },
              [&](size_t j) { return Home(slots[j].key); }, [&](size_t to, size_t from) { slots[to] = slots[from]; },
              [&](size_t j) { slots[j].value = V{}; });
  }
  void Clear() {
    slots.clear();
    used = 0;
    shift = 64;
  }

 private:
  void Grow() {
    std::vector<Slot> old = std::move(slots);
    size_t size = old.empty() ? 16 : old.size() * 2;
    slots.assign(size, Slot{0, V{}});
    shift = 64;
    for (size_t n = size; n > 1; n >>= 1) shift--;
    used = 0;
    for (const Slot &slot : old)
      if (slot.value) Insert(slot.key, slot.value);
  }
};

template <typename T>
using OpenTable = OpenMap<T *>;
