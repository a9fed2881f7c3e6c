// The resource built-ins: game paths, creating, finding, saving and loading
// resources, firing another resource's event, property access, binding a local
// to a resource property and the types the start-up script defines.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cvar.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/propfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/interp.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

// The built-in fires a label whatever its bit.
static const u32 kEventBit = CODE_EVENT_ALWAYS;

// The event sees what the caller's aliased locals hold, and the caller what the event left.
static void ParseEventWithAliases(Res *r, SSTR *shared, const char *text) {
  FunctionAliasTransfer(FUNCTION_ALIAS_STORE);
  // A public label is passed on as the shared string itself; any other label goes by plain text.
  if (shared) CodeParseEvent(r, shared, kEventBit);
  else ResParseEvent(r, text, kEventBit);
  FunctionAliasTransfer(FUNCTION_ALIAS_LOAD);
}

// A label that is no public string goes by a copy of its text.
static void ParseEventByCopy(Res *r, uintptr_t label) {
  // The copy belongs to this frame, so the text stays valid until the event has returned, whatever
  // happens to the script's own string.
  const std::string copy = FnStrText(label);
  ParseEventWithAliases(r, nullptr, copy.c_str());
}

// The resource whose event a call fires, or NULL: then the call fires nothing and gives 0.
static Res *EventResource(const InterpVar *args) {
  // The string check is what allows callers to treat the second argument's value as an SSTR
  // pointer.
  if (args[0].ivType == CODE_TYPE_NONE || args[1].ivType != CODE_TYPE_STR) return nullptr;
  return ResByID((i32)(u32)args[0].ivValue);
}

// A null label, a number of 0 or below, or missing text all send FnResParseEvent down the copying
// path.
static bool IsPublic(const SSTR *label) { return label && label->sNum > 0 && label->sText; }

// Describes the event in call instead of firing it here. It declines, leaving call untouched, when
// there is no resource, the label is not public or aliases exist: aliased locals need the store
// and load that ParseEventWithAliases puts around an event.
bool FunctionEventCall(InterpVar *args, InterpEventCall *call) {
  Res *r = EventResource(args);
  SSTR *label = (SSTR *)args[1].ivValue;
  // The test of r comes first because label is known to be a string only when EventResource
  // succeeded.
  if (!r || !IsPublic(label) || FunctionRunAliasCount()) return false;
  *call = {r, label, kEventBit};
  return true;
}

// Fires the event before returning. A result of 1 means that the resource was found and the label
// was handed over, not that the resource has such a label.
void FnResParseEvent(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  Res *r = EventResource(args);
  if (!r) return;
  SSTR *label = (SSTR *)args[1].ivValue;
  if (IsPublic(label)) {
    // The event may drop the last string holding the label: a reference of our
    // own keeps it, given back by a fatal stop that unwinds (the fuzz builds) too.
    struct Hold {
      SSTR *s;
      ~Hold() { SStrDropRef(s); }
    } hold = {SStrRef(label)};
    ParseEventWithAliases(r, label, label->sText);
  } else {
    ParseEventByCopy(r, args[1].ivValue);
  }
  result->icValue = 1;
}

void FnResPropAlias(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  Res *r = ResByID((i32)(u32)args[0].ivValue);
  if (!r) return;
  const char *propName = FnArgStr(&args[1]);
  const char *localName = FnArgStr(&args[2]);
  // A missing name is looked up as an empty one, so it takes the same logged failure path as an
  // unknown property.
  const ResProp *prop = ResPropFind(r, propName ? propName : "");
  if (!prop) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnResPropAlias: No such property %s\n", propName ? propName : "");
    return;
  }
  InterpVar *local = FunctionLocalByName(localName);
  if (!local) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnResPropAlias: No such local %s\n", localName ? localName : "");
    return;
  }
  // The resource is remembered by ID but the property by pointer, so that descriptor row must stay
  // in place for as long as the alias lives.
  FunctionAliasAdd(local, ResPropAliasProc, (uintptr_t)(u32)r->rID, (uintptr_t)prop);
  result->icValue = 1;
}

