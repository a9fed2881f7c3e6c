// The gui-tree built-ins: a gui's parent, first child and siblings, the draw-order
// moves, looking guis up by the names their parents give them, and appending a child.
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "gui/gui.h"
#include "res/res.h"
#include "script/interp.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

namespace {

enum { GUI_NAME_BYTES = 1024 };

void SetID(InterpCell *result, i32 id) { result->icValue = (u32)id; }

Gui *ArgGui(const InterpVar *arg) { return GuiByID((i32)(u32)arg->ivValue); }

// The running script's SELF: its index in the system-variable table is its
// variable number, fixed once the script engine has started.
Res *SelfRes(void) {
  const cSysVar *table = CodeSysVarTable();
  i32 n = CodeSysVarCount();
  for (i32 i = 0; i < n && interpVars; i++)
    if (strcmp(table[i].cText, "SELF") == 0) return ResByID((i32)(u32)interpVars[i].ivValue);
  return nullptr;
}

// The resource named "%s/%s" of the gui's name and name, without loading anything;
// a name too long for the buffer names nothing.
Res *FindByPath(const Res *owner, const char *name) {
  char path[GUI_NAME_BYTES];
  int n = snprintf(path, sizeof path, "%s/%s", owner->rName ? owner->rName : "", name);
  if (n < 0 || n >= (int)sizeof path) return nullptr;
  return ResByName(path, RES_LOAD_FIND_ONLY);
}

// A relative of SELF (generations up) by name; -1 and a log line when it has none.
void ByNameFrom(InterpCell *result, const InterpVar *arg, int generations, const char *who,
                const char *relation) {
  SetID(result, -1);
  const char *name = FnArgStr(arg);
  Res *self = SelfRes();
  Gui *g = GuiIsGui(self) ? (Gui *)self : nullptr;
  for (int i = 0; i < generations && g; i++) g = GuiByID(g->gParentID);
  if (!name || !g) return;
  Res *found = FindByPath(&g->res, name);
  if (!found) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "%s: No such %s %s for %s\n", who, relation, name,
        self->rName ? self->rName : "");
    return;
  }
  SetID(result, found->rID);
}

void Link(InterpCell *result, InterpVar *args, i32 Gui::*link) {
  Gui *g = ArgGui(&args[0]);
  SetID(result, g ? g->*link : -1);
}

}  // namespace

void FnGuiParent(InterpCell *result, InterpVar *args) { Link(result, args, &Gui::gParentID); }
void FnGuiChild(InterpCell *result, InterpVar *args) { Link(result, args, &Gui::gChildID); }
void FnGuiNext(InterpCell *result, InterpVar *args) { Link(result, args, &Gui::gNextID); }
void FnGuiPrev(InterpCell *result, InterpVar *args) { Link(result, args, &Gui::gPrevID); }

void FnGuiMoveForward(InterpCell *result, InterpVar *args) {
  Gui *g = ArgGui(&args[0]);
  Gui *other = g ? GuiMoveForward(g) : nullptr;
  SetID(result, other ? other->res.rID : -1);
}

void FnGuiMoveBackward(InterpCell *result, InterpVar *args) {
  Gui *g = ArgGui(&args[0]);
  Gui *other = g ? GuiBackward(g) : nullptr;
  SetID(result, other ? other->res.rID : -1);
}

void FnGuiMoveFrontOf(InterpCell *, InterpVar *args) {
  Gui *g = ArgGui(&args[0]), *target = ArgGui(&args[1]);
  if (g && target) GuiMoveFrontOf(g, target);
}

void FnGuiMoveBackOf(InterpCell *, InterpVar *args) {
  Gui *g = ArgGui(&args[0]), *target = ArgGui(&args[1]);
  if (g && target) GuiBackFrontOf(g, target);
}

void FnGuiToFront(InterpCell *, InterpVar *args) {
  if (Gui *g = ArgGui(&args[0])) GuiToFront(g);
}

void FnGuiToBack(InterpCell *, InterpVar *args) {
  if (Gui *g = ArgGui(&args[0])) GuiToBack(g);
}

void FnGuiSiblingByName(InterpCell *result, InterpVar *args) {
  ByNameFrom(result, &args[0], 1, "FnGuiSiblingByName", "sibling");
}

void FnGuiUncleByName(InterpCell *result, InterpVar *args) {
  ByNameFrom(result, &args[0], 2, "FnGuiUncleByName", "uncle");
}

void FnGuiChildByName(InterpCell *result, InterpVar *args) {
  SetID(result, -1);
  Res *parent = ResByID((i32)(u32)args[0].ivValue);
  const char *name = FnArgStr(&args[1]);
  if (!parent || !name) return;
  Res *found = FindByPath(parent, name);
  if (!found) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "FnGuiChildByName: No such child %s for %s\n", name,
        parent->rName ? parent->rName : "");
    return;
  }
  SetID(result, found->rID);
}

void FnGuiAppendChild(InterpCell *result, InterpVar *args) {
  Res *parent = ResByID((i32)(u32)args[0].ivValue);
  Res *child = ResByID((i32)(u32)args[1].ivValue);
  SetID(result, parent && child && GuiAddChild(parent, child) ? 0 : -1);
}
