/*
 * Checks that a chained hash table returns the newest entry for a key, keeps colliding keys apart,
 * and shares a system whose init and uninit calls come in pairs.
 */
#include "core/hashtable.h"

#include "core_fixture.h"

namespace {

TEST(HashTable, LaterEntriesHideEarlierOnes) {
  HashTableSystemInit();
  HashTableSystemInit();
  HashTable t;
  // Both arguments exceed the limits: the name is cut to 31 characters and the 4096 buckets to
  // 1024.
  HashTableInit(&t, 4096, "a table whose name is far too long");
  EXPECT_STREQ(t.name, "a table whose name is far too l");
  EXPECT_EQ(t.bucketCount, 1024u);
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(HashTableFind(&t, 7), nullptr);
  HashTableAdd(&t, 7, &a);
  HashTableAdd(&t, 7, &b);
  EXPECT_EQ(HashTableFind(&t, 7), &b);
  HashTableAdd(&t, 5, &a);
  HashTableAdd(&t, 1029, &c);
  EXPECT_EQ(t.buckets[5]->key, 1029u);  // shares the bucket of 5
  EXPECT_EQ(HashTableFind(&t, 5), &a);
  EXPECT_EQ(HashTableFind(&t, 1029), &c);
  // 2053 = 2 * 1024 + 5 also falls in bucket 5, so the miss shows that full keys are compared.
  EXPECT_EQ(HashTableFind(&t, 2053), nullptr);
  HashTableAdd(&t, 0xFFFFFFFFu, &c);  // keys are unsigned
  EXPECT_EQ(HashTableFind(&t, 0xFFFFFFFFu), &c);
  // 10000 keys over 1024 buckets put about ten in each chain.
  for (u32 k = 10000; k < 20000; k++) HashTableAdd(&t, k, &a);
  for (u32 k = 10000; k < 20000; k++) ASSERT_EQ(HashTableFind(&t, k), &a);
  HashTableFree(&t);
  HashTableSystemUnInit();
  HashTableSystemUnInit();
}

TEST(HashTable, FirstInitCreatesThePoolAndTinyTablesWork) {
  HashTable t;
  HashTableInit(&t, 2, "tiny");
  int v = 0;
  HashTableAdd(&t, 3, &v);
  HashTableAdd(&t, 4, &v);
  EXPECT_EQ(HashTableFind(&t, 3), &v);
  EXPECT_EQ(HashTableFind(&t, 4), &v);
  HashTableFree(&t);
  // A lookup after the free must still miss.
  EXPECT_EQ(HashTableFind(&t, 3), nullptr);
  HashTableSystemUnInit();
}

}  // namespace
