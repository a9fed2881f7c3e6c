#include "res/res.h"

#include <cstdio>
#include <zlib.h>

#include "core/cvar.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/opentable.h"
#include "core/platform.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/restype.h"

Index ResNameIndex;
Index ResAliasIndex;
Res **resIDTable = NULL;
i32 resIDNext = 0;
Deck resIteratorDeck;
uint64_t resChangeCount = 1;
ResParseEventProc resParseEventHook = NULL;
i32 resScriptTypeID = -1;

// Aliases that name each other would otherwise recurse without end.
enum { RES_ALIAS_DEPTH_MAX = 32 };

static i32 resBaseTypeID = -1;

static ResProp resProps[] = {
    ResPropResID("ID", RESPROP_AT(Res, rID), RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT),
    ResPropResID("ScriptID", RESPROP_AT(Res, rScriptID), RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

static int CVarOn(CVar *v) { return v && CVarGetInt(v) != 0; }

static u32 NameCRC(const char *text, size_t len) {
  return (u32)crc32(crc32(0L, Z_NULL, 0), (const Bytef *)text, (uInt)len);
}

u32 ResNameHash(const char *storedName) {
  if (!storedName) return 0;
  u32 h;
  memcpy(&h, storedName - 4, 4);
  return h;
}

// Stores a name in the current pool, cut to RES_NAME_MAX, with its CRC-32 in front.
static char *StoreName(const char *name) {
  size_t len = strnlen(name, RES_NAME_MAX);
  u8 *p = (u8 *)ResDataAlloc((i32)(len + 5), 4);
  u32 h = NameCRC(name, len);
  memcpy(p, &h, 4);
  memcpy(p + 4, name, len);
  p[4 + len] = 0;
  return (char *)p + 4;
}

// Every member of ResNameIndex by the CRC-32 of its name (unique there), with its
// slot in the index, so that finding a name is one probe and releasing one moves
// a single pointer. The index itself is put back in CRC order only when someone
// walks it (ResNameIndexSort): keeping it sorted on every insert moved half of it.
struct NameSlot {
  Res *r;
  i32 pos;
  explicit operator bool() const { return r != NULL; }
};
static OpenMap<NameSlot> resNameTable;
static bool resNameSorted = true;  // ResNameIndex.data in CRC order
static u32 resNameLastHash;        // CRC of the last member while sorted

static OpenMap<NameSlot>::Slot *NameSlotOf(u32 h, const Res *r) {
  return resNameTable.FindSlot(h, [r](const NameSlot &n) { return n.r == r; });
}

// A resource as the warning below names it: by its name, or by its type when it has none.
struct Naming {
  const char *before, *text, *after;
};
static Naming NamingOf(const Res *r) {
  if (r->rName && *r->rName) return {"\"", r->rName, "\""};
  const ResType *type = ResTypeGet(r->rTypeID);
  return {"an unnamed ", type ? type->rtName : "resource", ""};
}

// A slot finds only its newest resource, so past RES_ID_SLOTS live resources the
// older one of a slot drops out of every look-up by id: what a game then loses (a
// label that no longer runs, a view that draws nothing) says nothing of why, hence
// one warning, the first time in a run.
__attribute__((noinline, cold)) static void WarnHiding(const Res *newer, const Res *older,
                                                        const char *caller) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  const Naming n = NamingOf(newer), o = NamingOf(older);
  Log(LOG_WARNING,
      "%s: %s%s%s (id %d) hides %s%s%s (id %d) from look-ups by id: each of the %d id slots "
      "finds only its newest resource, so more than %d live resources lose some\n",
      caller, n.before, n.text, n.after, newer->rID, o.before, o.text, o.after, older->rID,
      RES_ID_SLOTS, RES_ID_SLOTS);
}

// Links a new record into its id slot and its pool's allocation list.
static void Register(Res *r, const char *caller) {
  Res **slot = &resIDTable[r->rID & RES_ID_SLOT_MASK];
  if (*slot) WarnHiding(r, *slot, caller);
  r->rHashNext = *slot;
  *slot = r;
  IndexInsert(&resPoolCurrent->rpAllocIndex, r, NULL);
}

static i32 TakeID(void) {
  i32 id = resIDNext;
  resIDNext = WrapAdd(resIDNext, 1);
  return id;
}

static Res *FollowAlias(const char *target, int depth);

// Adds r to the name index; the index refuses a second name of the same CRC-32.
static void NameIndexAdd(Res *r) {
  u32 h = ResNameHash(r->rName);
  if (resNameTable.Find(h)) {
    Log(LOG_ERROR, "Duplicate index on IndexInsert: %s\n", ResNameIndex.name);
    return;
  }
  i32 pos = ResNameIndex.count;
  if (pos > 0 && h < resNameLastHash) resNameSorted = false;
  resNameLastHash = h;
  IndexInsert(&ResNameIndex, r, NULL);
  resNameTable.Insert(h, NameSlot{r, pos});
}

void ResNameIndexRemove(Res *r) {
  if (!r || !r->rName || !*r->rName) return;
  if (ResNameIndex.count <= 0 || !ResNameIndex.data) return;
  OpenMap<NameSlot>::Slot *slot = NameSlotOf(ResNameHash(r->rName), r);
  if (!slot) {
    Log(LOG_ERROR, "IndexDelete (%s): element not found\n", ResNameIndex.name);
    return;
  }
  i32 pos = slot->value.pos, last = ResNameIndex.count - 1;
  resNameTable.Erase(slot);
  // The last member takes the freed slot.
  if (pos != last) {
    Res *moved = (Res *)ResNameIndex.data[last];
    if (OpenMap<NameSlot>::Slot *m = NameSlotOf(ResNameHash(moved->rName), moved)) m->value.pos = pos;
    resNameSorted = false;
  }
  IndexDeleteElement(&ResNameIndex, pos, NULL);
  if (resNameSorted && ResNameIndex.count)
    resNameLastHash = ResNameHash(((Res *)ResNameIndex.data[ResNameIndex.count - 1])->rName);
}

void ResNameIndexReset(void) {
  resNameTable.Clear();
  resNameSorted = true;
  resNameLastHash = 0;
}

void ResNameIndexSort(void) {
  if (resNameSorted) return;
  IndexSort(&ResNameIndex, ResCompareNameHash);
  for (i32 i = 0; i < ResNameIndex.count; i++) {
    Res *r = (Res *)ResNameIndex.data[i];
    if (OpenMap<NameSlot>::Slot *slot = NameSlotOf(ResNameHash(r->rName), r)) slot->value.pos = i;
  }
  resNameSorted = true;
  if (ResNameIndex.count)
    resNameLastHash = ResNameHash(((Res *)ResNameIndex.data[ResNameIndex.count - 1])->rName);
}

static Res *ByName(const char *nameIn, u32 loadFlags, int depth) {
  if (!nameIn) nameIn = "";
  Res *found = ResNameIndex.count
                   ? resNameTable.Find(NameCRC(nameIn, strnlen(nameIn, RES_NAME_MAX))).r
                   : NULL;
  if ((loadFlags & RES_LOAD_FIND_ONLY) || found) return found;
  char name[RES_NAME_MAX + 1];
  StrBoundedCopy(name, nameIn, sizeof name);

  if (CVarOn(cvarDebugResVerbose)) Log(LOG_DEBUG, "ResByName loading: %s\n", name);

  ResAlias *alias = (ResAlias *)IndexFind(&ResAliasIndex, name, ResAliasCompareKey, NULL);
  if (alias) return FollowAlias(alias->target, depth);

  char path[1024];
  char aliasName[RES_NAME_MAX + 3];
  snprintf(aliasName, sizeof aliasName, "%s.a", name);
  if (XFileFindPath(name, path, sizeof path) != XFILE_STATUS_OK &&
      XFileFindPath(aliasName, path, sizeof path) == XFILE_STATUS_OK) {
    XFile *xf = NULL;
    if (XFileOpen(&xf, path, XFILE_MODE_READ) != XFILE_STATUS_OK) {
      Log(LOG_ERROR, "ResAlloc: XFileFindPath said that '%s' exists, but XFileOpen wont open it!\n",
          path);
      SysExit(SYSEXIT_FATAL);
    }
    char line[RES_NAME_MAX + 1];
    line[0] = 0;
    XFileSkipBOM(xf);
    XFileGets(xf, line, sizeof line);
    XFileClose(&xf);
    line[strcspn(line, "\r\n")] = 0;
    ResAlias *entry = (ResAlias *)MemAlloc(sizeof(ResAlias));
    StrBoundedCopy(entry->name, name, sizeof entry->name);
    StrBoundedCopy(entry->target, line, sizeof entry->target);
    IndexInsert(&ResAliasIndex, entry, ResAliasCompare);
    return FollowAlias(line, depth);
  }

  ResLoading loading(name);
  u8 *mark = resPoolCurrent ? resPoolCurrent->cur : NULL;
  char *stored = StoreName(name);
  i32 typeID = -1;
  Res *r = ResTypeAllocByExtension(stored, resIDNext, &typeID, loadFlags);
  if (!r) {
    if (loadFlags & RES_LOAD_MAY_FAIL) {
      if (resPoolCurrent && mark) resPoolCurrent->cur = mark;
      return NULL;
    }
    Log(LOG_ERROR, "ResAlloc: Unable to load resource \"%s\"\n", name);
    SysExit(SYSEXIT_FATAL);
  }
  r->rID = TakeID();
  r->rName = stored;
  r->rTypeID = typeID;
  NameIndexAdd(r);
  Register(r, "ResByName");
  ResTypeCallInit(r, loadFlags);
  Timer now = timerBase;
  r->rLoadTicks = TimerLap(&now);
  return r;
}

// Aliases are followed with load flags 0: a target that cannot be loaded stops the engine.
static Res *FollowAlias(const char *target, int depth) {
  if (depth >= RES_ALIAS_DEPTH_MAX) {
    Log(LOG_ERROR, "ResByName: alias chain through '%s' is longer than %d, giving up\n", target,
        RES_ALIAS_DEPTH_MAX);
    Log(LOG_ERROR, "ResAlloc: Unable to load resource \"%s\"\n", target);
    SysExit(SYSEXIT_FATAL);
  }
  return ByName(target, 0, depth + 1);
}

Res *ResByName(const char *name, u32 loadFlags) { return ByName(name, loadFlags, 0); }

i32 ResIDByName(const char *name) {
  Res *r = ResByName(name, 0);
  return r ? r->rID : -1;
}

bool ResLoadGivesUp(const char *name, u32 loadFlags) {
  if (!(loadFlags & RES_LOAD_MAY_FAIL) || !name) return false;
  char path[XFILE_PATH_SIZE];
  return XFileFindPath(name, path, sizeof path) != XFILE_STATUS_OK;
}

Res *ResCreateWithPropFileByTypeID(i32 typeID, u32 loadFlags, const char *name,
                                   const char *propFile) {
  Res *r = ResTypeAllocByTypeID(typeID, resIDNext, loadFlags);
  if (!r) {
    Log(LOG_ERROR, "ResCreateWithPropFileByTypeID: Unable to create resource type \"%d\"\n",
        typeID);
    SysExit(SYSEXIT_FATAL);
  }
  memset(r, 0, sizeof(Res));
  r->rFlags = RES_FLAG_CREATED;
  r->rID = TakeID();
  r->rTypeID = typeID;
  if (name && *name) {
    r->rName = StoreName(name);
    NameIndexAdd(r);
  }
  Register(r, "ResCreateWithPropFileByTypeID");
  ResTypeCallInit(r, loadFlags);
  if (propFile && *propFile) {
    XFile *xf = NULL;
    if (XFileOpen(&xf, propFile, XFILE_MODE_READ) != XFILE_STATUS_OK) {
      Log(LOG_ERROR, "FnResCreateWithPropFile: Could not open propFile %s\n", propFile);
      SysExit(SYSEXIT_FATAL);
    }
    XFileSkipBOM(xf);
    ResPropRead(r, xf, loadFlags);
    XFileClose(&xf);
  }
  return r;
}

ResStr ResStrAlloc(i32 size) {
  if (size <= 0 || size > INT32_MAX - 4) {
    Log(LOG_ERROR, "ResStrAlloc: Can not have a ResStr with a negative size\n");
    SysExit(SYSEXIT_FATAL);
  }
  u8 *p = (u8 *)ResDataAlloc(size + 4, 4);
  u32 cap = (u32)size;
  memcpy(p, &cap, 4);
  p[4] = 0;
  return (ResStr)(p + 4);
}

u32 ResStrSize(ResStr s) {
  if (!s) return 0;
  u32 cap;
  memcpy(&cap, s - 4, 4);
  return cap;
}

i32 ResTypeID(void) {
  if (resBaseTypeID < 0 || resBaseTypeID >= ResTypeCount())
    resBaseTypeID = ResTypeCreate("Res", RESTYPE_FLAG_VIRTUAL, resProps, ResAllocProc, NULL,
                                  ResInitProc, NULL, NULL, NULL, -1);
  return resBaseTypeID;
}

Res *ResAllocProc(const char *name, i32 id, u32 loadFlags) {
  Res *r = (Res *)ResDataAlloc(sizeof(Res), alignof(Res));
  memset(r, 0, sizeof(Res));
  return r;
}

void ResInitProc(Res *r, u32 loadFlags) {
  if (r) r->rScriptID = -1;
}

// Slots live on the heap and the deck holds their addresses, so a slot stays put
// while the deck's array grows under nested walks.
Res **ResIteratorAlloc(void) {
  Res **slot = (Res **)MemAlloc(sizeof(Res *));
  *slot = NULL;
  Res ***cell = (Res ***)DeckAppend(&resIteratorDeck);
  *cell = slot;
  return slot;
}

void ResIteratorFree(Res **slot) {
  for (Res ***cell = (Res ***)DeckFirst(&resIteratorDeck); cell;
       cell = (Res ***)DeckNext(cell)) {
    if (*cell == slot) {
      DeckRemove(&resIteratorDeck, cell);
      MemFree(slot, sizeof(Res *));
      return;
    }
  }
}

void ResIteratorInvalidate(const void *lo, const void *hi) {
  for (Res ***cell = (Res ***)DeckFirst(&resIteratorDeck); cell;
       cell = (Res ***)DeckNext(cell)) {
    const u8 *p = (const u8 *)**cell;
    if (p && p >= (const u8 *)lo && p < (const u8 *)hi) **cell = NULL;
  }
}

ResPool *ResPointerValid(const void *p) {
  for (ResPool *pool = (ResPool *)DeckFirst(&resPoolDeck); pool;
       pool = (ResPool *)DeckNext(pool)) {
    if ((const u8 *)p >= pool->base && (const u8 *)p < pool->cur) return pool;
  }
  Log(LOG_ERROR, "ResPointerValid: Illegal pointer %08X\n", (u32)(uintptr_t)p);
  SysExit(SYSEXIT_FATAL);
}

static int Order(u32 a, u32 b) { return a < b ? -1 : (a > b ? 1 : 0); }

int ResCompareNameHash(const void *a, const void *b) {
  return Order(ResNameHash(((const Res *)a)->rName), ResNameHash(((const Res *)b)->rName));
}

int ResCompareNameHashKey(const void *key, const void *r) {
  return Order(ResNameHash((const char *)key), ResNameHash(((const Res *)r)->rName));
}

// Names order by signed chars, as the engine always compared them.
static int SignedNameOrder(const char *a, const char *b) {
  if (!a || !b) return 0;
  for (;; a++, b++) {
    signed char ca = (signed char)*a, cb = (signed char)*b;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int ResAliasCompare(const void *a, const void *b) {
  if (!a || !b) return 0;
  return SignedNameOrder(((const ResAlias *)a)->name, ((const ResAlias *)b)->name);
}

int ResAliasCompareKey(const void *key, const void *a) {
  if (!a) return 0;
  return SignedNameOrder((const char *)key, ((const ResAlias *)a)->name);
}

static int IDOrder(i32 a, i32 b) { return a < b ? -1 : (a > b ? 1 : 0); }

int ResCompareID(const void *a, const void *b) {
  return IDOrder(((const Res *)a)->rID, ((const Res *)b)->rID);
}

int ResCompareIDKey(const void *key, const void *r) {
  return IDOrder(*(const i32 *)key, ((const Res *)r)->rID);
}

i32 ResSaveAll(void) {
  i32 ok = 1;
  ResNameIndexSort();
  for (i32 i = 0; i < ResNameIndex.count; i++) {
    Res *r = (Res *)ResNameIndex.data[i];
    // Embedded resources are written inline by their owners.
    if (!(r->rFlags & RES_FLAG_PROPFILE) || (r->rFlags & RES_FLAG_EMBEDDED)) continue;
    if (!ResPropSave(r)) {
      Log(LOG_ERROR, "ResSaveAll: could not save '%s'\n", r->rName);
      ok = 0;
    }
  }
  return ok;
}
