// GuiButtonGroup: a gui that shows one of its child buttons at a time, the active
// one, and so makes multi-state buttons. A click on the shown button either moves
// on to the next child (a cycling button) or, for groups that share a radio-group
// number above 0 among one parent's subtree, selects this group: it shows its
// second child and every other group of the number its first. Only the active
// child takes part in the frame: the group hands it every event and answers the
// tree walk as handled, so the other children are never animated, drawn or hit.
// A hidden group, or one whose active child is gone (inert), keeps the walk out of
// all its children.
#pragma once

#include "core/common.h"
#include "gui/gui.h"

struct GuiButtonGroup {
  Gui gui;
  i32 gPressed;               // 1 after MOUSE1 went down on the active child
  i32 gActiveButtonID;        // "ActiveButtonID": the child shown; -1: the first child
  i32 gRadioGroupID;          // "RadioGroupID": -1 none
  i32 gRadioGroupSelectedID;  // the group last selected in this one's radio group; -1 none
};

// Id of "GuiButtonGroup" (virtual, parent "Gui"), registered on first use.
i32 GuiButtonGroupTypeID(void);
// 1 when r is a live GuiButtonGroup or of a type derived from it.
i32 GuiButtonGroupIs(const Res *r);
Res *GuiButtonGroupAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiButtonGroupEventProc unless a procedure is set, GuiInitProc, then no
// radio selection; no active child is its row's default.
void GuiButtonGroupInitProc(Res *r, u32 loadFlags);
// Nothing: the active child is chosen at the first event.
void GuiButtonGroupLoadedProc(Res *r, u32 loadFlags);

// The active child, the first child when none was chosen yet; NULL when that names
// no live gui.
Gui *GuiButtonGroupGetActive(GuiButtonGroup *group);
// With an active child: the next one becomes active, the first after the last.
void GuiButtonGroupNext(GuiButtonGroup *group);
// Selects the group in its radio group: every group of its number under the parent
// shows its first child and names this one as selected; this one then shows its
// second child.
void GuiButtonGroupRadioSelect(GuiButtonGroup *group);
// Hooks of "RadioGroupSelectedID": setting the id of a live group radio-selects
// that group; any other id sets this group's selection to -1.
int GuiButtonGroupGetRadioSelected(Res *r, const char *name, void *out);
int GuiButtonGroupSetRadioSelected(Res *r, const char *name, const void *in, i32 type);
// A named integer property of the active child; 0 without one.
int GuiButtonGroupGetActiveProp(GuiButtonGroup *group, const char *name, i32 *out);
// The event procedure: everything through the active child, the click that cycles
// or selects, and the radio notice.
i32 GuiButtonGroupEventProc(Gui *gui, i32 code, void *data);
