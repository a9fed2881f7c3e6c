// Resource records: the header every record starts with, ids and the id table,
// names and the name index, aliases, pool strings, iterator slots and the base
// type "Res".
#pragma once

#include "core/common.h"
#include "core/deck.h"
#include "core/index.h"

// The header of every resource record; a type's own fields follow it directly.
struct Res {
  i32 rID;          // resource id; property "ID"
  Res *rHashNext;   // next resource of the same id slot
  char *rName;      // pool text, the u32 CRC-32 of the name just before it; NULL when unnamed
  i32 rTypeID;      // index into the type registry
  u32 rFlags;       // RES_FLAG_*
  i32 rScriptID;    // Script resource handling this resource's events, -1 for none
  u32 rLoadTicks;   // engine time when ResByName finished loading it, else 0
};

// Bits of rFlags.
enum {
  RES_FLAG_CREATED = 0x2,         // made by type id, not loaded by name
  RES_FLAG_EDITOR = 0x4,          // belongs to the in-engine editor
  RES_FLAG_SCRIPT_CREATED = 0x8,  // made by a script; embeddable children are written inline
  RES_FLAG_RESERVED = 0x10,       // never set; writers of inline blocks clear it
  RES_FLAG_PROPFILE = 0x20,       // properties came from a property file
  RES_FLAG_EMBEDDED = 0x40,       // read as an embedded block of its owner's file
  RES_FLAG_LOADED = 0x80,         // LoadedProc and "@LOADED" have run
  RES_FLAG_CACHED = 0x100,        // read from the image cache file
};

// Load flags, passed through AllocProc, InitProc, the property reader and LoadedProc.
enum {
  RES_LOAD_FIND_ONLY = 1,     // look the name up only; never load, never follow aliases
  RES_LOAD_UNCOMPRESSED = 2,  // keep an image surface uncompressed
  RES_LOAD_EMBEDDED = 4,      // made for an embedded block of a property file
  RES_LOAD_MAY_FAIL = 8,      // ResByName gives NULL instead of stopping the engine
};

enum {
  RES_ID_SLOTS = 16384,      // slots of the id table; the id's low 14 bits
  RES_ID_SLOT_MASK = 0x3FFF,
  RES_NAME_MAX = 1023,       // longest name ResByName takes
  RES_ALIAS_NAME_MAX = 127,  // longest name or target of an alias entry
};

// A pool string: the u32 capacity (NUL included) lies in the 4 bytes before the text.
typedef char *ResStr;

// One alias: the name asked for and the name it stands for.
struct ResAlias {
  char name[RES_ALIAS_NAME_MAX + 1];
  char target[RES_ALIAS_NAME_MAX + 1];
};

struct ResPool;

// Every named resource. It is in the order of the CRC-32 of the names after
// ResNameIndexSort, which every walk that shows that order calls first; creating
// and releasing leave it unordered.
extern Index ResNameIndex;
// Drops r from ResNameIndex and from the look-up table kept beside it.
void ResNameIndexRemove(Res *r);
// Empties the look-up table beside ResNameIndex (as the index is made or freed).
void ResNameIndexReset(void);
// Puts ResNameIndex in CRC-32 order (cheap when it is already).
void ResNameIndexSort(void);
// Alias entries, ordered by name bytes.
extern Index ResAliasIndex;
// The id table: RES_ID_SLOTS chain heads, NULL when the manager is down.
extern Res **resIDTable;
// The id the next resource gets.
extern i32 resIDNext;
// Slots of tree walks, cleared when a release frees what they point at.
extern Deck resIteratorDeck;
// Moves whenever a resource's fields may have changed behind a reader's back: a
// property set, a release, a script run starting or ending, and the direct writes
// of the gui modules to their tree. A reader that keeps what it worked out from
// resources (the gui tree walks) may trust it only while the count stands still.
extern uint64_t resChangeCount;
inline void ResChanged(void) { resChangeCount++; }

// The code module installs the event dispatch here (ResParseEvent); until then events do nothing.
typedef int (*ResParseEventProc)(Res *r, const char *label, u32 bit);
extern ResParseEventProc resParseEventHook;
// The Script module stores its type id here; Scripts serving other resources get no
// "@unload" or "@LOADED" of their own. -1 until it registers.
extern i32 resScriptTypeID;

// The live resource with this id, or NULL (negative or stale ids).
inline Res *ResByID(i32 id) {
  if (id < 0 || !resIDTable) return NULL;
  Res *r = resIDTable[id & RES_ID_SLOT_MASK];
  return (r && r->rID == id) ? r : NULL;
}
// Finds the resource of that name, else follows aliases and loads it; NULL only
// with RES_LOAD_FIND_ONLY (absent) or RES_LOAD_MAY_FAIL (cannot be loaded).
Res *ResByName(const char *name, u32 loadFlags);
// rID of ResByName(name, 0).
i32 ResIDByName(const char *name);
// For an AllocProc of a type read from a file: true when the load may fail
// (RES_LOAD_MAY_FAIL) and no file of that name is there, so that it gives NULL instead of
// stopping the engine. A file that is there, empty or broken, is read and stops it.
bool ResLoadGivesUp(const char *name, u32 loadFlags);
// Creates a resource of a virtual type, optionally named and read from a property file.
Res *ResCreateWithPropFileByTypeID(i32 typeID, u32 loadFlags, const char *name, const char *propFile);
// A new empty pool string of capacity size; a size of zero or less is fatal.
ResStr ResStrAlloc(i32 size);
// Capacity of a pool string; 0 for NULL.
u32 ResStrSize(ResStr s);
// The CRC-32 stored in front of a resource name; 0 for NULL.
u32 ResNameHash(const char *storedName);
// Id of the base type "Res", registered on first use.
i32 ResTypeID(void);
// AllocProc of "Res": a zeroed header from the current pool.
Res *ResAllocProc(const char *name, i32 id, u32 loadFlags);
// InitProc of "Res": no Script yet. Every InitProc calls it first.
void ResInitProc(Res *r, u32 loadFlags);
// A new iterator slot holding NULL; its address stays valid until ResIteratorFree.
Res **ResIteratorAlloc(void);
// Removes a slot made by ResIteratorAlloc.
void ResIteratorFree(Res **slot);
// An iterator slot for the length of a scope: a fatal stop that unwinds (the fuzz
// builds end the engine that way) gives it back as a return does.
struct ResIteratorScope {
  Res **slot;
  ResIteratorScope() : slot(ResIteratorAlloc()) {}
  ~ResIteratorScope() { ResIteratorFree(slot); }
  ResIteratorScope(const ResIteratorScope &) = delete;
  ResIteratorScope &operator=(const ResIteratorScope &) = delete;
};
// Sets every slot pointing into [lo, hi) to NULL.
void ResIteratorInvalidate(const void *lo, const void *hi);
// The pool whose used memory holds p; none is fatal.
ResPool *ResPointerValid(const void *p);
// Index comparators; each returns -1, 0 or 1.
int ResCompareNameHash(const void *a, const void *b);     // two resources by name CRC-32
int ResCompareNameHashKey(const void *key, const void *r); // a stored name against a resource
int ResAliasCompare(const void *a, const void *b);        // two alias entries by name
int ResAliasCompareKey(const void *key, const void *a);   // a name against an alias entry
int ResCompareID(const void *a, const void *b);           // two resources by rID
int ResCompareIDKey(const void *key, const void *r);      // an i32* id against a resource
// Saves the property file of every named resource read from one; 1 when all were
// written, else 0 after logging each failure. Never stops the engine.
i32 ResSaveAll(void);
