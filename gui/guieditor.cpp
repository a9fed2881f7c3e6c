/*
 * Runs an in-game editor for guis: pick one with the mouse, see its properties in a side panel,
 * and move it with the arrow keys. Input reaches GuiEditorLayerEventProc, which splits it between
 * KeyboardInput and MouseInput; these change selectedID or the gui's position and call
 * GuiEditorRefresh to rebuild the panel. The panel's widgets live in a pool of their own, with a
 * mark that each rebuild releases back to. While editorOn is 0, the layer answers events itself
 * and keeps them from its children. Moved layouts are remembered until GuiEditorSave writes them.
 */
#include "gui/guieditor.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <vector>

#include "core/cvar.h"
#include "core/index.h"
#include "core/log.h"
#include "gui/guibuttongroup.h"
#include "gui/guitextinput.h"
#include "media/blit.h"
#include "media/input.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

i32 editorTypeID = -1;
i32 editorOn = 0;
i32 selectedID = -1;
i32 poolID = -1;
// Holds pointers into displayArray, sorted by property name. The two are cleared and filled
// together, because an entry of one means nothing without the other.
Index displayIndex;
DArray displayArray;
bool displayMade = false;
// Ids of the lock button and its two states, kept between calls and looked up again by Lock when
// the button is no longer live.
i32 lockID = -1, lockedID = -1, unlockedID = -1;
// Top-level guis whose layouts the arrows changed.
std::vector<i32> editedLayouts;

const char kEditorName[] = "editor.gel";
const char kPoolName[] = "EditorProperties";
const char kLabelName[] = "editor.gel/selected_display_name";

i32 CVarInt(const char *name, i32 fallback) {
  CVar *v = CVarFind(name);
  return v ? CVarGetInt(v) : fallback;
}
i32 ScreenMaxX() { return CVarInt("SCREEN_MAX_X", 640); }
i32 ScreenMaxY() { return CVarInt("SCREEN_MAX_Y", 480); }

// The editor layer carries RES_FLAG_EDITOR, which keeps it from being selected as its own target.
i32 Selectable(const Gui *g) { return g && !(g->res.rFlags & RES_FLAG_EDITOR) && !g->gHidden; }

// The far edges are exclusive: x 10 with width 5 covers 10 to 14. The sums are made in 64 bits, so
// a gui placed near the largest integer does not wrap round.
i32 Contains(const Gui *g, i32 x, i32 y) {
  return x >= g->gScreenX && (int64_t)x < (int64_t)g->gScreenX + g->gWidth && y >= g->gScreenY &&
         (int64_t)y < (int64_t)g->gScreenY + g->gHeight;
}

// The first selectable gui under (x, y) after start in pre-order, up to the last
// top-level gui; hidden guis hide their children.
Gui *PickAfter(Gui *start, i32 x, i32 y) {
  Gui *picked = NULL;
  // True just for the first gui of the walk, so start itself is passed over. That is what lets a
  // repeated click at one spot move on to the next gui there.
  bool leaving = true;
  GuiWalkTree(start, GUI_WALK_ONWARD, [&](Gui *g, size_t) {
    if (!leaving && Selectable(g) && Contains(g, x, y)) {
      picked = g;
      return GUI_WALK_STOP;
    }
    leaving = false;
    return g->gHidden ? GUI_WALK_OVER : GUI_WALK_INTO;
  });
  return picked;
}

// A release sets the id counter back to the first released id (one table round
// on), whose slots resources of other pools made since may hold: the panel's next
// widgets would shadow them. The editor's releases leave the counter where it is.
void ReleaseKeepingIDs(void (*release)(i32), i32 arg) {
  const i32 before = resIDNext;
  release(arg);
  resIDNext = before;
}

// The cached id is trusted only while it names a live gui, and the type is tested too, because
// callers cast the result to GuiButtonGroup.
Gui *Lock() {
  if (!GuiByID(lockID)) {
    lockID = ResIDByName("editor.gel/SelectionLock");
    lockedID = ResIDByName("editor.gel/SelectionLock/Locked");
    unlockedID = ResIDByName("editor.gel/SelectionLock/UnLocked");
  }
  Gui *lock = GuiByID(lockID);
  return lock && GuiButtonGroupIs(&lock->res) ? lock : NULL;
}

i32 LockShowsLocked() {
  Gui *lock = Lock();
  Gui *shown = lock ? GuiButtonGroupGetActive((GuiButtonGroup *)lock) : NULL;
  return shown && shown->res.rID == lockedID;
}

