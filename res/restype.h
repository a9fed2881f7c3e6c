// The resource type registry: types with their procedure slots and property
// tables, file extensions, derivation, the "@LOADED" step and the procedures of
// script-defined types.
#pragma once

#include "core/common.h"
#include "core/hashtable.h"
#include "res/res.h"
#include "res/resprop.h"

struct XFile;

enum {
  RESTYPE_FLAG_VIRTUAL = 1,       // may be created by type id
  RESTYPE_FLAG_USER_DEFINED = 2,  // script-defined
  RESTYPE_NAME_MAX = 127,
  RESTYPE_EXT_MAX = 15,
  RESTYPE_PROPHASH_BYTES = 2048,  // 512 buckets
};

typedef Res *(*ResAllocProcType)(const char *name, i32 id, u32 loadFlags);
typedef void (*ResFreeProcType)(Res *r);
typedef void (*ResInitProcType)(Res *r, u32 loadFlags);
typedef void (*ResLoadedProcType)(Res *r, u32 loadFlags);
typedef void (*ResDrawProcType)(Res *r, i32 x, i32 y, i32 w, i32 h);
typedef Res *(*ResCopyProcType)(Res *r, const char *newName);
// Reads an embedded block of this type instead of the property reader.
typedef int (*ResTypeReadProc)(Res *r, Res *owner, XFile *file);
// Writes the whole resource instead of the property writer.
typedef int (*ResTypeWriteProc)(Res *r, XFile *file);

struct ResType {
  char rtName[RESTYPE_NAME_MAX + 1];  // compared without case
  u32 rtFlags;
  ResProp *rtProps;                   // NULL, or a table ending at RESPROP_TYPE_NULL / empty name
  i32 rtPropsSize;                    // bytes of a run-time table (freed at shutdown); 0 for static
  ResAllocProcType rtAllocProc;
  ResFreeProcType rtFreeProc;
  ResInitProcType rtInitProc;
  ResLoadedProcType rtLoadedProc;
  ResDrawProcType rtDrawProc;
  ResCopyProcType rtCopyProc;
  ResTypeReadProc rtReadProc;
  ResTypeWriteProc rtWriteProc;
  i32 rtParentID;                     // -1 only for a root
  i32 rtUserDataSize;                 // script-defined: bytes of property data below each record
  HashTable propHash;                 // property name hash -> descriptor, own and inherited
};

struct ResTypeExt {
  char ext[RESTYPE_EXT_MAX + 1];  // without its dot; compared without case
  i32 typeID;
};

struct ResTypeRegistry {
  DArray rtDArray;
  i32 created;
};

extern ResTypeRegistry resType;     // ResType records; a type id is an index
extern ResTypeRegistry resTypeExt;  // ResTypeExt records; the first match wins

// Creates both registries (once).
void ResTypeInit(void);
// Frees run-time tables, every propHash and both registries.
void ResTypeUnInit(void);
// Registers a type; parentID < 0 means "Res" (unless the name is "Res"). Returns its id.
i32 ResTypeCreate(const char *name, u32 rtFlags, ResProp *props, ResAllocProcType alloc,
                  ResFreeProcType free, ResInitProcType init, ResLoadedProcType loaded,
                  ResDrawProcType draw, ResCopyProcType copy, i32 parentID);
