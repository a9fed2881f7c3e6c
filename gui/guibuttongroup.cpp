/*
 * Keeps one child of a group active and turns clicks on it into a step to the next child or a
 * radio selection. Events enter through GuiButtonGroupEventProc, which resolves the active child,
 * passes it the event and then, if the group still lives, runs the plain gui procedure; input
 * takes its own route through Input, where press and release are matched. A radio selection sends
 * a notice down from the parent, and groups of the same number reset themselves in TakeRadio
 * before the sender steps on. These paths share gActiveButtonID, which is filled in when first
 * needed.
 */
#include "gui/guibuttongroup.h"

#include <cstddef>

#include "media/input.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

i32 groupTypeID = -1;

ResProp groupProps[] = {
    ResPropResID("ActiveButtonID", RESPROP_AT(GuiButtonGroup, gActiveButtonID), RESPROP_FLAG_STREAM),
    ResPropInt("RadioGroupID", RESPROP_AT(GuiButtonGroup, gRadioGroupID), -1, RESPROP_FLAG_STREAM),
    ResPropResID("RadioGroupSelectedID", RESPROP_NOWHERE, RESPROP_FLAG_STREAM | RESPROP_FLAG_NO_DEFAULT)
        .Hooks(GuiButtonGroupGetRadioSelected, GuiButtonGroupSetRadioSelected),
    ResPropEnd(),
};

// Checks the type before the cast, so an id that names nothing or another kind of gui gives NULL
// and callers need a single test.
GuiButtonGroup *GroupByID(i32 id) {
  Res *r = ResByID(id);
  return GuiButtonGroupIs(r) ? (GuiButtonGroup *)r : NULL;
}

// The codes a tree send delivers without asking a gate first: a group that shows
// nothing answers them as handled, so the walk never reaches its hidden children.
bool Ungated(i32 code) {
  switch (code) {
    case GUI_EVENT_POSITION:
    case GUI_EVENT_HIT_TEST:
    case GUI_EVENT_HIDE:
    case GUI_EVENT_SHOW:
    case GUI_EVENT_RADIO:
      return true;
    default:
      return false;
  }
}

// The reset every member of the sender's radio group takes.
void TakeRadio(GuiButtonGroup *group, const GuiButtonGroup *sender) {
  if (group->gRadioGroupID != sender->gRadioGroupID) return;
  group->gActiveButtonID = group->gui.gChildID;
  // The sender gets its own notice too and goes back to its first child here;
  // GuiButtonGroupRadioSelect counts on that when it then steps on by one.
  group->gRadioGroupSelectedID = sender->gui.res.rID;
}

// The first of a run of siblings with one radio number starts selected.
bool StartsRadioRun(GuiButtonGroup *group) {
  if (group->gRadioGroupID < 0) return false;
  GuiButtonGroup *prev = GroupByID(group->gui.gPrevID);
  // Siblings numbered 3, 3, 5 start two runs: the first 3, which has no group before it, and the
  // 5, whose neighbour has another number.
  return !prev || prev->gRadioGroupID != group->gRadioGroupID;
}

// The child sees the event before the group looks for a click, and the held slot is tested after
// that call because the group may be gone by then.
i32 Input(GuiButtonGroup *group, Gui *active, InputEvent *event) {
  Gui *g = &group->gui;
  // The child's labels may release the group.
  ResIteratorScope held;
  Res **slot = held.slot;
  *slot = &g->res;
  GuiCall(active, GUI_EVENT_INPUT, event);
  if (*slot && !g->gDisabled && event && event->ieType == INPUT_TYPE_MOUSE &&
      event->ieCode == INPUT_MOUSE1) {
    // The test for 0 or more keeps a hover over nothing from matching an active id of -1.
    const bool overActive = guiHover >= 0 && guiHover == group->gActiveButtonID;
    if (!overActive) {
      // Letting the button go elsewhere cancels the click. Moving off without a release keeps
      // gPressed, so coming back and releasing on the child still counts.
      if (event->ieFlags & INPUT_FLAG_UP) group->gPressed = 0;
    } else if (event->ieFlags & INPUT_FLAG_DOWN) {
      group->gPressed = 1;
    } else if ((event->ieFlags & INPUT_FLAG_UP) && group->gPressed) {
      group->gPressed = 0;
      if (group->gRadioGroupID > 0) GuiButtonGroupRadioSelect(group);
      else GuiButtonGroupNext(group);
      // The switch is already made, so the activation that passes through GuiButtonGroupEventProc
      // reaches the child now shown, not the one that was clicked.
      GuiCall(g, GUI_EVENT_ACTIVATE, NULL);
    }
  }
  if (*slot) GuiRunLabel(g, GUI_EVENT_INPUT);
  // Handled: the walk would hand the event to the children again, the active one a
  // second time.
  return 1;
}

}  // namespace

