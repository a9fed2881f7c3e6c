#include "res/restype.h"

#include <strings.h>

#include "core/log.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/system.h"
#include "res/propfile.h"
#include "res/respool.h"

ResTypeRegistry resType;
ResTypeRegistry resTypeExt;

// The code module's label and bit for the loaded step; it owns the event table.
static const char *const LOADED_LABEL = "@LOADED";
enum { EVENT_LOADED = 0x4 };

// A script-defined record sits on a block rounded up to this, so that the
// record of its built-in ancestor starts right where the block ends.
enum { USER_BLOCK_ALIGN = alignof(std::max_align_t) };

// Descriptors of one table, up to its end marker.
static int PropEnd(const ResProp *p) { return p->propType == RESPROP_TYPE_NULL || !p->propName[0]; }

static void EnsureRegistries(void) {
  if (!resType.created) {
    DArrayInit(&resType.rtDArray, sizeof(ResType), "resType.rtDArray");
    resType.created = 1;
  }
  if (!resTypeExt.created) {
    DArrayInit(&resTypeExt.rtDArray, sizeof(ResTypeExt), "resTypeExt.rtDArray");
    resTypeExt.created = 1;
  }
}

// ---- Remembered look-ups ----
//
// The frame asks for type ids and properties by name thousands of times, always with
// the same few names. Both look-ups are remembered here, and forgotten whenever what
// they read changes: a type id for as long as the registry stands, a property for as
// long as no type's property hash changed. The tables are static and constant-
// initialised (modules ask for their type ids before start-up), outside the
// counted allocations.

ResTypeKeptID resTypeKeptIDs[RESTYPE_KEPT_ID_TYPES][RESTYPE_KEPT_ID_HOLDERS];

// Property look-ups by type and name, found by the name's address; an entry holds the
// name's bytes, so a name in a reused buffer is never taken for another. Names past
// PROP_NAME_KEPT characters are not remembered.
enum { PROP_CACHE_SLOTS = 1024, PROP_NAME_KEPT = 31 };
struct KeptProp {
  uint64_t epoch;
  i32 typeID;
  const char *at;
  const ResProp *prop;
  char name[PROP_NAME_KEPT + 1];
};
static KeptProp keptProps[PROP_CACHE_SLOTS];
// Entries of another epoch are empty. 64 bits never wrap, so an answer a caller keeps
// (ResTypeFindPropKept) is never taken for one of a later epoch.
uint64_t resTypePropEpoch = 1;

static void PropsChanged(void) { resTypePropEpoch++; }

static void ForgetLookups(void) {
  memset(resTypeKeptIDs, 0, sizeof resTypeKeptIDs);
  PropsChanged();
}

static void KeepID(i32 id, const i32 *holder, const char *name) {
  if (id < 0 || id >= RESTYPE_KEPT_ID_TYPES) return;
  ResTypeKeptID *slots = resTypeKeptIDs[id];
  for (int i = 0; i < RESTYPE_KEPT_ID_HOLDERS; i++)
    if (!slots[i].holder || slots[i].holder == holder) {
      slots[i] = {holder, name};
      return;
    }
}

void ResTypeInit(void) { EnsureRegistries(); }

void ResTypeUnInit(void) {
  if (!resType.created && !resTypeExt.created) return;
  ForgetLookups();
  for (i32 i = 0; i < ResTypeCount(); i++) {
    ResType *t = ResTypeGet(i);
    if (t->rtPropsSize > 0 && t->rtProps) MemFree(t->rtProps, t->rtPropsSize);
    t->rtProps = NULL;
    HashTableFree(&t->propHash);
  }
  DArrayFree(&resType.rtDArray);
  DArrayFree(&resTypeExt.rtDArray);
  resType.created = resTypeExt.created = 0;
  Log(LOG_BOOT, "ResTypeUnInit: UnInitializing Resource Type Manager\n");
}

i32 ResTypeCount(void) { return resType.created ? resType.rtDArray.count : 0; }