// Going through u32 keeps a negative result from being sign-extended in a wide cell: -1 is stored
// as 0xFFFFFFFF, which reads back as -1.
static void SetInt(InterpCell *result, i32 v) { result->icValue = (u32)v; }

static Res *ArgRes(const InterpVar *arg) { return ResByID((i32)(u32)arg->ivValue); }

// The result is -1 whether or not a path was pushed, so a script cannot tell the cases apart.
void FnAddGamePath(InterpCell *result, InterpVar *args) {
  const char *path = FnArgStr(&args[0]);
  if (path) XFilePushPath(path);
  SetInt(result, -1);
}

// Shared body of the two save built-ins, which differ only in mode. A dead ID or missing file name
// gives 0 without attempting a save.
static void SaveAs(InterpCell *result, InterpVar *args, u32 mode) {
  Res *r = ArgRes(&args[0]);
  const char *fileName = FnArgStr(&args[1]);
  SetInt(result, r && fileName ? ResSaveAs(r, fileName, mode) : 0);
}

void FnResSaveAsAbs(InterpCell *result, InterpVar *args) { SaveAs(result, args, XFILE_MODE_NOSEARCH); }

void FnResSaveAs(InterpCell *result, InterpVar *args) { SaveAs(result, args, 0); }

void FnResLoadAs(InterpCell *result, InterpVar *args) {
  const char *typeName = FnArgStr(&args[0]);
  const char *resName = FnArgStr(&args[1]);
  const char *fileName = FnArgStr(&args[2]);
  SetInt(result, typeName && resName && fileName ? ResLoadAs(typeName, resName, fileName) : 0);
}

// The type a script names for a new resource; an unknown one ends the engine.
static i32 CreateTypeID(const char *typeName) {
  i32 typeID = ResTypeFind(typeName ? typeName : "");
  if (typeID < 0) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "FnResCreate: no type '%s'.\n", typeName ? typeName : "");
    // SysExit does not return, so callers can use the type ID without checking it.
    SysExit(SYSEXIT_FATAL);
  }
  return typeID;
}

void FnResCreate(InterpCell *result, InterpVar *args) {
  i32 typeID = CreateTypeID(FnArgStr(&args[0]));
  Res *r = ResCreateWithPropFileByTypeID(typeID, 0, FnArgStr(&args[1]), NULL);
  // With no property file given, the loaded step is run here and the resource is marked as made by
  // a script; FnResCreateWithPropFile does neither itself.
  ResTypeLoaded(r, 0);
  r->rFlags |= RES_FLAG_SCRIPT_CREATED;
  SetInt(result, r->rID);
}

void FnResCreateWithPropFile(InterpCell *result, InterpVar *args) {
  i32 typeID = CreateTypeID(FnArgStr(&args[0]));
  Res *r = ResCreateWithPropFileByTypeID(typeID, 0, FnArgStr(&args[1]), FnArgStr(&args[2]));
  SetInt(result, r->rID);
}

void FnResValid(InterpCell *result, InterpVar *args) { SetInt(result, ArgRes(&args[0]) ? 1 : 0); }

void FnResByName(InterpCell *result, InterpVar *args) {
  const char *name = FnArgStr(&args[0]);
  Res *r = name ? ResByName(name, 0) : NULL;
  SetInt(result, r ? r->rID : -1);
}

// Unlike FnResByName, a failed look-up gives the script's own second argument, returned as it is
// without checking that it names a live resource.
void FnResByNameFallbackID(InterpCell *result, InterpVar *args) {
  const char *name = FnArgStr(&args[0]);
  Res *r = name ? ResByName(name, RES_LOAD_MAY_FAIL) : NULL;
  SetInt(result, r ? r->rID : (i32)(u32)args[1].ivValue);
}