void SetLock(i32 id) {
  if (Gui *lock = Lock()) ResPropSetResID(&lock->res, "ActiveButtonID", id);
}

// A text into a text input, cut to its buffer: a long value never stops the engine.
void SetText(Res *input, const char *text) {
  i32 max = 0;
  if (!input || !ResPropGetInt(input, "MaxLength", &max)) return;
  char cut[GUI_TEXTINPUT_DEFAULT_SIZE];
  if (max > 0 && strlen(text) >= (size_t)max) {
    // "MaxLength" counts the terminating zero: a value of 8 keeps 7 characters. The smaller of
    // that and the local buffer decides the cut.
    const size_t n = (size_t)max - 1 < sizeof cut - 1 ? (size_t)max - 1 : sizeof cut - 1;
    memcpy(cut, text, n);
    cut[n] = 0;
    text = cut;
  }
  ResPropCopyStr(input, "InputText", text);
}

void Show(Res *r, i32 x, i32 y, Gui *editor) {
  ResPropSetInt(r, "Hidden", 0);
  ResPropSetInt(r, "X", x);
  ResPropSetInt(r, "Y", y);
  // Without an editor gui the widget is still placed, but it stays outside the tree.
  if (editor) GuiAddChild(&editor->res, r);
}

// The widget showing one property's value, or NULL when only the label is shown.
Res *ValueWidget(Res *sel, const ResProp *p, const char *name) {
  char text[GUI_TEXTINPUT_DEFAULT_SIZE];
  i32 value = 0;
  switch (p->propType) {
    case RESPROP_TYPE_INT:
    case RESPROP_TYPE_STRID:
    case RESPROP_TYPE_BOOL: {
      // A property that cannot be read gets no value widget, which leaves its label alone on the
      // row.
      if (!ResPropGetInt(sel, p->propName, &value)) return NULL;
      Res *edit = ResCreateWithPropFileByTypeID(GuiTextinputTypeID(), RES_LOAD_EMBEDDED, name,
                                                "editor/property_int.p");
      snprintf(text, sizeof text, "%d", value);
      SetText(edit, text);
      return edit;
    }
    case RESPROP_TYPE_STR: {
      ResStr s = NULL;
      if (!ResPropGetStr(sel, p->propName, &s)) return NULL;
      Res *edit = ResCreateWithPropFileByTypeID(GuiTextinputTypeID(), RES_LOAD_EMBEDDED, name,
                                                "editor/property_str.p");
      // The number in brackets is the string's buffer size, not its length, so it shows how much
      // room a new value has.
      snprintf(text, sizeof text, "%s [%u bytes]", s ? s : "", ResStrSize(s));
      SetText(edit, text);
      return edit;
    }
    case RESPROP_TYPE_RESID: {
      if (!ResPropGetResID(sel, p->propName, &value)) return NULL;
      Res *edit = ResCreateWithPropFileByTypeID(GuiLayerTypeID(), RES_LOAD_EMBEDDED, name,
                                                "res_src.gl.p");
      char child[RES_NAME_MAX + 1];
      snprintf(child, sizeof child, "%s/text", name);
      Res *label = ResByName(child, RES_LOAD_FIND_ONLY);
      snprintf(child, sizeof child, "%s/expand", name);
      Res *expand = ResByName(child, RES_LOAD_FIND_ONLY);
      // A layer whose property file lacks either child is still returned and placed, just without
      // text.
      if (!label || !expand) return edit;
      ResPropSetInt(expand, "res_id", value);
      ResPropSetInt(expand, "hidden", value < 0 ? 1 : 0);
      Res *target = ResByID(value);
      // Three forms tell the cases apart: "(-1)" for no resource, "name(12)" for a live one, and
      // "<RELEASED>(12)" for an id that no longer leads anywhere.
      if (value < 0) snprintf(text, sizeof text, "(%d)", value);
      else if (target) snprintf(text, sizeof text, "%s(%d)", target->rName ? target->rName : "",
                                value);
      else snprintf(text, sizeof text, "<RELEASED>(%d)", value);
      SetText(label, text);
      return edit;
    }
    case RESPROP_TYPE_UNDEFINED:
      return NULL;
    default:
      Log(LOG_ERROR, "Unhandled case in %s:%d\n", __FILE__, __LINE__);
      return NULL;
  }
}