// The record of type id, or NULL for an id out of range.
ResType *ResTypeGet(i32 id);
// The record array and, when count is given, the number of types.
ResType *ResTypeGetTable(i32 *count);
// Number of registered types.
i32 ResTypeCount(void);
// First type whose name equals name without case, else -1.
i32 ResTypeFind(const char *name);
// Per type id, the variables (and the name each was asked with) that ResTypeFindCached
// found that type for; emptied when the registry is taken down.
enum { RESTYPE_KEPT_ID_TYPES = 256, RESTYPE_KEPT_ID_HOLDERS = 2 };
struct ResTypeKeptID {
  const i32 *holder;
  const char *name;
};
extern ResTypeKeptID resTypeKeptIDs[RESTYPE_KEPT_ID_TYPES][RESTYPE_KEPT_ID_HOLDERS];
// ResTypeFindCached when *cached is not a kept answer for this holder and name.
i32 ResTypeFindCachedSlow(i32 *cached, const char *name);
// The id of the type called name: *cached while it still names that type (tests
// rebuild the registry), else found by name and kept in *cached; -1 when none is.
// Type ids are asked for thousands of times a frame: once found, a holder is answered
// without comparing names until the registry is taken down, so name must be the same
// unchanging text at every call (callers pass literals).
inline i32 ResTypeFindCached(i32 *cached, const char *name) {
  const i32 id = *cached;
  if ((u32)id < RESTYPE_KEPT_ID_TYPES) {
    const ResTypeKeptID *k = resTypeKeptIDs[id];
    if ((k[0].holder == cached && k[0].name == name) || (k[1].holder == cached && k[1].name == name))
      return id;
  }
  return ResTypeFindCachedSlow(cached, name);
}
// The descriptor of the type's property called name (exact case, through its adler32
// in propHash), or NULL; remembered by type and name until a propHash changes.
const ResProp *ResTypeFindProp(i32 typeID, const char *name);
// Moves whenever a type's propHash changes or the registry is taken down; never 0.
extern uint64_t resTypePropEpoch;
// What ResTypeFindProp gave a caller that asks for one name again and again (a
// literal, or a code block's string constant), with the type and the epoch it
// was found in; zeroed, it holds nothing.
struct ResPropKept {
  i32 typeID;
  uint64_t epoch;
  const ResProp *prop;
};
// ResTypeFindPropKept when *kept holds no answer for typeID in this epoch.
const ResProp *ResTypeFindPropKeptSlow(ResPropKept *kept, i32 typeID, const char *name);
// ResTypeFindProp(typeID, name) through *kept, which must be asked with the same
// text every time: while no propHash has changed, a type's answer is kept there
// and given without looking at the name.
inline const ResProp *ResTypeFindPropKept(ResPropKept *kept, i32 typeID, const char *name) {
  if (kept->typeID == typeID && kept->epoch == resTypePropEpoch) return kept->prop;
  return ResTypeFindPropKeptSlow(kept, typeID, name);
}
// Enters a property descriptor in a type's propHash (script-defined types add theirs late).
void ResTypeAddPropHash(i32 typeID, ResProp *prop);
// Registers a file extension for a type; an out-of-range type is fatal. Returns 1.
i32 ResTypeExtRegister(const char *ext, i32 typeID);
// Type id by the file name's extension, else -1.
i32 ResTypeByExtension(const char *fileName);
// 1 if type a is b or derives from it.
i32 ResTypeIsA(i32 a, i32 b);
// Makes a record of a virtual type; a non-virtual type is fatal.
Res *ResTypeAllocByTypeID(i32 typeID, i32 id, u32 loadFlags);
// Makes a record of the type the name's extension selects; NULL when none does.
Res *ResTypeAllocByExtension(const char *name, i32 id, i32 *outTypeID, u32 loadFlags);
// Defaults, then the type's InitProc.
void ResTypeCallInit(Res *r, u32 loadFlags);
// The type's FreeProc.
void ResTypeCallFree(Res *r);
// The type's CopyProc, or ResDuplicate.
Res *ResTypeCallCopy(Res *r, const char *newName);
// The type's DrawProc; w and h -1 when no size is given.
void ResDraw(Res *r, i32 x, i32 y, i32 w, i32 h);
// 1 for a Script resource that serves other resources (it gets no events of its own).
i32 ResTypeIsScriptOfOthers(const Res *r);
// LoadedProc and "@LOADED", once per resource.
void ResTypeLoaded(Res *r, u32 loadFlags);
ResTypeReadProc ResTypeGetReadProc(i32 typeID);
void ResTypeSetReadProc(i32 typeID, ResTypeReadProc proc);
ResTypeWriteProc ResTypeGetWriteProc(i32 typeID);
void ResTypeSetWriteProc(i32 typeID, ResTypeWriteProc proc);
// A property-by-property copy under a new name.
Res *ResDuplicate(Res *r, const char *newName);

// Procedures of script-defined types.
// Zeroed property block below the record of the nearest built-in ancestor.
Res *ResTypeUserDefinedCreate(i32 typeID, const char *name, i32 id, u32 loadFlags);
Res *ResTypeUserDefinedAlloc(const char *name, i32 id, u32 loadFlags);
void ResTypeUserDefinedFree(Res *r);
void ResTypeUserDefinedInit(Res *r, u32 loadFlags);
void ResTypeUserDefinedLoaded(Res *r, u32 loadFlags);
void ResTypeUserDefinedDraw(Res *r, i32 x, i32 y, i32 w, i32 h);
Res *ResTypeUserDefinedCopy(Res *r, const char *newName);