void FnResDraw(InterpCell *, InterpVar *args) {
  if (Res *r = ArgRes(&args[0])) ResDraw(r, (i32)(u32)args[1].ivValue, (i32)(u32)args[2].ivValue, -1, -1);
}

void FnResActive(InterpCell *result, InterpVar *args) {
  Res *r = ArgRes(&args[0]);
  // A load tick equal to the clock already counts: with rLoadTicks at 500 the result is 0 at time
  // 499 and 1 at time 500.
  SetInt(result, r && r->rLoadTicks <= systemTime ? 1 : 0);
}

void FnResName(InterpCell *result, InterpVar *args) {
  Res *r = ArgRes(&args[0]);
  result->icValue = (uintptr_t)FnStr(r && r->rName ? r->rName : "");
}

// Logs a failed property access with one of the constant messages below.
static void PropFail(const char *message, const Res *r, const char *propName) {
  // The message is used as the format, so it must hold exactly three %s, filled with the run name,
  // resource name and property name in that order.
  Log(LOG_DEBUG, message, FnRunName(), r->rName ? r->rName : "", propName);
}

void FnResPropGetInt(InterpCell *result, InterpVar *args) {
  Res *r = ArgRes(&args[0]);
  const char *name = FnArgStr(&args[1]);
  i32 v = 0;
  // A dead resource gives 0 silently; only a live one that refuses the property is logged. The
  // reset discards whatever the failed getter may have left in v.
  if (r && !ResPropGetInt(r, name ? name : "", &v)) {
    PropFail("ResPropGetInt: %s %s cant get property %s\n", r, name ? name : "");
    v = 0;
  }
  SetInt(result, v);
}

// Sets an int-sized property through setter; message is its failure line.
static void SetNumber(InterpCell *result, InterpVar *args, int (*setter)(Res *, const char *, i32),
                      const char *message) {
  Res *r = ArgRes(&args[0]);
  const char *name = FnArgStr(&args[1]);
  // The setter runs only for a live resource, so a dead ID gives 0 with no log line.
  int ok = r ? setter(r, name ? name : "", (i32)(u32)args[2].ivValue) : 0;
  if (r && !ok) PropFail(message, r, name ? name : "");
  SetInt(result, ok ? 1 : 0);
}

void FnResPropSetInt(InterpCell *result, InterpVar *args) {
  SetNumber(result, args, ResPropSetInt, "ResPropSetInt: %s %s cant set property %s\n");
}

void FnResPropGetStr(InterpCell *result, InterpVar *args) {
  Res *r = ArgRes(&args[0]);
  const char *name = FnArgStr(&args[1]);
  ResStr s = NULL;
  if (r && !ResPropGetStr(r, name ? name : "", &s)) {
    PropFail("ResPropGetResStr: %s %s cant get property %s\n", r, name ? name : "");
    s = NULL;
  }
  result->icValue = (uintptr_t)FnStr(s ? s : "");
}

void FnResPropSetStr(InterpCell *result, InterpVar *args) {
  Res *r = ArgRes(&args[0]);
  const char *name = FnArgStr(&args[1]);
  const char *text = FnArgStr(&args[2]);
  // Missing text is stored as an empty string, so a script can clear the property this way.
  int ok = r ? ResPropCopyStr(r, name ? name : "", text ? text : "") : 0;
  if (r && !ok) PropFail("ResPropSetStr: %s %s cant set property %s\n", r, name ? name : "");
  SetInt(result, ok ? 1 : 0);
}

void FnResPropGetResID(InterpCell *result, InterpVar *args) {
  Res *r = ArgRes(&args[0]);
  const char *name = FnArgStr(&args[1]);
  // Failure is -1 here, not the 0 of FnResPropGetInt, matching the "no resource" result of
  // FnResByName.
  i32 v = -1;
  if (r && !ResPropGetResID(r, name ? name : "", &v)) {
    PropFail("ResPropGetResID: %s %s cant get property %s\n", r, name ? name : "");
    v = -1;
  }
  SetInt(result, r ? v : -1);
}

