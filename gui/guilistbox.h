// GuiListbox: a GuiAnimation that shows the strings of a StrList, one row per string
// in list order, in a list area inset from its corner. A left press on the list box
// starts tracking: while the button is held, the row under the pointer becomes the
// selection and the list scrolls when the pointer is above or below the box; the
// release activates the list box once ("@activate"). The selected row may be drawn on
// a coloured bar with its own font. Child scroll bars follow the list's extent and
// scroll it.
//
// The selection is a row index plus the stamp of the list when the row was found:
// never a pointer into the list's buffer, which a delete or a clear moves. After the
// list changed, the selection is the string now at that row, or none past the end.
#pragma once

#include "core/common.h"
#include "gui/guianimation.h"

struct StrList;
struct Textfont;

struct GuiListbox {
  GuiAnimation anim;
  i32 gScrollX, gScrollY;        // list offset in pixels, 0 or negative
  i32 gStrListID;                // the StrList shown; -1 none
  // The selection is kept as a row and the list's stamp, not as a pointer to the selected
  // string: appends, deletes and clears move the StrList's buffer under the list box, and
  // a pointer into it would go stale; the stamp tells when to find the string again.
  i32 gSelectedIndex;            // selected row, -1 none
  u32 gSelectedStamp;            // list stamp when gSelectedAt was found; 0: find again
  i32 gSelectedAt;               // buffer offset of the selected string at that stamp
  u32 gMeasureStamp;             // list stamp of the last measurement; 0: measure again
  i32 gListExtentX, gListExtentY;  // widest row and the rows' heights added, in pixels
  i32 gListWidthAdjust, gListHeightAdjust;  // added to Width and Height for the list area
  i32 gListVerticalPadding, gListHorizontalPadding;  // the list area's offset from the corner
  i32 gListFontID;               // row font; -1: the widget's font
  i32 gListHilightedFontID;      // selected row's font; -1 or stale: the row font
  i32 gListHilightedColor;       // 0xRRGGBB bar behind the selected row; transparent: none
  i32 gHorizontalBarID, gVerticalBarID;  // child scroll bars found at load; -1 none
  i32 gTracking;                 // the left button, pressed on the list box, is held
  i32 gScrollRate;               // pixels per event while tracking outside, and the bars' step
};

// Id of "GuiListbox" (virtual, parent "GuiAnimation"), registered on first use.
i32 GuiListboxTypeID(void);
// The live list box (or derived) with that id, or NULL.
GuiListbox *GuiListboxByID(i32 id);
Res *GuiListboxAllocProc(const char *name, i32 id, u32 loadFlags);
// Every id of a zeroed record set to none: the defaults are applied before the
// InitProc, and no id may read as resource 0 meanwhile.
void GuiListboxNoIDs(GuiListbox *lb);
// Installs GuiListboxEventProc unless a procedure is set, no list, no selection, no
// bars, the bar colour transparent, nothing measured, then GuiAnimationInitProc.
void GuiListboxInitProc(Res *r, u32 loadFlags);
// Makes an unnamed StrList when none is named, finds the child scroll bars, positions
// itself and lays the bars out along its edges.
void GuiListboxLoadedProc(Res *r, u32 loadFlags);

// The live StrList shown, or NULL.
StrList *GuiListboxList(const GuiListbox *lb);
// The row font: ListFontID when set (NULL when it names no live font), else the
// widget's own font, an ancestor's, or the default font.
Textfont *GuiListboxRowFont(GuiListbox *lb);
// Measures the rows with the row font when the list changed since the last time.
void GuiListboxMeasure(GuiListbox *lb);
// The string at row of the list (StrListAt: "" out of range, fatal unless "Indexed");
// NULL without a list.
const char *GuiListboxAt(GuiListbox *lb, i32 row);
// The selected string, NULL for none.
const char *GuiListboxGetSelected(GuiListbox *lb);
i32 GuiListboxGetSelectedIndex(GuiListbox *lb);
// Selects row through the position index and returns its string; a row below 0 or
// past the index (every row of a list without "Indexed") clears the selection and
// gives NULL; without a list nothing changes and it gives NULL.
const char *GuiListboxSetSelectedIndex(GuiListbox *lb, i32 row);
// Selects the first string equal to text without case; none, or no text, clears the
// selection. Without a list, or with an empty one, nothing changes.
void GuiListboxSetSelected(GuiListbox *lb, const char *text);
// Empties the list, the extents and the selection; nothing without a list.
void GuiListboxClear(GuiListbox *lb);
// StrListAppend on the list: the new entry's tag, or NULL (refused, or no list).
char *GuiListboxAppend(GuiListbox *lb, const char *text);
// Clears the selection.
void GuiListboxSelectNone(GuiListbox *lb);

// Hooks of "StrListID" (only a live StrList is taken) and "Count" (the list's count).
int GuiListboxGetStrListID(Res *r, const char *name, void *out);
int GuiListboxSetStrListID(Res *r, const char *name, const void *in, i32 type);
int GuiListboxGetCount(Res *r, const char *name, void *out);

// Draws the background, then the rows clipped to the list area. skipOutside also
// leaves out the rows above and below the area instead of drawing them into the clip.
i32 GuiListboxDraw(GuiListbox *lb, bool skipOutside);
i32 GuiListboxEventProc(Gui *gui, i32 code, void *data);
