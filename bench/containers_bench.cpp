// Index, HashTable and BAlloc against the standard containers doing the same job:
// a sorted array of element pointers searched by key, a u32 -> pointer map, and
// many small fixed-size records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/balloc.h"
#include "core/hashtable.h"
#include "core/index.h"

namespace {

struct Item {
  i32 key;
  i32 payload[3];
};

// Orders two items by key, giving -1, 0 or 1. It compares instead of subtracting because a
// difference of two i32 values can overflow. Keys 3 and 6 give -1, 6 and 3 give 1.
int CompareItems(const void *a, const void *b) {
  i32 ka = ((const Item *)a)->key, kb = ((const Item *)b)->key;
  return ka < kb ? -1 : ka > kb;
}

// The lookup counterpart of CompareItems: the first argument points to a bare i32, not to an Item.
// Both must order keys the same way, or a search would not fit the order the index was sorted in.
int CompareKeyItem(const void *key, const void *element) {
  i32 ka = *(const i32 *)key, kb = ((const Item *)element)->key;
  return ka < kb ? -1 : ka > kb;
}

// n items with distinct keys in random order.
std::vector<Item> MakeItems(size_t n) {
  std::vector<Item> items(n);
  // Multiples of 3, so 1000 items get the keys 0 to 2997. LookupKeys relies on this spacing. The
  // fixed shuffle seed gives both containers the same order.
  for (size_t i = 0; i < n; i++) items[i].key = (i32)(i * 3);
  std::shuffle(items.begin(), items.end(), std::mt19937(42));
  return items;
}

// Draws an item number below n and multiplies it by 3, as MakeItems does, so each lookup finds its
// item; keys may repeat. n must not be 0, since it is the divisor.
std::vector<i32> LookupKeys(size_t n, size_t count) {
  std::mt19937 rng(7);
  std::vector<i32> keys(count);
  for (i32 &k : keys) k = (i32)(rng() % n) * 3;
  return keys;
}

// The items of one insert run: random order, or ascending for the append path
// that every id-ordered table takes.
std::vector<Item> InsertOrder(const benchmark::State &state, bool ascending) {
  std::vector<Item> items = MakeItems((size_t)state.range(0));
  if (ascending)
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.key < b.key; });
  return items;
}