void FnResPropSetResID(InterpCell *result, InterpVar *args) {
  SetNumber(result, args, ResPropSetResID, "ResPropSetResID: %s %s cant set property %s\n");
}

// The type the start-up script is defining: one at a time.
enum {
  // One row is kept for the terminator, so a single definition can add at most 1168 properties.
  TYPE_PROP_LIMIT = 1169,  // rows, the terminator included
  TYPE_PROP_NAME_MAX = 63,
};
// Rows are full descriptors, larger on 64-bit than the 0x20000 bytes a 32-bit
// build reserved, so the buffer is sized by rows to keep the same limit.
static const size_t kTypePropBytes = (size_t)TYPE_PROP_LIMIT * sizeof(ResProp);
// -1 means that no type is open. The other four variables must then be at their resting values,
// which FnResTypeStart partly checks and FnResTypeEnd restores.
static i32 _rtID = -1;
// Scratch rows of a new type; stays NULL while an existing type is being redefined.
static ResProp *_rtProps = NULL;
static i32 _rtPropCurrentEntry = 0;
// Zero or negative: properties lie below the record, and each new one moves this further down.
static i32 _rtPropCurrentOffset = 0;
static int _rtRedefine = 0;

// Takes exactly one string for fmt, so messages with nothing to insert end in %s and are given an
// empty string.
BRUME_NORETURN static void TypeFatal(const char *fmt, const char *arg) {
  FnLogRunName(LOG_ERROR);
  Log(LOG_ERROR, fmt, arg);
  SysExit(SYSEXIT_FATAL);
}

// Opens a type for the FnResTypeAddProp calls that follow, until FnResTypeEnd closes it. A new
// name is created with a row buffer; a known name switches to redefinition, where properties are
// only compared with the existing ones.
void FnResTypeStart(InterpCell *result, InterpVar *args) {
  const char *parentArg = FnArgStr(&args[0]);
  const char *typeArg = FnArgStr(&args[1]);
  const char *parentName = parentArg ? parentArg : "";
  const char *typeName = typeArg ? typeArg : "";
  if (!systemTypeCreationAllowed)
    TypeFatal("FnResTypeStart: Type creation only allowed in autoexec.q7!\n%s", "");
  i32 parentID = -1;
  // An empty parent name is allowed and leaves parentID at -1, meaning no parent.
  if (*parentName) {
    parentID = ResTypeFind(parentName);
    if (parentID < 0) TypeFatal("FnResTypeStart: No parent type of name '%s' exists.\n", parentName);
  }
  if (_rtID != -1) {
    ResType *open = ResTypeGet(_rtID);
    if (open) TypeFatal("FnResTypeStart: previous resource type '%s' was not ended.\n", open->rtName);
    TypeFatal("FnResTypeStart: _rtID>0 but not a valid type, this should never happen.\n%s", "");
  }
  if (_rtProps)
    TypeFatal("FnResTypeStart: _rtID==-1 but _rtProps != NULL, this should never happen.\n%s", "");
  if (_rtPropCurrentEntry != 0)
    TypeFatal("FnResTypeStart: _rtID==-1 but _rtPropCurrentEntry != 0, this should never happen.\n%s", "");
  if (_rtPropCurrentOffset != 0)
    TypeFatal("FnResTypeStart: _rtID==-1 but _rtPropCurrentOffset != 0, this should never happen.\n%s", "");
  // New properties start below the parent's, so both share one block. With a parent size of 12 the
  // offset starts at -12, a first int lands at -16, and FnResTypeEnd records a size of 16.
  if (parentID >= 0) _rtPropCurrentOffset = -ResTypeGet(parentID)->rtUserDataSize;
  i32 existing = ResTypeFind(typeName);
  if (existing >= 0) {
    _rtID = existing;
    _rtRedefine = 1;
  } else {
    _rtID = ResTypeCreate(typeName, RESTYPE_FLAG_VIRTUAL | RESTYPE_FLAG_USER_DEFINED, NULL,
                          ResTypeUserDefinedAlloc, ResTypeUserDefinedFree, ResTypeUserDefinedInit,
                          ResTypeUserDefinedLoaded, ResTypeUserDefinedDraw,
                          ResTypeUserDefinedCopy, parentID);
    // Only this branch has a buffer, so rows may be written only when _rtRedefine is 0.
    _rtProps = (ResProp *)ScratchAlloc(kTypePropBytes);
    memset(_rtProps, 0, kTypePropBytes);
  }
  SetInt(result, 0);
}