ResType *ResTypeGet(i32 id) {
  if (id < 0 || id >= ResTypeCount()) return NULL;
  return (ResType *)DArrayAt(&resType.rtDArray, id);
}

ResType *ResTypeGetTable(i32 *count) {
  if (count) *count = ResTypeCount();
  return resType.created ? (ResType *)resType.rtDArray.data : NULL;
}

void ResTypeAddPropHash(i32 typeID, ResProp *prop) {
  ResType *t = ResTypeGet(typeID);
  if (!t || !prop) return;
  HashTableAdd(&t->propHash, prop->propNameHash, prop);
  PropsChanged();
}

const ResProp *ResTypeFindProp(i32 typeID, const char *name) {
  const uintptr_t at = (uintptr_t)name;
  KeptProp *e = &keptProps[(u32)((at >> 3) ^ (at >> 13) ^ (u32)typeID * 2654435761u) % PROP_CACHE_SLOTS];
  if (e->epoch == resTypePropEpoch && e->typeID == typeID && e->at == name && strcmp(e->name, name) == 0)
    return e->prop;
  ResType *t = ResTypeGet(typeID);
  if (!t) return NULL;
  const ResProp *prop = (const ResProp *)HashTableFind(&t->propHash, ResPropNameHash(name));
  const size_t length = strnlen(name, PROP_NAME_KEPT + 1);
  if (length <= PROP_NAME_KEPT) {
    e->epoch = resTypePropEpoch;
    e->typeID = typeID;
    e->at = name;
    e->prop = prop;
    memcpy(e->name, name, length + 1);
  }
  return prop;
}

const ResProp *ResTypeFindPropKeptSlow(ResPropKept *kept, i32 typeID, const char *name) {
  kept->prop = ResTypeFindProp(typeID, name);
  kept->typeID = typeID;
  kept->epoch = resTypePropEpoch;
  return kept->prop;
}

i32 ResTypeCreate(const char *name, u32 rtFlags, ResProp *props, ResAllocProcType alloc,
                  ResFreeProcType free, ResInitProcType init, ResLoadedProcType loaded,
                  ResDrawProcType draw, ResCopyProcType copy, i32 parentID) {
  if (!name) name = "";
  if (parentID < 0 && strcasecmp(name, "Res") != 0) parentID = ResTypeID();
  EnsureRegistries();
  if (parentID >= ResTypeCount()) {
    Log(LOG_ERROR, "ResTypeCreate: parent type id %d of '%s' out of range\n", parentID, name);
    SysExit(SYSEXIT_FATAL);
  }
  i32 id = DArrayAdd(&resType.rtDArray);
  ResType *t = ResTypeGet(id);
  memset(t, 0, sizeof *t);
  StrBoundedCopy(t->rtName, name, sizeof t->rtName);
  t->rtFlags = rtFlags;
  t->rtProps = props;
  t->rtAllocProc = alloc;
  t->rtFreeProc = free;
  t->rtInitProc = init;
  t->rtLoadedProc = loaded;
  t->rtDrawProc = draw;
  t->rtCopyProc = copy;
  t->rtParentID = parentID;
  HashTableInit(&t->propHash, RESTYPE_PROPHASH_BYTES, t->rtName);
  for (ResProp *p = props; p && p->propType != RESPROP_TYPE_NULL; p++)
    p->propNameHash = ResPropNameHash(p->propName);
  // Later additions hide earlier ones, so a name declared on several levels
  // resolves to the most distant ancestor's descriptor.
  for (ResType *level = t; level; level = ResTypeGet(level->rtParentID))
    for (ResProp *p = level->rtProps; p && !PropEnd(p); p++)
      HashTableAdd(&t->propHash, p->propNameHash, p);
  PropsChanged();
  Log(LOG_BOOT, "ResTypeCreate: Adding resource %s\n", name);
  return id;
}

i32 ResTypeFind(const char *name) {
  if (!name) return -1;
  for (i32 i = 0; i < ResTypeCount(); i++)
    if (strcasecmp(ResTypeGet(i)->rtName, name) == 0) return i;
  return -1;
}

