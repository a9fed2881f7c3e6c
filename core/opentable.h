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
// pool) over the whole range. bits from 1 to 64.
inline size_t OpenHash(uint64_t key, int bits) { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }

template <typename V>
struct OpenMap {
  struct Slot {
    uint64_t key;
    V value;  // false: empty
  };
  std::vector<Slot> slots;
  size_t used = 0;
  int bits = 0;  // log2 of the size

  size_t Home(uint64_t key) const { return OpenHash(key, bits); }
  size_t Next(size_t i) const { return (i + 1) & (slots.size() - 1); }

  // The first slot under key whose value match accepts, or NULL.
  template <typename Match>
  Slot *FindSlot(uint64_t key, Match match) {
    if (!used) return nullptr;
    for (size_t i = Home(key); slots[i].value; i = Next(i))
      if (slots[i].key == key && match(slots[i].value)) return &slots[i];
    return nullptr;
  }
  // The first value stored under key that match accepts, or V{}.
  template <typename Match>
  V Find(uint64_t key, Match match) const {
    if (!used) return V{};
    for (size_t i = Home(key); slots[i].value; i = Next(i))
      if (slots[i].key == key && match(slots[i].value)) return slots[i].value;
    return V{};
  }
  V Find(uint64_t key) const {
    return Find(key, [](const V &) { return true; });
  }
  // Grows first when the table would be more than half full.
  Slot *Insert(uint64_t key, V value) {
    if ((used + 1) * 2 > slots.size()) Grow();
    size_t i = Home(key);
    while (slots[i].value) i = Next(i);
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
    size_t i = (size_t)(slot - slots.data());
    slots[i].value = V{};
    used--;
    const size_t mask = slots.size() - 1;
    for (size_t j = Next(i); slots[j].value; j = Next(j)) {
      // A later slot fills the hole when the hole lies on its way from its home.
      if (((j - Home(slots[j].key)) & mask) >= ((j - i) & mask)) {
        slots[i] = slots[j];
        slots[j].value = V{};
        i = j;
      }
    }
  }
  void Clear() {
    slots.clear();
    used = 0;
    bits = 0;
  }

 private:
  void Grow() {
    std::vector<Slot> old = std::move(slots);
    size_t size = old.empty() ? 16 : old.size() * 2;
    slots.assign(size, Slot{0, V{}});
    bits = 0;
    for (size_t n = size; n > 1; n >>= 1) bits++;
    used = 0;
    for (const Slot &slot : old)
      if (slot.value) Insert(slot.key, slot.value);
  }
};

template <typename T>
using OpenTable = OpenMap<T *>;