void FnResTypeAddProp(InterpCell *result, InterpVar *args) {
  const char *nameArg = FnArgStr(&args[0]);
  const char *propName = nameArg ? nameArg : "";
  i32 propType = (i32)(u32)args[1].ivValue;
  u32 propFlags = (u32)args[2].ivValue;
  if (_rtID == -1)
    TypeFatal("FnResTypeAddProp: Trying to add prop %s and no resource type is open - call "
              "ResTypeStart() first\n",
              propName);
  ResType *t = ResTypeGet(_rtID);
  if (!t) TypeFatal("FnResTypeEnd: no type started!\n%s", "");
  // Counted before the limit test, so the value is one-based and the row is written at index count
  // - 1.
  _rtPropCurrentEntry += 1;
  if (_rtPropCurrentEntry >= TYPE_PROP_LIMIT) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR,
        "FnResTypeAddProp: maximum properties (%d) exceeded in type '%s'. _rtPropCurrentEntry = "
        "%d.\n",
        (int)TYPE_PROP_LIMIT, t->rtName, (int)_rtPropCurrentEntry);
    SysExit(SYSEXIT_FATAL);
  }
  // A name of 63 characters still fits, as the buffer has one more byte for the terminator.
  if (strlen(propName) > TYPE_PROP_NAME_MAX)
    TypeFatal("FnResTypeAddProp: property name exceeded maximum length in type '%s'.\n", t->rtName);
  char name[TYPE_PROP_NAME_MAX + 1];
  StrBoundedCopy(name, propName, sizeof name);
  // Lowering happens before the hash below and before the row is built, so both use the same
  // spelling. The unsigned char cast matters because tolower is undefined for negative characters
  // other than EOF.
  if (cvarForcePropNameLower && cvarForcePropNameLower->number.i)
    for (char *c = name; *c; c++) *c = (char)tolower((unsigned char)*c);
  if (_rtRedefine) {
    // A redefinition must name a known property of the same type. Flags are not compared, and no
    // row or offset changes.
    const ResProp *old = (const ResProp *)HashTableFind(&t->propHash, ResPropNameHash(name));
    if (!old || old->propType != propType) {
      FnLogRunName(LOG_ERROR);
      Log(LOG_ERROR,
          "FnResTypeAddProp: property name '%s' does not match existing definition for res type "
          "'%s'.\n",
          name, t->rtName);
      SysExit(SYSEXIT_FATAL);
    }
    SetInt(result, 0);
    return;
  }
  i32 def = 0;
  switch (propType) {
    case RESPROP_TYPE_INT:
    case RESPROP_TYPE_STR:
    case RESPROP_TYPE_BOOL: def = 0; break;
    case RESPROP_TYPE_STRID:
    // ID properties default to -1, since 0 could be a real ID.
    case RESPROP_TYPE_RESID: def = -1; break;
    default:
      FnLogRunName(LOG_ERROR);
      Log(LOG_ERROR, "FnResTypeAddProp: Invalid property type '%d' in type '%s'.\n", (int)propType,
          t->rtName);
      SysExit(SYSEXIT_FATAL);
  }
  i32 size = 4;
  if (propType == RESPROP_TYPE_STR) {
    // A string property holds a pointer: 8 bytes here, aligned below the record.
    const i32 ptr = (i32)sizeof(ResStr);
    size = ptr;
    // Moves down by one pointer and rounds the distance up to a pointer multiple. From -12 with
    // 8-byte pointers, (12 + 15) / 8 * 8 is 24, so the string sits at -24 and four bytes of
    // padding stay unused above it.
    _rtPropCurrentOffset = -((-_rtPropCurrentOffset + ptr + ptr - 1) / ptr * ptr);
  } else {
    _rtPropCurrentOffset -= 4;
  }
  _rtProps[_rtPropCurrentEntry - 1] =
      ResPropRow(name, propType, ResPropAt{_rtPropCurrentOffset, size}, def, propFlags);
  SetInt(result, 0);
}