void RebuildEntries(Res *sel) {
  DArrayClear(&displayArray);
  IndexClear(&displayIndex);
  // Climbs from the selected resource's own type to its ancestors, so inherited properties are
  // listed too. A name used at two levels gives two entries, which the index accepts because it
  // allows duplicates.
  for (ResType *t = ResTypeGet(sel->rTypeID); t; t = ResTypeGet(t->rtParentID)) {
    // A property table has no count; it ends at the row with a null type or an empty name.
    for (const ResProp *p = t->rtProps; p && p->propType != RESPROP_TYPE_NULL && p->propName[0];
         p++) {
      GuiEditorEntry *e = (GuiEditorEntry *)DArrayAt(&displayArray, DArrayAdd(&displayArray));
      e->prop = p;
      e->labelID = e->editID = -1;
    }
    if (t->rtParentID < 0) break;
  }
  // The array no longer grows: its elements stay where they are until the next rebuild.
  for (i32 i = 0; i < displayArray.count; i++)
    IndexInsert(&displayIndex, DArrayAt(&displayArray, i), NULL);
  IndexSort(&displayIndex, GuiEditorPropertyCompare);
}

void Outline(const Gui *g, u32 color) {
  VideoSurface *s = VideoGetPrimary();
  if (!s) return;
  i32 x1 = g->gScreenX, y1 = g->gScreenY;
  // The lower right corner is inclusive, hence the 1 taken off: x 10 with width 5 ends at 14.
  // Wrapping arithmetic keeps extreme positions from overflowing a signed integer.
  i32 x2 = WrapSub(WrapAdd(x1, g->gWidth), 1), y2 = WrapSub(WrapAdd(y1, g->gHeight), 1);
  if (x1 < s->vsClipX1) x1 = s->vsClipX1;
  if (y1 < s->vsClipY1) y1 = s->vsClipY1;
  if (x2 > s->vsClipX2) x2 = s->vsClipX2;
  if (y2 > s->vsClipY2) y2 = s->vsClipY2;
  VideoDrawRect(s, x1, y1, x2, y2, color, videoTransparentColor, 1);
}

void RememberLayout(Gui *g) {
  GuiClimb climb;
  Gui *top = g;
  // Climbs to the topmost gui, because GuiEditorSave writes whole layouts and not single guis.
  for (Gui *up; (up = climb.Up(top)) != NULL;) top = up;
  for (i32 id : editedLayouts)
    if (id == top->res.rID) return;
  editedLayouts.push_back(top->res.rID);
}

i32 KeyboardInput(Gui *g, i32 code, InputEvent *e) {
  if (!editorOn) {
    // While the editor is off, Ctrl+E is the one key it acts on. It then shows the layer and
    // brings it to the front.
    if (e->ieCode == INPUT_E && (e->ieFlags & INPUT_FLAG_CONTROL)) {
      Log(LOG_DEBUG, "Activating Editor.\n");
      ResPropSetInt(&g->res, "Hidden", 0);
      editorOn = 1;
      GuiToFront(g);
    }
    return 1;
  }
  if (e->ieCode == INPUT_ESCAPE) {
    GuiEditorDeactivate();
    return 1;
  }
  // The flags must equal the plain press, so a key repeat or a held modifier does not toggle the
  // lock.
  if (e->ieCode == INPUT_SPACE && e->ieFlags == INPUT_FLAG_DOWN && selectedID >= 0) {
    Gui *lock = Lock();
    Gui *shown = lock ? GuiButtonGroupGetActive((GuiButtonGroup *)lock) : NULL;
    SetLock(shown && shown->res.rID == unlockedID ? lockedID : unlockedID);
    return 1;
  }
  // The range test relies on the left and right arrow codes lying between up and down. The arrows
  // move the selection only while it is locked; otherwise they go on to the panel like other keys.
  if (e->ieCode >= INPUT_UPARROW && e->ieCode <= INPUT_DOWNARROW &&
      (e->ieFlags & (INPUT_FLAG_DOWN | INPUT_FLAG_REPEAT)) && LockShowsLocked()) {
    GuiEditorNudge(e);
    return 1;
  }
  return GuiLayerEventProc(g, code, e);
}