template <bool kAscending>
void BM_IndexInsert(benchmark::State &state) {
  std::vector<Item> items = InsertOrder(state, kAscending);
  for (auto _ : state) {
    // The index is built from empty and freed within the round, so set-up, growth and release are
    // all in the time.
    Index index;
    IndexInit(&index, 1024, "bench", 0);
    // The index is given addresses into items, so that vector must not be resized while the index
    // is in use.
    for (Item &it : items) IndexInsert(&index, &it, CompareItems);
    benchmark::DoNotOptimize(index.data);
    IndexFree(&index);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <bool kAscending>
void BM_VectorInsert(benchmark::State &state) {
  std::vector<Item> items = InsertOrder(state, kAscending);
  auto less = [](const Item *a, const Item *b) { return a->key < b->key; };
  for (auto _ : state) {
    std::vector<Item *> v;
    // The position is searched anew for each item, because an insert can move the array and make
    // older iterators invalid. With ascending keys the search ends at v.end() and no element has
    // to shift.
    for (Item &it : items) v.insert(std::lower_bound(v.begin(), v.end(), &it, less), &it);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same number of lookups for every container size, so times at different n compare directly as
// cost per lookup.
const size_t kLookups = 100000;

void BM_IndexFind(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<Item> items = MakeItems(n);
  Index index;
  IndexInit(&index, 1024, "bench", 0);
  // Inserted without a comparison function and put in key order by the one IndexSort below, which
  // must come before the first IndexFind.
  for (Item &it : items) IndexInsert(&index, &it, nullptr);
  IndexSort(&index, CompareItems);
  std::vector<i32> keys = LookupKeys(n, kLookups);
  for (auto _ : state)
    for (i32 k : keys) benchmark::DoNotOptimize(IndexFind(&index, &k, CompareKeyItem, nullptr));
  state.SetItemsProcessed(state.iterations() * (int64_t)kLookups);
  IndexFree(&index);
}

void BM_VectorFind(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<Item> items = MakeItems(n);
  std::vector<Item *> v;
  for (Item &it : items) v.push_back(&it);
  std::sort(v.begin(), v.end(), [](const Item *a, const Item *b) { return a->key < b->key; });
  std::vector<i32> keys = LookupKeys(n, kLookups);
  auto less = [](const Item *a, i32 k) { return a->key < k; };
  for (auto _ : state)
    for (i32 k : keys) {
      auto it = std::lower_bound(v.begin(), v.end(), k, less);
      // lower_bound gives the first element not less than k, which may be a larger one or the end.
      // The end test comes first so that the end is never dereferenced.
      benchmark::DoNotOptimize(it != v.end() && (*it)->key == k ? *it : nullptr);
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)kLookups);
}

// Keys from the full 32-bit range, the same sequence on every call. They are not made distinct:
// among 10^6 draws about 116 repeats are to be expected.
std::vector<u32> HashKeys(size_t n) {
  std::mt19937 rng(3);
  std::vector<u32> keys(n);
  for (u32 &k : keys) k = rng();
  return keys;
}

void BM_HashTableAdd(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<u32> keys = HashKeys(n);
  for (auto _ : state) {
    // The hash table system is started before the table is set up and shut down after the table is
    // freed; both are part of the timed round.
    HashTableSystemInit();
    HashTable t;
    HashTableInit(&t, (i32)(n * 4), "bench");
    for (u32 k : keys) HashTableAdd(&t, k, &t);
    HashTableFree(&t);
    HashTableSystemUnInit();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapAdd(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<u32> keys = HashKeys(n);
  for (auto _ : state) {
    std::unordered_map<u32, void *> m;
    // Room for all n keys up front, so no rehash falls into the timed adds.
    m.reserve(n);
    for (u32 k : keys) m.emplace(k, &m);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTableFind(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<u32> keys = HashKeys(n);
  HashTableSystemInit();
  HashTable t;
  HashTableInit(&t, (i32)(n * 4), "bench");
  for (u32 k : keys) HashTableAdd(&t, k, &t);
  std::vector<u32> probe(kLookups);
  std::mt19937 rng(5);
  // Probes are picked from the keys added above, so this measures successful lookups only.
  // BM_UnorderedMapFind uses the same seeds and so looks up the same keys in the same order.
  for (u32 &k : probe) k = keys[rng() % n];
  for (auto _ : state)
    for (u32 k : probe) benchmark::DoNotOptimize(HashTableFind(&t, k));
  state.SetItemsProcessed(state.iterations() * (int64_t)kLookups);
  HashTableFree(&t);
  HashTableSystemUnInit();
}

void BM_UnorderedMapFind(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<u32> keys = HashKeys(n);
  std::unordered_map<u32, void *> m;
  m.reserve(n);
  for (u32 k : keys) m.emplace(k, &m);
  std::vector<u32> probe(kLookups);
  std::mt19937 rng(5);
  for (u32 &k : probe) k = keys[rng() % n];
  for (auto _ : state)
    for (u32 k : probe) {
      auto it = m.find(k);
      benchmark::DoNotOptimize(it != m.end() ? it->second : nullptr);
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)kLookups);
}

// Allocates n 32-byte records, then frees them all, the pool kept between rounds
// as the engine keeps its pools.
void BM_BAllocAllocFree(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  BAlloc pool;
  BAllocInit(&pool, "bench", 32, 8192, BALLOC_FLAG_NODATAINDEX, nullptr, nullptr, nullptr);
  // Sized before the loop, so the rounds time the pool and not the growth of this array.
  std::vector<void *> held(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) held[i] = BAllocAlloc(&pool, nullptr);
    // Records go back in the order they were handed out, as in BM_MallocFree, which also uses 32
    // bytes a record.
    for (size_t i = 0; i < n; i++) BAllocRelease(&pool, held[i], -1);
    benchmark::DoNotOptimize(held.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  BAllocFree(&pool);
}

void BM_MallocFree(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::vector<void *> held(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) held[i] = malloc(32);
    for (size_t i = 0; i < n; i++) free(held[i]);
    benchmark::DoNotOptimize(held.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Random-order inserts move half the array each time in both containers, which
// is quadratic for both: 2 * 10^5 shows that growth (four times 10^5) and runs once.
BENCHMARK_TEMPLATE(BM_IndexInsert, false)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_VectorInsert, false)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_IndexInsert, false)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_VectorInsert, false)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);
// Ascending keys go to the end of the array, so these runs avoid the quadratic moving and can
// reach 10^6 items.
BENCHMARK_TEMPLATE(BM_IndexInsert, true)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_VectorInsert, true)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexFind)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorFind)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashTableAdd)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapAdd)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashTableFind)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapFind)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BAllocAllocFree)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocFree)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
