// GuiEditorLayer: the in-engine property editor for gui layouts. A GuiLayer loaded
// from "editor.gel", hidden until CONTROL+E. While it is on, a click inside the
// game screen selects the gui under the pointer (repeated clicks cycle through the
// guis stacked there, in pre-order), a panel to the right of the game screen lists
// every property of the selection with its value, and, while the lock
// "editor.gel/SelectionLock" shows "Locked", the arrow keys move the selection
// (1 pixel; ALT 5, CONTROL 10, both 50; SHIFT snaps to the 5-pixel grid). ESCAPE
// turns it off again.
//
// The panel's widgets are made from the templates "editor/property_display_name.p",
// "editor/property_int.p", "editor/property_str.p" and "res_src.gl.p" in the pool
// "EditorProperties", which is released to its mark at every refresh. "editor.gel"
// holds the label "selected_display_name" (a GuiTextinput) and "SelectionLock" (a
// GuiButtonGroup of "Locked" and "UnLocked").
//
// Every layout the arrows changed is remembered: GuiEditorSave writes each one back
// to its property file (through a temporary file and a rename).
#pragma once

#include "core/common.h"
#include "gui/guilayer.h"

struct InputEvent;
struct ResProp;

enum {
  GUI_EDITOR_GRID = 5,                 // the snap grid in pixels
  GUI_EDITOR_POOL_SIZE = 0x80000,      // bytes of "EditorProperties"
};

// One row of the panel: a property of the selection's type chain and its widgets.
struct GuiEditorEntry {
  const ResProp *prop;
  i32 labelID;  // the label text input; -1 none
  i32 editID;   // the value's widget; -1 none
};

// Id of "GuiEditorLayer" (extension "gel", parent "GuiLayer"), registered on first
// use together with the panel's index and array.
i32 GuiEditorLayerTypeID(void);
Res *GuiEditorLayerAllocProc(const char *name, i32 id, u32 loadFlags);
// The layer's InitProc, marked as the editor's own and hidden.
void GuiEditorLayerInitProc(Res *r, u32 loadFlags);
// Joins the layer chain, then finds or makes "EditorProperties" with its mark.
void GuiEditorLayerLoadedProc(Res *r, u32 loadFlags);
// Frees "EditorProperties" (keeping the id counter; inside a release, when it ends),
// turns the editor off without a selection, then GuiFreeProc.
void GuiEditorLayerFreeProc(Res *r);
// The event procedure: on and off, picking, the lock, the nudges; while off the
// editor's own tree takes part in nothing.
i32 GuiEditorLayerEventProc(Gui *gui, i32 code, void *data);

// 1 while the editor is on.
i32 GuiEditorIsOn(void);
// The selected resource id; -1 none.
i32 GuiEditorSelection(void);
// The gui a click at (x, y) selects: the next selectable gui containing the point
// after the selection in pre-order, wrapping round once from guiRoot; -1 none.
i32 GuiEditorPick(i32 x, i32 y);
// Rebuilds the panel for the selection.
void GuiEditorRefresh(void);
// strcmp of the property names of two entries (GuiEditorEntry pointers).
int GuiEditorPropertyCompare(const void *a, const void *b);
// Moves the selection by an arrow key event.
void GuiEditorNudge(const InputEvent *event);
// A non-negative id becomes the selection and the panel is rebuilt.
void GuiEditorSelect(i32 id);
// What ESCAPE does: hidden, no selection, empty panel, off, to the back.
void GuiEditorDeactivate(void);
// Writes every layout moved since start-up back to its property file; 1 when all
// were written.
i32 GuiEditorSave(void);
// Outlines, while on: yellow around the guis under the mouse, red around the selection.
void GuiEditorDrawOverlay(void);
// Yellow outlines of the selectable guis containing (x, y), from gui along its siblings
// and into the children of every shown one.
void GuiEditorOutlineUnderMouse(Gui *gui, i32 x, i32 y);
// The panel's rows, in the order of the selection's type chain.
i32 GuiEditorEntryCount(void);
GuiEditorEntry *GuiEditorEntryAt(i32 i);