i32 MouseInput(Gui *g, i32 code, InputEvent *e) {
  if (!editorOn) return 1;
  // Anything but a plain press inside the game screen belongs to the panel, including clicks to
  // the right of or below that area.
  if (e->ieCode != INPUT_MOUSE1 || e->ieFlags != INPUT_FLAG_DOWN || e->ieX >= ScreenMaxX() ||
      e->ieY >= ScreenMaxY())
    return GuiLayerEventProc(g, code, e);
  // Picked before selectedID is cleared, because GuiEditorPick starts its search at the current
  // selection.
  const i32 picked = GuiEditorPick(e->ieX, e->ieY);
  selectedID = -1;
  // The refresh with no selection takes down the old panel and hides the name label, so a click on
  // empty space leaves nothing behind.
  GuiEditorRefresh();
  if (picked >= 0) {
    selectedID = picked;
    GuiEditorRefresh();
  }
  return 1;
}

}  // namespace

i32 GuiEditorLayerTypeID(void) {
  if (ResTypeFindCached(&editorTypeID, "GuiEditorLayer") >= 0) return editorTypeID;
  editorTypeID = ResTypeCreate("GuiEditorLayer", 0, NULL, GuiEditorLayerAllocProc,
                               GuiEditorLayerFreeProc, GuiEditorLayerInitProc,
                               GuiEditorLayerLoadedProc, NULL, GuiCopyProc, GuiLayerTypeID());
  ResTypeExtRegister("gel", editorTypeID);
  // Guards the index and the array separately from the type, so registering the type again does
  // not initialise them a second time.
  if (!displayMade) {
    displayMade = true;
    IndexInit(&displayIndex, 128, "gelDisplayPropertyIndex", INDEX_FLAG_DUPLICATES);
    DArrayInit(&displayArray, (i32)sizeof(GuiEditorEntry), "gelDisplayPropertyDArray");
  }
  return editorTypeID;
}

Res *GuiEditorLayerAllocProc(const char *name, i32 id, u32 loadFlags) {
  return GuiLayerAllocProc(name, id, loadFlags);
}

void GuiEditorLayerInitProc(Res *r, u32 loadFlags) {
  Gui *g = (Gui *)r;
  if (!g) return;
  if (!g->gEventProc) g->gEventProc = GuiEditorLayerEventProc;
  GuiLayerInitProc(r, loadFlags);
  r->rFlags |= RES_FLAG_EDITOR;
  // The layer starts hidden, in step with editorOn being 0; KeyboardInput changes both together.
  GuiStore(&g->gHidden, 1);
}

void GuiEditorLayerLoadedProc(Res *r, u32 loadFlags) {
  GuiLayerLoadedProc(r, loadFlags);
  poolID = ResPoolAlloc(kPoolName, GUI_EDITOR_POOL_SIZE);
  const i32 previous = ResPoolSet(poolID);
  // A pool found again keeps nothing from an earlier editor: one mark, at its start.
  ResMarkReset();
  ResMark(NULL);
  // Puts the former pool back, or resources made afterwards would land in the editor's pool and go
  // with its next release.
  if (previous >= 0) ResPoolSet(previous);
}

void GuiEditorLayerFreeProc(Res *r) {
  // The pool is looked up by name once more, so an id that now belongs to something else is not
  // freed. Setting poolID to -1 then turns GuiEditorRefresh into a no-op.
  if (poolID >= 0 && ResPoolFind(kPoolName) == poolID) ReleaseKeepingIDs(ResPoolFree, poolID);
  poolID = -1;
  GuiFreeProc(r);
}

i32 GuiEditorIsOn(void) { return editorOn; }
i32 GuiEditorSelection(void) { return selectedID; }

i32 GuiEditorPick(i32 x, i32 y) {
  Gui *root = GuiByID(guiRoot);
  const i32 startID = selectedID >= 0 ? selectedID : guiRoot;
  Gui *picked = NULL;
  if (startID >= 1) {
    Gui *start = GuiByID(startID);
    // A selection that is hidden, released or not under the mouse says nothing about where to
    // continue, so the search begins at the root.
    if (!Selectable(start) || !Contains(start, x, y)) start = root;
    picked = PickAfter(start, x, y);
  }
  // Wraps round. If A holds B and both lie under the mouse, clicks choose A, then B, then A again,
  // because nothing follows B and the second search starts over.
  if (!picked) picked = PickAfter(root, x, y);
  return picked ? picked->res.rID : -1;
}

int GuiEditorPropertyCompare(const void *a, const void *b) {
  return strcmp(((const GuiEditorEntry *)a)->prop->propName,
                ((const GuiEditorEntry *)b)->prop->propName);
}