void FnResTypeAddExt(InterpCell *result, InterpVar *args) {
  const char *ext = FnArgStr(&args[0]);
  // With no open type or no extension this does nothing, whereas FnResTypeAddProp stops the engine
  // when no type is open.
  if (_rtID != -1 && ext) ResTypeExtRegister(ext, _rtID);
  SetInt(result, 0);
}

// Closes the open type. For a new one it moves the rows from scratch to a heap table of exact size
// and registers them; a redefinition only resets the state.
void FnResTypeEnd(InterpCell *result, InterpVar *) {
  if (_rtID == -1) TypeFatal("FnResTypeEnd: no type started!\n%s", "");
  if (!_rtRedefine) {
    ResType *t = ResTypeGet(_rtID);
    i32 count = _rtPropCurrentEntry;
    i32 bytes = (i32)(((size_t)count + 1) * sizeof(ResProp));
    ResProp *table = (ResProp *)MemAlloc((size_t)bytes);
    // Rows beyond the count are still zero: the terminator comes with them.
    memcpy(table, _rtProps, (size_t)bytes);
    t->rtProps = table;
    t->rtPropsSize = bytes;
    // The distance down to the lowest property, so it covers the parent's data and any padding
    // too.
    t->rtUserDataSize = -_rtPropCurrentOffset;
    for (i32 k = 0; k < count; k++) {
      table[k].propNameHash = ResPropNameHash(table[k].propName);
      // Registration passes the address of the heap row, so it must follow the copy, and the table
      // must not move afterwards.
      ResTypeAddPropHash(_rtID, &table[k]);
    }
    ScratchFree(_rtProps, kTypePropBytes);
  }
  // The next FnResTypeStart stops the engine if the ID, buffer, count or offset is left over, so
  // they are cleared on both paths.
  _rtID = -1;
  _rtProps = NULL;
  _rtRedefine = 0;
  _rtPropCurrentEntry = 0;
  _rtPropCurrentOffset = 0;
  SetInt(result, 0);
}

void FnUniqueName(InterpCell *result, InterpVar *args) {
  const char *prefix = FnArgStr(&args[0]);
  char name[1024];
  do {
    // Four calls in this order, so a seeded game draws the same names.
    u32 a = (u32)rand(), b = (u32)rand(), c = (u32)rand(), d = (u32)rand();
    // rand may give as few as 15 bits, so the shifts spread four draws over 32 bits. Draws of 1,
    // 2, 3 and 4 give 0x4030201, and the name ends in 4030201.
    u32 v = a ^ (b << 8) ^ (c << 16) ^ (d << 24);
    snprintf(name, sizeof name, "%s%X", prefix ? prefix : "", v);
  } while (ResByName(name, RES_LOAD_FIND_ONLY));
  result->icValue = (uintptr_t)FnStr(name);
}

void FnMark(InterpCell *, InterpVar *args) {
  if (const char *label = FnArgStr(&args[0])) ResMark(label);
}

void FnRelease(InterpCell *, InterpVar *args) {
  const char *label = FnArgStr(&args[0]);
  if (!label) return;
  // The release has to come first, because the range forgotten below starts at the pool position
  // it leaves behind.
  ResRelease(label);
  // The pool is bump-allocated: what lies between its new end of use and its end
  // was given back, and a script's thing must not keep pointing there.
  if (ResPool *pool = resPoolCurrent) InterpForgetThings(pool->cur, pool->base + pool->size);
}