i32 ResTypeFindCachedSlow(i32 *cached, const char *name) {
  ResType *t = ResTypeGet(*cached);
  if (!t || strcasecmp(t->rtName, name) != 0) *cached = ResTypeFind(name);
  KeepID(*cached, cached, name);
  return *cached;
}

i32 ResTypeExtRegister(const char *ext, i32 typeID) {
  if (typeID < 0 || typeID >= ResTypeCount()) {
    Log(LOG_ERROR, "ResTypeExtRegister: type id out of range\n");
    SysExit(SYSEXIT_FATAL);
  }
  EnsureRegistries();
  ResTypeExt *e = (ResTypeExt *)DArrayAt(&resTypeExt.rtDArray, DArrayAdd(&resTypeExt.rtDArray));
  StrBoundedCopy(e->ext, ext ? ext : "", sizeof e->ext);
  e->typeID = typeID;
  Log(LOG_BOOT, "ResTypeExtRegister: Registering extension %s\n", e->ext);
  return 1;
}

i32 ResTypeByExtension(const char *fileName) {
  if (!fileName || !resTypeExt.created) return -1;
  const char *ext = PathGetExtension(fileName, NULL, 0);
  for (i32 i = 0; i < resTypeExt.rtDArray.count; i++) {
    const ResTypeExt *e = (const ResTypeExt *)DArrayAt(&resTypeExt.rtDArray, i);
    if (strcasecmp(e->ext, ext) == 0) return e->typeID;
  }
  return -1;
}

i32 ResTypeIsA(i32 a, i32 b) {
  i32 n = ResTypeCount();
  if (a < 0 || a >= n || b < 0 || b >= n) return 0;
  // A parent is always older than its child, so the walk ends within n steps.
  for (i32 steps = 0; a >= 0 && a < n && steps <= n; steps++) {
    if (a == b) return 1;
    a = ResTypeGet(a)->rtParentID;
  }
  return 0;
}

i32 ResTypeIsScriptOfOthers(const Res *r) {
  return r && resScriptTypeID >= 0 && ResTypeIsA(r->rTypeID, resScriptTypeID) &&
         r->rScriptID != r->rID;
}

// The record of a type, script-defined or built-in.
static Res *MakeRecord(i32 typeID, const char *name, i32 id, u32 loadFlags) {
  ResType *t = ResTypeGet(typeID);
  if (!t) return NULL;
  if (t->rtFlags & RESTYPE_FLAG_USER_DEFINED)
    return ResTypeUserDefinedCreate(typeID, name, id, loadFlags);
  return t->rtAllocProc ? t->rtAllocProc(name, id, loadFlags) : NULL;
}

Res *ResTypeAllocByTypeID(i32 typeID, i32 id, u32 loadFlags) {
  ResType *t = ResTypeGet(typeID);
  if (!t || !(t->rtFlags & RESTYPE_FLAG_VIRTUAL)) {
    Log(LOG_ERROR, "ResTypeAllocByTypeID: Type \"%s\" is not virtual.\n", t ? t->rtName : "???");
    SysExit(SYSEXIT_FATAL);
  }
  return MakeRecord(typeID, NULL, id, loadFlags);
}

Res *ResTypeAllocByExtension(const char *name, i32 id, i32 *outTypeID, u32 loadFlags) {
  i32 typeID = ResTypeByExtension(name);
  if (typeID < 0) return NULL;
  if (outTypeID) *outTypeID = typeID;
  return MakeRecord(typeID, name, id, loadFlags);
}

static ResType *TypeOf(const Res *r) { return r ? ResTypeGet(r->rTypeID) : NULL; }

void ResTypeCallInit(Res *r, u32 loadFlags) {
  if (!r) return;
  ResPropSetDefaults(r);
  ResType *t = TypeOf(r);
  if (t && t->rtInitProc) t->rtInitProc(r, loadFlags);
}

void ResTypeCallFree(Res *r) {
  ResType *t = TypeOf(r);
  if (t && t->rtFreeProc) t->rtFreeProc(r);
}

