// The Script resource: the event code of a resource, an ordered list of labels
// ("@create", "@mousedown"...) with their bodies, compiled when read and
// written back as source. It comes from a script file (".q7") or from a block
// embedded in another resource's property file.
#pragma once

#include "core/common.h"
#include "res/res.h"

struct PROPERTY;
struct XFile;

enum {
  SCRIPT_LABEL_MAX = 1023,     // characters of a label
  SCRIPT_BODY_BYTES = 131072,  // a body, braces included, stays below this
};

struct Script {
  Res res;
  PROPERTY *scPList;  // the labels: name = label, value = body source or its CodeBlock
  u32 scEventMask;    // event bits of the labels that compiled
  i32 scOwnerID;      // the resource whose events this Script serves; -1 until read
  PROPERTY *scSource; // each label's body as read, written back while it cannot be decompiled
};

// Reads script text at the file's position into script's list, compiles the
// "@" labels and fires "@setup" on owner. A broken text is fatal (314).
int ScriptRead(Res *script, Res *owner, XFile *file);
// Writes the Script back as "{", each label and its source, "}"; 0 when it has no owner.
int ScriptWrite(Res *script, XFile *file);
// A zeroed Script from the current pool, with rScriptID and scOwnerID -1; NULL under
// RES_LOAD_MAY_FAIL when there is no such file.
Res *ScriptAlloc(const char *name, i32 id, u32 loadFlags);
// Frees every label of the list, head first.
void ScriptFree(Res *r);
// The base InitProc, then the Script serves itself; a named Script reads its
// file (an unopenable file is fatal, 314).
void ScriptInitProc(Res *r, u32 loadFlags);
// The type id of "Script" (extension "q7"), registering the type on first use.
i32 ScriptTypeID(void);
