// Resource records (stand-in declarations until the module lands: only what
// callers so far need).
#pragma once

#include "core/common.h"

// The header of every resource record; a type's own fields follow it directly.
struct Res {
  i32 rID;          // resource id; property "ID"
  Res *rHashNext;   // next resource of the same id slot
  char *rName;      // pool text; NULL when unnamed
  i32 rTypeID;      // index into the type registry
  u32 rFlags;       // RES_FLAG_*
  i32 rScriptID;    // Script resource handling this resource's events, -1 for none
  u32 rLoadTicks;   // engine time when ResByName finished loading it, else 0
};

enum {
  RES_ID_SLOTS = 16384,      // slots of the id table; the id's low 14 bits
  RES_ID_SLOT_MASK = 0x3FFF,
};

// The id table: RES_ID_SLOTS chain heads, NULL when the manager is down.
extern Res **resIDTable;

// The code module installs the event dispatch here (ResParseEvent); until then events do nothing.
typedef int (*ResParseEventProc)(Res *r, const char *label, u32 bit);
extern ResParseEventProc resParseEventHook;
// The Script module stores its type id here. -1 until it registers.
extern i32 resScriptTypeID;

// The live resource with this id, or NULL (negative or stale ids).
inline Res *ResByID(i32 id) {
  if (id < 0 || !resIDTable) return NULL;
  Res *r = resIDTable[id & RES_ID_SLOT_MASK];
  return (r && r->rID == id) ? r : NULL;
}