Res *ResTypeCallCopy(Res *r, const char *newName) {
  ResType *t = TypeOf(r);
  if (!t) return NULL;
  return t->rtCopyProc ? t->rtCopyProc(r, newName) : ResDuplicate(r, newName);
}

void ResDraw(Res *r, i32 x, i32 y, i32 w, i32 h) {
  ResType *t = TypeOf(r);
  if (t && t->rtDrawProc) t->rtDrawProc(r, x, y, w, h);
}

void ResTypeLoaded(Res *r, u32 loadFlags) {
  if (!r || (r->rFlags & RES_FLAG_LOADED)) return;
  ResType *t = TypeOf(r);
  if (t && t->rtLoadedProc) t->rtLoadedProc(r, loadFlags);
  if (!ResTypeIsScriptOfOthers(r) && resParseEventHook)
    resParseEventHook(r, LOADED_LABEL, EVENT_LOADED);
  r->rFlags |= RES_FLAG_LOADED;
}

ResTypeReadProc ResTypeGetReadProc(i32 typeID) {
  ResType *t = ResTypeGet(typeID);
  return t ? t->rtReadProc : NULL;
}

void ResTypeSetReadProc(i32 typeID, ResTypeReadProc proc) {
  if (ResType *t = ResTypeGet(typeID)) t->rtReadProc = proc;
}

ResTypeWriteProc ResTypeGetWriteProc(i32 typeID) {
  ResType *t = ResTypeGet(typeID);
  return t ? t->rtWriteProc : NULL;
}

void ResTypeSetWriteProc(i32 typeID, ResTypeWriteProc proc) {
  if (ResType *t = ResTypeGet(typeID)) t->rtWriteProc = proc;
}

static void CopyProp(Res *copy, Res *r, const ResProp *p) {
  i32 v;
  ResStr s;
  switch (p->propType) {
    case RESPROP_TYPE_INT:
    case RESPROP_TYPE_BOOL:
      if (ResPropGetInt(r, p->propName, &v)) ResPropSetInt(copy, p->propName, v);
      break;
    case RESPROP_TYPE_STRID:
      if (ResPropGetStrID(r, p->propName, &v)) ResPropSetStrID(copy, p->propName, v);
      break;
    case RESPROP_TYPE_RESID:
      if (ResPropGetResID(r, p->propName, &v)) ResPropSetResID(copy, p->propName, v);
      break;
    case RESPROP_TYPE_STR:
      if (ResPropGetStr(r, p->propName, &s) && s) {
        u32 cap = ResStrSize(s);
        ResStr d = ResStrAlloc((i32)cap);
        memcpy(d, s, cap);
        ResPropSetResStr(copy, p->propName, d);
      }
      break;
    case RESPROP_TYPE_UNDEFINED:
      break;
    default:
      Log(LOG_ERROR, "Uncoded case in %s:%d\n", "restype", __LINE__);
      break;
  }
}

Res *ResDuplicate(Res *r, const char *newName) {
  if (!r) return NULL;
  Res *copy = ResCreateWithPropFileByTypeID(r->rTypeID, 0, newName, NULL);
  for (i32 id = r->rTypeID; ResType *t = ResTypeGet(id); id = t->rtParentID) {
    for (ResProp *p = t->rtProps; p && p->propType != RESPROP_TYPE_NULL; p++)
      if (strcasecmp(p->propName, "id") != 0) CopyProp(copy, r, p);
    if (t->rtParentID == id) break;
  }
  return copy;
}

// The nearest ancestor of a type (itself included) that is not script-defined.
static ResType *BuiltInAncestor(i32 typeID) {
  ResType *t = ResTypeGet(typeID);
  for (i32 steps = 0; t && (t->rtFlags & RESTYPE_FLAG_USER_DEFINED) && steps <= ResTypeCount();
       steps++)
    t = ResTypeGet(t->rtParentID);
  return t && !(t->rtFlags & RESTYPE_FLAG_USER_DEFINED) ? t : NULL;
}

