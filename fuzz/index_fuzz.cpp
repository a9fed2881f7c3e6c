// Drives a sorted Index and an unordered one with a byte-coded sequence of
// inserts, deletes, finds and sorts, checking each against a plain model: the
// sorted one must stay ordered, hold exactly the model's elements and obey its
// duplicate flags; the unordered one must hold exactly the model's elements.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_fatal.h"
#include "core/index.h"

namespace {

struct Item {
  int key;
  int inSorted, inPlain;
};

int CompareItems(const void *a, const void *b) {
  int ka = ((const Item *)a)->key, kb = ((const Item *)b)->key;
  return ka < kb ? -1 : ka > kb;
}

void Check(bool ok) {
  if (!ok) abort();
}

void CheckSorted(const Index &index, std::vector<Item> &items) {
  i32 live = 0;
  for (Item &it : items) live += it.inSorted;
  Check(index.count == live);
  for (i32 i = 0; i < index.count; i++) {
    Item *it = (Item *)index.data[i];
    Check(it->inSorted == 1);
    if (i) Check(CompareItems(index.data[i - 1], it) <= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    if (size < 1) return 0;
    u32 flags = data[0] & (INDEX_FLAG_DUPLICATES | INDEX_FLAG_KEEPORDER | INDEX_FLAG_RETURNEXISTING);
    std::vector<Item> items(64);
    Index sorted, plain;
    IndexInit(&sorted, 16, "sorted", flags);
    IndexInit(&plain, 16, "plain", flags);
    for (size_t p = 1; p + 1 < size; p += 2) {
      u8 op = data[p] >> 6, arg = data[p + 1];
      Item &it = items[data[p] & 63];
      switch (op) {
        case 0: {  // insert with a key from arg
          if (!it.inSorted) {
            it.key = arg % 16;
            bool equal = false;
            for (Item &o : items) equal |= o.inSorted && o.key == it.key;
            void *r = IndexInsert(&sorted, &it, CompareItems);
            if (!equal) Check(r == &it);
            else if (flags & INDEX_FLAG_RETURNEXISTING) Check(r != &it && CompareItems(r, &it) == 0);
            else if (!(flags & INDEX_FLAG_DUPLICATES)) Check(r == nullptr);
            else Check(r == &it);
            if (r == &it) it.inSorted = 1;
          }
          if (!it.inPlain) {
            Check(IndexInsert(&plain, &it, nullptr) == &it);
            it.inPlain = 1;
          }
          break;
        }
        case 1:  // delete by identity, present or not
          IndexDelete(&sorted, &it, CompareItems);
          it.inSorted = 0;
          IndexDelete(&plain, &it, nullptr);
          it.inPlain = 0;
          break;
        case 2: {  // find by key
          Item key = {arg % 16, 0, 0};
          i32 pos = 7;
          void *r = IndexFind(&sorted, &key, CompareItems, &pos);
          bool present = false;
          for (Item &o : items) present |= o.inSorted && o.key == key.key;
          Check((r != nullptr) == present);
          if (r) Check(pos >= 0 && pos < sorted.count && sorted.data[pos] == r && ((Item *)r)->key == key.key);
          else Check(pos == -1);
          r = IndexFind(&plain, &it, nullptr, &pos);
          Check((r != nullptr) == (it.inPlain == 1));
          break;
        }
        default: {  // delete by position, or re-sort
          if (arg & 1) {
            IndexSort(&sorted, CompareItems);
            break;
          }
          i32 pos = (i32)(arg >> 1) - 4;
          if (pos >= 0 && pos < sorted.count) ((Item *)sorted.data[pos])->inSorted = 0;
          IndexDeleteElement(&sorted, pos, CompareItems);
          if (pos >= 0 && pos < plain.count) ((Item *)plain.data[pos])->inPlain = 0;
          IndexDeleteElement(&plain, pos, nullptr);
          break;
        }
      }
      CheckSorted(sorted, items);
      i32 live = 0;
      for (Item &o : items) live += o.inPlain;
      Check(plain.count == live);
      for (i32 i = 0; i < plain.count; i++) Check(((Item *)plain.data[i])->inPlain == 1);
    }
    IndexFree(&sorted);
    IndexFree(&plain);
    return 0;
  });
  return 0;
}
