// HashTable: a map from a 32-bit key to a pointer, with chained buckets whose
// entries all come from one shared block allocator.
#pragma once

#include "core/common.h"

struct HashTableEntry {
  u32 key;
  void *value;
  HashTableEntry *next;
};

struct HashTable {
  char name[32];
  i32 sizeBytes;             // counted as 4 bytes a bucket, the way the sizes were chosen
  u32 bucketCount;           // sizeBytes / 4
  HashTableEntry **buckets;
};

// Creates the shared entry pool (once).
void HashTableSystemInit(void);
// Frees the shared entry pool with every entry (once).
void HashTableSystemUnInit(void);
// Allocates and zeroes the buckets (and the entry pool when it does not exist yet).
void HashTableInit(HashTable *table, i32 sizeBytes, const char *name);
// Adds key -> value at the head of its bucket; it hides an earlier equal key.
void HashTableAdd(HashTable *table, u32 key, void *value);
// The value of the newest entry with key, or NULL.
void *HashTableFind(const HashTable *table, u32 key);
// Frees the bucket array; the entries stay in the pool.
void HashTableFree(HashTable *table);