// Releases the old panel's widgets, then builds one row per property of the selection. It returns
// early unless the editor's pool is still the one it made, and both later exits restore the
// previous pool.
void GuiEditorRefresh(void) {
  if (poolID < 0 || ResPoolFind(kPoolName) != poolID) return;
  const i32 previous = ResPoolSet(poolID);
  ReleaseKeepingIDs([](i32) { ResRelease(NULL); }, 0);
  // Sets the mark anew after the release, so that the next refresh again has a point to go back
  // to.
  ResMark(NULL);
  Res *sel = ResByID(selectedID);
  // With nothing selected the label is merely searched for, since there is no reason to load it
  // just to hide it.
  Res *label = ResByName(kLabelName, sel ? 0 : RES_LOAD_FIND_ONLY);
  if (!sel) {
    if (label) ResPropSetInt(label, "Hidden", 1);
    if (previous >= 0) ResPoolSet(previous);
    return;
  }
  i32 rowHeight = 12, fontID = -1;
  if (ResPropGetResID(label, "InputFontID", &fontID)) {
    Res *font = ResByID(fontID);
    if (font && ResTypeIsA(font->rTypeID, TextfontTypeID()))
      rowHeight = TextfontTextHeight((Textfont *)font, " ") + 2;
  }
  // The first row starts one and a half rows down, below the name label: at a height of 12 that is
  // 18.
  i32 y = rowHeight + rowHeight / 2;
  // The columns lie to the right of the game screen: a width of 640 puts labels at 654 and values
  // at 756. An EDITOR_MAX_X of 1024 would then leave 268 for a value.
  const i32 labelX = WrapAdd(ScreenMaxX(), 14), editX = WrapAdd(ScreenMaxX(), 116);
  const i32 editWidth = WrapSub(CVarInt("EDITOR_MAX_X", ScreenMaxX()), editX);
  Res *editorRes = ResByName(kEditorName, 0);
  Gui *editor = GuiIsGui(editorRes) ? (Gui *)editorRes : NULL;
  ResPropSetInt(label, "Hidden", 0);
  char text[RES_NAME_MAX + 32];
  snprintf(text, sizeof text, "%s(%d)", sel->rName ? sel->rName : "", sel->rID);
  SetText(label, text);
  RebuildEntries(sel);
  char name[64];
  for (i32 k = 0; k < displayIndex.count; k++, y = WrapAdd(y, rowHeight)) {
    GuiEditorEntry *e = (GuiEditorEntry *)displayIndex.data[k];
    // The row number makes each widget's name unique, and ValueWidget needs that to find its
    // children by name.
    snprintf(name, sizeof name, "editor.gel/property_label%05d", k);
    Res *row = ResCreateWithPropFileByTypeID(GuiTextinputTypeID(), RES_LOAD_EMBEDDED, name,
                                             "editor/property_display_name.p");
    Show(row, labelX, y, editor);
    SetText(row, e->prop->propName);
    e->labelID = row->rID;
    // The selection may have been released by a label the panel's widgets ran.
    if (ResByID(selectedID) != sel) continue;
    snprintf(name, sizeof name, "editor.gel/property_edit%05d", k);
    if (Res *edit = ValueWidget(sel, e->prop, name)) {
      Show(edit, editX, y, editor);
      ResPropSetInt(edit, "Width", editWidth);
      e->editID = edit->rID;
    }
  }
  if (previous >= 0) ResPoolSet(previous);
}

void GuiEditorNudge(const InputEvent *e) {
  Gui *g = GuiByID(selectedID);
  // The selection is gone, so the lock is opened and the arrows stop being taken for moves.
  if (!g) {
    SetLock(unlockedID);
    return;
  }
  const u32 f = e->ieFlags;
  // The steps are 1 plain, 5 with Alt, 10 with Control and 50 with both.
  i32 step = f & INPUT_FLAG_ALT ? 5 : 1;
  if (f & INPUT_FLAG_CONTROL) step = f & INPUT_FLAG_ALT ? 50 : 10;
  i32 *field = e->ieCode == INPUT_UPARROW || e->ieCode == INPUT_DOWNARROW ? &g->gY : &g->gX;
  const bool forward = e->ieCode == INPUT_RIGHTARROW || e->ieCode == INPUT_DOWNARROW;
  i32 v = forward ? WrapAdd(*field, step) : WrapSub(*field, step);
  if (f & INPUT_FLAG_SHIFT) {
    v = v / GUI_EDITOR_GRID * GUI_EDITOR_GRID;
    // The division rounds down for positions above 0, which would undo a short step forward. If
    // the grid were 10, a step right from 23 gives 24, then 20, then 30, while a step left gives
    // 22 and then 20.
    if (forward && step < GUI_EDITOR_GRID) v = WrapAdd(v, GUI_EDITOR_GRID);
  }
  GuiStore(field, v);
  RememberLayout(g);
  GuiEditorRefresh();
}

