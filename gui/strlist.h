// StrList: a resource holding a list of strings in one fixed buffer, in the order
// they were appended. An indexed list also keeps a position index for access by
// number; a list without duplicates keeps a no-duplicates index for the duplicate
// test (case-insensitive): a hash set of entry offsets, so that filling a long list
// costs no more per string than a short one. List boxes show StrLists and scripts
// fill them.
//
// Buffer: entries one after another from the start, each an int32 tag (-1 when
// appended; unaligned, so read and written through StrListTagGet/Set), the
// characters and a NUL. The byte at the write position is a further NUL, the end
// marker; the buffer holds one byte beyond "Size" so that a list filled to "Size"
// exactly still has room for it. Walks stop at the write position, never at a NUL,
// so a tag of 0 is an entry like any other.
//
// Property syntax of "List": { "first", "a ""quoted"" one", } ; the strings are
// read as they stand (comments count only outside the quotes).
#pragma once

#include "core/common.h"
#include "core/index.h"
#include "res/res.h"

struct XFile;
struct ResProp;

enum {
  STRLIST_DEFAULT_SIZE = 4096,      // buffer bytes when "Size" is below 1
  STRLIST_ENTRY_OVERHEAD = 5,       // tag and NUL around an entry's characters
  STRLIST_INDEX_BYTES = 1024,       // starting size of both indexes
  STRLIST_DUP_SLOT_BYTES = 8,       // one slot of the no-duplicates index
  STRLIST_READ_STRING_MAX = 8190,   // longest string of a "List" value, a "%" counting twice
};

// One slot of the no-duplicates index.
struct StrListDupSlot {
  u32 hash;  // FNV-1a of the lower-cased string
  u32 at;    // offset of the string in the buffer plus 1; 0 for an empty slot
};

struct StrList {
  Res res;
  u32 Stamp;          // changes with every creation, clear, append and delete; never repeats
  i32 Count;          // "Count": entries
  i32 Size;           // "Size": usable buffer bytes
  i32 WritePos;       // offset where the next entry begins (the end marker lies there)
  Index PosIndex;     // string pointers in list order; only with "Indexed", once the buffer exists
  // The duplicate test uses a hash set rather than a sorted index of the strings: a
  // sorted insert moves half the index on every append, so filling a long list would
  // cost more per string the longer it gets.
  StrListDupSlot *DupSlots;  // open-addressed; only with "Duplicate" 0, once the buffer exists
  i32 DupSlotCount;          // a power of two; 0 without the index
  i32 DupCount;              // strings in it
  i32 Indexed;        // "Indexed": keep the position index
  i32 Duplicate;      // "Duplicate": equal strings (without case) may be appended
  ResStr List;        // the buffer, "Size" + 1 bytes; NULL until it is made
};

// The type id, registered on first use.
i32 StrListTypeID(void);
// A zeroed record from the current pool.
Res *StrListAllocProc(const char *name, i32 id, u32 loadFlags);
// No buffer yet (no entries is the row's default), a fresh stamp, then ResInitProc.
void StrListInitProc(Res *r, u32 loadFlags);
// Makes the buffer (StrListCreateBuffer).
void StrListLoadedProc(Res *r, u32 loadFlags);
// Frees the indexes (the buffer goes with the pool).
void StrListFreeProc(Res *r);
// The live StrList with that id, or NULL.
StrList *StrListByID(i32 id);

// Makes the buffer and the indexes the settings ask for; nothing when it exists.
// From then on "Indexed" and "Duplicate" are fixed.
void StrListCreateBuffer(StrList *list);
// Removes every entry.
void StrListClear(StrList *list);
// Appends s; the new entry's tag, or NULL for a NULL or empty s, a refused duplicate
// (silently) or a full buffer (with a warning). Makes the buffer when there is none.
char *StrListAppend(StrList *list, const char *s);
// Puts the cursor on the first string: 1, or 0 with the cursor NULL for an empty list.
i32 StrListFirst(const StrList *list, const char **cursor);
// Moves the cursor to the next string: 1, or 0 at the end and for a cursor not on an entry.
i32 StrListNext(const StrList *list, const char **cursor);
// The tag in front of a string of the list, or NULL when s is not on an entry of it.
char *StrListEntryTag(const StrList *list, const char *s);
// The i-th string through the position index; "" out of range. A list without
// "Indexed" stops the engine (314).
const char *StrListAt(const StrList *list, i32 i);
// Deletes the first entry equal to s without case; nothing when none is.
void StrListDelete(StrList *list, const char *s);
// Deletes the i-th entry of the position index; nothing without "Indexed" or out of range.
void StrListDeleteAt(StrList *list, i32 i);

// A tag's value and its update; tags are not aligned.
inline i32 StrListTagGet(const char *tag) {
  i32 v;
  memcpy(&v, tag, 4);
  return v;
}
inline void StrListTagSet(char *tag, i32 value) { memcpy(tag, &value, 4); }

// Case-insensitive order of two strings: -1, 0 or 1; a prefix sorts first; NULL equals anything.
int StrListCompare(const void *a, const void *b);
// The same order for a lookup key against an element.
int StrListCompareKey(const void *key, const void *element);

// Hooks of "List": reads a brace list (errors stop the engine) and writes one.
int StrListReadList(Res *r, const char *name, XFile *file, u32 loadFlags);
int StrListWriteList(Res *r, const ResProp *prop, XFile *file);
// Hooks of "Indexed" and "Duplicate": changing either once the buffer exists stops the engine.
int StrListGetIndexed(Res *r, const char *name, void *out);
int StrListSetIndexed(Res *r, const char *name, const void *in, i32 type);
int StrListGetDuplicate(Res *r, const char *name, void *out);
int StrListSetDuplicate(Res *r, const char *name, const void *in, i32 type);
// Hook of "Size": a change once the buffer exists is refused with a line in the error log.
int StrListSetSize(Res *r, const char *name, const void *in, i32 type);
