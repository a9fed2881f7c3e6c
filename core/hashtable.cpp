/*
 * Picks a bucket by key modulo bucket count and chains colliding entries there. Tables own only
 * their bucket arrays; the entries sit in one pool shared by all tables, so no table may be
 * searched after HashTableSystemUnInit.
 */
#include "core/hashtable.h"

#include "core/balloc.h"
#include "core/mem.h"

namespace {

BAlloc hashTableEntryBAlloc;
int entryPoolReady = 0;

}  // namespace

void HashTableSystemInit(void) {
  if (entryPoolReady) return;
  BAllocInit(&hashTableEntryBAlloc, "hashTableEntryBAlloc", (i32)sizeof(HashTableEntry), 4096,
             BALLOC_FLAG_NODATAINDEX, nullptr, nullptr, nullptr);
  entryPoolReady = 1;
}

void HashTableSystemUnInit(void) {
  if (!entryPoolReady) return;
  BAllocFree(&hashTableEntryBAlloc);
  entryPoolReady = 0;
}

void HashTableInit(HashTable *table, i32 sizeBytes, const char *name) {
  HashTableSystemInit();
  StrBoundedCopy(table->name, name ? name : "", sizeof table->name);
  table->sizeBytes = sizeBytes;
  // At least one bucket, so the modulo always has a divisor.
  table->bucketCount = sizeBytes >= 4 ? (u32)sizeBytes / 4 : 1;
  // Sized by real pointers, not by sizeBytes: 4096 gives 1024 buckets, which take 8192 bytes where
  // a pointer has 8.
  size_t bytes = (size_t)table->bucketCount * sizeof(HashTableEntry *);
  table->buckets = (HashTableEntry **)MemAlloc(bytes);
  // A null head ends the walk in HashTableFind and becomes the first entry's next.
  memset(table->buckets, 0, bytes);
}

void HashTableAdd(HashTable *table, u32 key, void *value) {
  if (!table->buckets) return;
  if (!entryPoolReady) HashTableSystemInit();
  HashTableEntry *entry = (HashTableEntry *)BAllocAlloc(&hashTableEntryBAlloc, nullptr);
  HashTableEntry **bucket = &table->buckets[key % table->bucketCount];
  entry->key = key;
  entry->value = value;
  entry->next = *bucket;
  *bucket = entry;
}

void *HashTableFind(const HashTable *table, u32 key) {
  if (!table->buckets) return nullptr;
  for (HashTableEntry *e = table->buckets[key % table->bucketCount]; e; e = e->next)
    if (e->key == key) return e->value;
  return nullptr;
}

void HashTableFree(HashTable *table) {
  // The size must match HashTableInit's allocation, hence bucketCount, not sizeBytes.
  if (table->buckets) MemFree(table->buckets, (int64_t)table->bucketCount * (int64_t)sizeof(HashTableEntry *));
  // With null here, later adds and finds do nothing and a second free skips MemFree.
  table->buckets = nullptr;
}
