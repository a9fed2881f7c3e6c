// GuiScrollBar: a GuiAnimation that picks an integer "Value" between "MinValue" and
// "MaxValue". Its first three children are GuiButtons: the thumb, the decrement
// button (at the start of the bar's axis) and the increment button (at its end);
// the thumb moves in the track between them and its length shows "PageSize" against
// the range. The bar hooks the three buttons' event procedures (keeping the old ones,
// which the hooks call last) for dragging the thumb, repeating a held step button
// once per tick, and jumping when the bare track is pressed. Every layout with a
// range notifies the parent with GUI_EVENT_SCROLL and runs the bar's "@CHANGED".
#pragma once

#include "core/common.h"
#include "gui/guianimation.h"

enum {
  GUI_SCROLLBAR_HORIZONTAL = 0,  // "Kind": x and width are the axis
  GUI_SCROLLBAR_VERTICAL = 1,    // y and height
};

struct GuiScrollBar {
  GuiAnimation anim;
  i32 gKind;
  i32 gMinValue, gMaxValue, gScrollRate, gValue, gPageSize;
  i32 gDragging;                       // the thumb is being dragged
  i32 gDecrementHeld, gIncrementHeld;  // a step button is held
  i32 gThumbID, gIncrementID, gDecrementID;
  GuiEventProcType gThumbProc, gDecrementProc, gIncrementProc;  // the buttons' own procedures
};

// Id of "GuiScrollBar" (virtual, parent "GuiAnimation"), registered on first use.
i32 GuiScrollBarTypeID(void);
// 1 when r is a live GuiScrollBar (or derived).
i32 GuiScrollBarIs(const Res *r);
Res *GuiScrollBarAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiScrollBarEventProc unless a procedure is set, no drag, nothing held,
// then GuiAnimationInitProc.
void GuiScrollBarInitProc(Res *r, u32 loadFlags);
// Binds and hooks the three buttons (missing or wrong ones stop the engine, 666),
// then lays out the thumb.
void GuiScrollBarLoadedProc(Res *r, u32 loadFlags);

// Clamps "Value", sizes and places the thumb, then tells the parent and runs
// "@CHANGED"; without a range the thumb fills the track and nothing is told.
void GuiScrollBarLayout(GuiScrollBar *bar);
// Sets "Value" from a display position along the bar's axis (the track's ends map
// to the bounds; before or past them, the bounds), then lays out the thumb.
void GuiScrollBarPointerToValue(GuiScrollBar *bar, i32 x, i32 y);

i32 GuiScrollBarEventProc(Gui *gui, i32 code, void *data);
// The hooks on the three buttons; each finds the bar as the button's parent.
i32 GuiScrollBarThumbProc(Gui *button, i32 code, void *data);
i32 GuiScrollBarDecrementProc(Gui *button, i32 code, void *data);
i32 GuiScrollBarIncrementProc(Gui *button, i32 code, void *data);