Res *ResTypeUserDefinedCreate(i32 typeID, const char *name, i32 id, u32 loadFlags) {
  ResType *t = ResTypeGet(typeID);
  if (!t) return NULL;
  if (t->rtUserDataSize > 0) {
    i32 size = (i32)(((int64_t)t->rtUserDataSize + USER_BLOCK_ALIGN - 1) / USER_BLOCK_ALIGN *
                     USER_BLOCK_ALIGN);
    u8 *block = (u8 *)ResDataAlloc(size, USER_BLOCK_ALIGN);
    memset(block, 0, (size_t)size);
    u8 *end = block + size;
    for (ResType *level = t; level && (level->rtFlags & RESTYPE_FLAG_USER_DEFINED);
         level = ResTypeGet(level->rtParentID)) {
      for (ResProp *p = level->rtProps; p && !PropEnd(p); p++) {
        if (p->propType != RESPROP_TYPE_STRID && p->propType != RESPROP_TYPE_RESID) continue;
        if (p->propOffset > -4 || -(int64_t)p->propOffset > size) continue;
        i32 none = -1;
        memcpy(end + p->propOffset, &none, sizeof none);
      }
    }
  }
  ResType *base = BuiltInAncestor(typeID);
  if (base && base->rtAllocProc) return base->rtAllocProc(name, id, loadFlags);
  return ResAllocProc(name, id, loadFlags);
}

Res *ResTypeUserDefinedAlloc(const char *name, i32 id, u32 loadFlags) {
  Log(LOG_ERROR, "ResTypeUserDefinedAlloc: This should never get called.\n");
  SysExit(SYSEXIT_FATAL);
}

// The built-in ancestor of r's type; an unregistered type id is fatal.
static ResType *CheckedBase(const Res *r) {
  if (!r || !ResTypeGet(r->rTypeID)) {
    Log(LOG_ERROR,
        "ResTypeUserDefinedAlloc: r->rTypeID %d is not valid. This should never happen.\n",
        r ? r->rTypeID : -1);
    SysExit(SYSEXIT_FATAL);
  }
  return BuiltInAncestor(r->rTypeID);
}

void ResTypeUserDefinedFree(Res *r) {
  ResType *base = CheckedBase(r);
  if (base && base->rtFreeProc) base->rtFreeProc(r);
}

void ResTypeUserDefinedInit(Res *r, u32 loadFlags) {
  ResType *base = CheckedBase(r);
  if (base && base->rtInitProc) base->rtInitProc(r, loadFlags);
  // A resource loaded by name reads its property file in its type's InitProc; one of a type
  // with nothing below it but the base type, whose InitProc reads none, reads it here. One
  // made by a script (ResCreate, ResLoadAs) is given its properties by its maker.
  if (base == ResTypeGet(ResTypeID()) && !(r->rFlags & RES_FLAG_CREATED) &&
      !(loadFlags & RES_LOAD_EMBEDDED))
    ResPropLoad(r, loadFlags);
}

void ResTypeUserDefinedLoaded(Res *r, u32 loadFlags) {
  ResType *base = CheckedBase(r);
  ResType *t = ResTypeGet(r->rTypeID);
  if (t->rtUserDataSize > 0) {
    for (i32 id = r->rTypeID; (t = ResTypeGet(id)) && (t->rtFlags & RESTYPE_FLAG_USER_DEFINED);
         id = t->rtParentID) {
      for (ResProp *p = t->rtProps; p && !PropEnd(p); p++) {
        ResStr s = NULL;
        if (p->propType == RESPROP_TYPE_STR && ResPropGetStr(r, p->propName, &s) && !s)
          ResPropSetResStr(r, p->propName, ResStrAlloc(4096));
      }
    }
  }
  if (base && base->rtLoadedProc) base->rtLoadedProc(r, loadFlags);
}

void ResTypeUserDefinedDraw(Res *r, i32 x, i32 y, i32 w, i32 h) {
  ResType *base = CheckedBase(r);
  if (base && base->rtDrawProc) base->rtDrawProc(r, x, y, w, h);
}

Res *ResTypeUserDefinedCopy(Res *r, const char *newName) { return NULL; }