// Negative ids are ignored, so this cannot clear the selection. An id without a live resource is
// stored, but the refresh then shows an empty panel.
void GuiEditorSelect(i32 id) {
  if (id < 0) return;
  selectedID = id;
  GuiEditorRefresh();
}

void GuiEditorDeactivate(void) {
  Log(LOG_DEBUG, "Deactivating Editor.\n");
  Res *editor = ResByName(kEditorName, 0);
  ResPropSetInt(editor, "Hidden", 1);
  // Cleared before the refresh, so that call releases the property widgets instead of rebuilding
  // them.
  selectedID = -1;
  GuiEditorRefresh();
  editorOn = 0;
  if (GuiIsGui(editor)) GuiToBack((Gui *)editor);
}

i32 GuiEditorSave(void) {
  i32 ok = 1;
  for (i32 id : editedLayouts) {
    Res *r = ResByID(id);
    // A layout released since its change is skipped, and a failed save does not stop the others;
    // it just turns the result to 0.
    if (r && !ResPropSave(r)) ok = 0;
  }
  return ok;
}

void GuiEditorDrawOverlay(void) {
  if (!editorOn) return;
  Gui *root = GuiByID(guiRoot);
  if (!root) return;
  i32 x = 0, y = 0;
  InputGetMousePos(&x, &y);
  GuiEditorOutlineUnderMouse(root, x, y);
  // Drawn after the outlines under the mouse, so the selection's colour stays on top where they
  // coincide.
  if (Gui *sel = GuiByID(selectedID)) Outline(sel, 0xFF0000);
}

// Outlines each selectable gui under the point, parents as well as children, which shows what
// repeated clicks can reach. Hidden guis are passed over together with their children.
void GuiEditorOutlineUnderMouse(Gui *g, i32 x, i32 y) {
  if (x > ScreenMaxX() || y > ScreenMaxY()) return;
  GuiWalkTree(g, GUI_WALK_SIBLINGS, [x, y](Gui *w, size_t) {
    if (Selectable(w) && Contains(w, x, y)) Outline(w, 0xFFFF00);
    return w->gHidden ? GUI_WALK_OVER : GUI_WALK_INTO;
  });
}

i32 GuiEditorEntryCount(void) { return displayArray.count; }
// Entries come in type order, the resource's own type first, not in the sorted order of the panel.
// The pointer holds until the next refresh with a selection rebuilds the array.
GuiEditorEntry *GuiEditorEntryAt(i32 i) {
  return i >= 0 && i < displayArray.count ? (GuiEditorEntry *)DArrayAt(&displayArray, i) : NULL;
}

i32 GuiEditorLayerEventProc(Gui *g, i32 code, void *data) {
  if (!g) return 0;
  switch (code) {
    case GUI_EVENT_HIT_TEST: {
      GuiHitTest *hit = (GuiHitTest *)data;
      // Off, the editor's tree is out of the hit test like a hidden layer's.
      if (!editorOn || !hit) return 1;
      // Inside the game screen the layer reports itself as hit, so the game's guis do not react
      // while they are being edited. Elsewhere the panel's own children are tested.
      if (hit->x >= 1 && hit->x < ScreenMaxX() && hit->y >= 1 && hit->y < ScreenMaxY()) {
        hit->hitID = g->res.rID;
        return 1;
      }
      return GuiLayerEventProc(g, code, data);
    }
    case GUI_EVENT_INPUT: {
      InputEvent *e = (InputEvent *)data;
      if (!e) return editorOn ? GuiLayerEventProc(g, code, data) : 1;
      if (e->ieType == INPUT_TYPE_KEYBOARD) return KeyboardInput(g, code, e);
      return MouseInput(g, code, e);
    }
    default:
      // Answering 1 while off counts the event as handled and keeps it from the panel's children.
      return editorOn ? GuiLayerEventProc(g, code, data) : 1;
  }
}