i32 GuiButtonGroupTypeID(void) {
  if (ResTypeFindCached(&groupTypeID, "GuiButtonGroup") >= 0) return groupTypeID;
  groupTypeID = ResTypeCreate("GuiButtonGroup", RESTYPE_FLAG_VIRTUAL, groupProps,
                              GuiButtonGroupAllocProc, GuiFreeProc, GuiButtonGroupInitProc,
                              GuiButtonGroupLoadedProc, NULL, GuiCopyProc, GuiTypeID());
  return groupTypeID;
}

i32 GuiButtonGroupIs(const Res *r) {
  // Looking the id up again rejects a resource that its own id no longer leads to, before its type
  // is compared.
  return r && ResByID(r->rID) == r && ResTypeIsA(r->rTypeID, GuiButtonGroupTypeID());
}

Res *GuiButtonGroupAllocProc(const char *, i32, u32) {
  GuiButtonGroup *group = (GuiButtonGroup *)ResDataAlloc((i32)sizeof(GuiButtonGroup),
                                                         (i32)alignof(GuiButtonGroup));
  memset(group, 0, sizeof *group);
  return &group->gui.res;
}

void GuiButtonGroupInitProc(Res *r, u32 loadFlags) {
  GuiButtonGroup *group = (GuiButtonGroup *)r;
  if (!group) return;
  // Set before GuiInitProc runs, and only into an empty field, so a derived type or an earlier
  // setting keeps its own procedure.
  if (!group->gui.gEventProc) group->gui.gEventProc = GuiButtonGroupEventProc;
  GuiInitProc(r, loadFlags);
  group->gRadioGroupSelectedID = -1;
}

void GuiButtonGroupLoadedProc(Res *, u32) {}

Gui *GuiButtonGroupGetActive(GuiButtonGroup *group) {
  if (!group) return NULL;
  // The choice is stored, not just returned. An id whose gui has since been released is not -1, so
  // it is not replaced and the result is NULL.
  if (group->gActiveButtonID == -1) group->gActiveButtonID = group->gui.gChildID;
  return GuiByID(group->gActiveButtonID);
}

void GuiButtonGroupNext(GuiButtonGroup *group) {
  Gui *active = GuiButtonGroupGetActive(group);
  if (!active) return;
  // With children 10, 11 and 12, 10 leads to 11; 12 has no live successor, so it leads back to 10.
  group->gActiveButtonID = GuiByID(active->gNextID) ? active->gNextID : group->gui.gChildID;
}

void GuiButtonGroupRadioSelect(GuiButtonGroup *group) {
  if (!group) return;
  // The notice must go out before the step. With children 20 and 21 it puts this group back on 20,
  // and GuiButtonGroupNext then moves it to 21. Without a parent no notice is sent, and the group
  // just steps on from its current child.
  if (Gui *parent = GuiByID(group->gui.gParentID)) GuiSendEvent(parent, GUI_EVENT_RADIO, group);
  GuiButtonGroupNext(group);
  group->gRadioGroupSelectedID = group->gui.res.rID;
}

int GuiButtonGroupGetRadioSelected(Res *r, const char *, void *out) {
  if (!r || !out) return 0;
  *(i32 *)out = ((GuiButtonGroup *)r)->gRadioGroupSelectedID;
  return 1;
}

int GuiButtonGroupSetRadioSelected(Res *r, const char *, const void *in, i32 type) {
  GuiButtonGroup *group = (GuiButtonGroup *)r;
  // The value is read as an integer id below, so both string types are turned away first.
  if (!group || !in || type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  // Only a group can be selected: any other gui is read as naming nothing.
  if (GuiButtonGroup *selected = GroupByID(*(const i32 *)in)) GuiButtonGroupRadioSelect(selected);
  else group->gRadioGroupSelectedID = -1;
  return 1;
}

int GuiButtonGroupGetActiveProp(GuiButtonGroup *group, const char *name, i32 *out) {
  Gui *active = GuiButtonGroupGetActive(group);
  return active ? ResPropGetInt(&active->res, name, out) : 0;
}

i32 GuiButtonGroupEventProc(Gui *g, i32 code, void *data) {
  GuiButtonGroup *group = (GuiButtonGroup *)g;
  if (!group) return 0;
  Gui *active = GuiButtonGroupGetActive(group);
  if (!active || g->gHidden) return Ungated(code) ? 1 : 0;
  switch (code) {
    case GUI_EVENT_RADIO:
      if (data) TakeRadio(group, (const GuiButtonGroup *)data);
      return 1;
    case GUI_EVENT_INPUT:
      return Input(group, active, (InputEvent *)data);
    case GUI_EVENT_CREATE:
      if (StartsRadioRun(group)) {
        GuiButtonGroupRadioSelect(group);
        // The selection has just changed the active child, so it is fetched again; the create
        // event below must go to the new one.
        active = GuiButtonGroupGetActive(group);
        if (!active) return 1;
      }
      break;
    default:
      break;
  }
  ResIteratorScope held;
  Res **slot = held.slot;
  *slot = &g->res;
  // The child may be any gui: its own procedure, not a button's, reads its record.
  GuiCall(active, code, data);
  // Skipped when the child's handling released the group, since g would then point at a dead
  // resource.
  if (*slot) GuiEventProc(g, code, data);
  return 1;
}
