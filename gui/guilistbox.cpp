/*
 * Shows the strings of a StrList resource as scrollable, selectable rows on top of an animated
 * gui. Loading makes sure there is a list and finds the scroll bars among the direct children;
 * each drawing then measures the list, clamps the scroll offsets, fits the bars and paints the
 * rows. Scroll offsets run from 0 downwards while a bar holds the same distance as a positive
 * value, so the sign flips wherever one is copied to the other. The selection is a row number plus
 * a cached position in the list's buffer, and the list's stamp decides whether that cache and the
 * measured extents still hold. Mouse input moves the selection while the button is held and
 * activates the box on release.
 */
#include "gui/guilistbox.h"

#include <cstddef>
#include <initializer_list>
#include <strings.h>

#include "gui/guiscrollbar.h"
#include "gui/strlist.h"
#include "media/blit.h"
#include "media/input.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

i32 listboxTypeID = -1;

// StrListID passes through hooks so that an id naming no list can be refused. Count has no storage
// in the record: its hook reads the list each time.
ResProp listboxProps[] = {
    ResPropResID("ListFontID", RESPROP_AT(GuiListbox, gListFontID), RESPROP_FLAG_STREAM),
    ResPropResID("ListHilightedFontID", RESPROP_AT(GuiListbox, gListHilightedFontID), RESPROP_FLAG_STREAM),
    ResPropInt("ListHilightedColor", RESPROP_AT(GuiListbox, gListHilightedColor), 0, RESPROP_FLAG_STREAM),
    ResPropInt("ListWidthAdjust", RESPROP_AT(GuiListbox, gListWidthAdjust), -8, RESPROP_FLAG_STREAM),
    ResPropInt("ListHeightAdjust", RESPROP_AT(GuiListbox, gListHeightAdjust), -8, RESPROP_FLAG_STREAM),
    ResPropInt("ListHorizontalPadding", RESPROP_AT(GuiListbox, gListHorizontalPadding), 4,
               RESPROP_FLAG_STREAM),
    ResPropInt("ListVerticalPadding", RESPROP_AT(GuiListbox, gListVerticalPadding), 4, RESPROP_FLAG_STREAM),
    ResPropInt("ListExtentY", RESPROP_AT(GuiListbox, gListExtentY), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("ListExtentX", RESPROP_AT(GuiListbox, gListExtentX), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("ScrollRate", RESPROP_AT(GuiListbox, gScrollRate), 10, RESPROP_FLAG_ENGINE),
    ResPropInt("ScrollX", RESPROP_AT(GuiListbox, gScrollX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("ScrollY", RESPROP_AT(GuiListbox, gScrollY), 0, RESPROP_FLAG_STREAM),
    ResPropResID("StrListID", RESPROP_AT(GuiListbox, gStrListID), RESPROP_FLAG_STREAM)
        .Hooks(GuiListboxGetStrListID, GuiListboxSetStrListID),
    ResPropInt("Count", RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT)
        .Hooks(GuiListboxGetCount),
    ResPropEnd(),
};

Gui *GuiOf(GuiListbox *lb) { return &lb->anim.gui; }

// The type is checked before the cast, so an id that names some other kind of resource gives NULL.
Textfont *FontByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, TextfontTypeID()) ? (Textfont *)r : NULL;
}

GuiScrollBar *BarByID(i32 id) {
  Gui *g = GuiByID(id);
  return g && GuiScrollBarIs(&g->res) ? (GuiScrollBar *)g : NULL;
}

// The string at row of the list in list order, or NULL past its end.
const char *WalkTo(const StrList *list, i32 row) {
  const char *s = NULL;
  if (row < 0) return NULL;
  // Walks from the first string, so it also works for a list without a position index, at a cost
  // that grows with row.
  for (i32 more = StrListFirst(list, &s), i = 0; more; more = StrListNext(list, &s), i++)
    if (i == row) return s;
  return NULL;
}

// s must point into list->List. Its offset is stored rather than the pointer, and it counts only
// while the list still has the stamp saved beside it.
void Select(GuiListbox *lb, const StrList *list, i32 row, const char *s) {
  lb->gSelectedIndex = row;
  lb->gSelectedStamp = list->Stamp;
  lb->gSelectedAt = (i32)(s - list->List);
}

// A bar's range, page and step for a list extent seen through an area of length page.
void FitBar(GuiScrollBar *bar, i32 extent, i32 page, i32 rate, i32 *scroll) {
  // An extent of 300 seen through a page of 100 gives max 200: the scroll is held within -200 to 0
  // and the bar's value within 0 to 200. When everything fits, max is 0 and the scroll returns to
  // 0. The scroll is clamped even without a bar.
  const i32 max = extent - page > 0 ? extent - page : 0;
  if (*scroll < -max) *scroll = -max;
  if (*scroll > 0) *scroll = 0;
  if (!bar) return;
  bar->gMinValue = 0;
  bar->gPageSize = page;
  bar->gMaxValue = max;
  bar->gScrollRate = rate;
  if (bar->gValue < 0) bar->gValue = 0;
  if (bar->gValue > max) bar->gValue = max;
}

void Input(GuiListbox *lb, const InputEvent *e) {
  StrList *list = GuiListboxList(lb);
  if (!list || !e || e->ieType != INPUT_TYPE_MOUSE) return;
  Gui *g = GuiOf(lb);
  if (e->ieCode == INPUT_MOUSE1) {
    // Tracking starts only when the box itself is under the pointer, so a press on one of its bars
    // does not select a row. The press then runs on to the row selection below.
    if ((e->ieFlags & INPUT_FLAG_DOWN) && guiHover == g->res.rID) {
      lb->gTracking = 1;
    } else if (e->ieFlags & INPUT_FLAG_UP) {
      // The flag is cleared before the activation runs, and nothing of lb is read afterwards,
      // because handlers may do anything to the box. A release without a press that began here
      // activates nothing.
      const bool tracking = lb->gTracking != 0;
      lb->gTracking = 0;
      if (tracking) GuiCall(g, GUI_EVENT_ACTIVATE, NULL);
      return;
    }
  }
  if (!lb->gTracking || list->Count < 1) return;
  Textfont *font = GuiListboxRowFont(lb);
  if (!font || font->LineHeight <= 0) return;
  const int64_t top = g->gScreenY, bottom = top + g->gHeight;
  // The pointer is held to the box's height, so a drag far outside picks a row at the edge. With
  // top 100, padding 4, scroll -20 and line height 10, y 130 lies 46 below the first row's top and
  // gives row 4.
  int64_t y = e->ieY < top ? top : e->ieY > bottom ? bottom : e->ieY;
  // Rows start at the list area's top, below the padding, as they are drawn.
  int64_t row = (y - (top + lb->gListVerticalPadding + lb->gScrollY)) / font->LineHeight;
  // The cap at the last row comes first and the floor at 0 second; a pointer in the padding above
  // the first row selects row 0.
  if (row > list->Count - 1) row = list->Count - 1;
  if (row < 0) row = 0;
  GuiScrollBar *vbar = BarByID(lb->gVerticalBarID);
  if (e->ieY < top) {
    // Each mouse event above the box scrolls one step back and stops at 0: with a rate of 10, -25
    // becomes -15 and the bar's value 15. The row was already worked out from the offset before
    // this step.
    const int64_t s = (int64_t)lb->gScrollY + lb->gScrollRate;
    lb->gScrollY = s > 0 ? 0 : (i32)s;
    if (vbar) vbar->gValue = WrapSub(0, lb->gScrollY);
  } else if (e->ieY > bottom) {
    // The list may have changed since the last drawing, so its extent is brought up to date first;
    // with an unchanged stamp this costs nothing.
    GuiListboxMeasure(lb);
    int64_t room = (int64_t)lb->gListExtentY - g->gHeight - lb->gListHeightAdjust -
                   lb->gListVerticalPadding;
    if (room < 0) room = 0;
    const int64_t s = (int64_t)lb->gScrollY - lb->gScrollRate;
    lb->gScrollY = (i32)(s < -room ? -room : s);
    if (vbar) vbar->gValue = WrapSub(0, lb->gScrollY);
  }
  // Runs for every tracked mouse event, so the selection follows the drag, while activation waits
  // for the release.
  if (const char *s = WalkTo(list, (i32)row)) Select(lb, list, (i32)row, s);
}

}  // namespace

i32 GuiListboxTypeID(void) {
  if (ResTypeFindCached(&listboxTypeID, "GuiListbox") >= 0) return listboxTypeID;
  listboxTypeID = ResTypeCreate("GuiListbox", RESTYPE_FLAG_VIRTUAL, listboxProps,
                                GuiListboxAllocProc, GuiFreeProc, GuiListboxInitProc,
                                GuiListboxLoadedProc, NULL, GuiCopyProc, GuiAnimationTypeID());
  return listboxTypeID;
}

GuiListbox *GuiListboxByID(i32 id) {
  Gui *g = GuiByID(id);
  return g && ResTypeIsA(g->res.rTypeID, GuiListboxTypeID()) ? (GuiListbox *)g : NULL;
}

Res *GuiListboxAllocProc(const char *, i32, u32) {
  GuiListbox *lb = (GuiListbox *)ResDataAlloc((i32)sizeof(GuiListbox), (i32)alignof(GuiListbox));
  memset(lb, 0, sizeof *lb);
  GuiListboxNoIDs(lb);
  return &lb->anim.gui.res;
}

// Needed after the record is zeroed, since 0 would pass for a resource id or for the first row.
void GuiListboxNoIDs(GuiListbox *lb) {
  lb->anim.gAnimationPlayerID = -1;
  lb->gStrListID = lb->gListFontID = lb->gListHilightedFontID = -1;
  lb->gHorizontalBarID = lb->gVerticalBarID = lb->gSelectedIndex = -1;
}

void GuiListboxInitProc(Res *r, u32 loadFlags) {
  GuiListbox *lb = (GuiListbox *)r;
  if (!lb) return;
  if (!GuiOf(lb)->gEventProc) GuiOf(lb)->gEventProc = GuiListboxEventProc;
  // The set hook refuses an id that names no list, so the row's default never lands.
  lb->gStrListID = -1;
  lb->gTracking = 0;
  GuiListboxSelectNone(lb);
  // The bars are not properties; GuiListboxLoadedProc fills these ids once the children can be
  // searched.
  lb->gHorizontalBarID = lb->gVerticalBarID = -1;
  lb->gListHilightedColor = (i32)videoTransparentColor;
  lb->gMeasureStamp = 0;
  GuiAnimationInitProc(r, loadFlags);
}

void GuiListboxLoadedProc(Res *r, u32 loadFlags) {
  GuiListbox *lb = (GuiListbox *)r;
  if (!lb) return;
  Gui *g = GuiOf(lb);
  GuiAnimationLoadedProc(r, loadFlags);
  // A list is made only when the StrListID property named none, so several boxes can share one
  // list.
  if (!GuiListboxList(lb)) {
    Res *list = ResCreateWithPropFileByTypeID(StrListTypeID(), 0, NULL, NULL);
    // Indexed, unlike a plain StrList: the row operations (GuiListboxAt, selecting by
    // index) need the position index, and it can only be chosen before the buffer exists.
    ((StrList *)list)->Indexed = 1;
    ResTypeLoaded(list, 0);
    lb->gStrListID = list->rID;
  }
  // Only direct children are looked at, and if there are several bars of one kind the last in the
  // chain is used.
  GuiWalkChain(GuiByID(g->gChildID), [lb](Gui *c) {
    if (!GuiScrollBarIs(&c->res)) return;
    const i32 kind = ((GuiScrollBar *)c)->gKind;
    if (kind == GUI_SCROLLBAR_HORIZONTAL) lb->gHorizontalBarID = c->res.rID;
    if (kind == GUI_SCROLLBAR_VERTICAL) lb->gVerticalBarID = c->res.rID;
  });
  // The box is positioned before its size is read below, and each bar is positioned before its own
  // thickness is read.
  GuiCall(g, GUI_EVENT_POSITION, NULL);
  GuiScrollBar *hbar = BarByID(lb->gHorizontalBarID), *vbar = BarByID(lb->gVerticalBarID);
  Gui *h = hbar ? &hbar->anim.gui : NULL, *v = vbar ? &vbar->anim.gui : NULL;
  if (h) {
    GuiStore(&h->gX, lb->gListHorizontalPadding);
    GuiCall(h, GUI_EVENT_POSITION, NULL);
    GuiStore(&h->gY, WrapSub(WrapSub(g->gHeight, h->gHeight), lb->gListVerticalPadding));
    h->gWidth = WrapAdd(g->gWidth, lb->gListWidthAdjust);
  }
  if (v) {
    GuiStore(&v->gY, lb->gListVerticalPadding);
    GuiCall(v, GUI_EVENT_POSITION, NULL);
    GuiStore(&v->gX, WrapSub(WrapSub(g->gWidth, v->gWidth), lb->gListHorizontalPadding));
    v->gHeight = WrapAdd(g->gHeight, lb->gListHeightAdjust);
  }
  // With both bars, each gives up the other's thickness so that they do not overlap in the corner.
  // In a 200 by 100 box with adjustments of -8 and bars 16 thick, the horizontal one shrinks from
  // 192 to 176 and the vertical one from 92 to 76.
  if (h && v) {
    h->gWidth = WrapSub(h->gWidth, v->gWidth);
    v->gHeight = WrapSub(v->gHeight, h->gHeight);
  }
  // The bars start at the top and left. Their range starts at 0, as every drawing
  // sets it: a bar left at its default 1 would keep the list a pixel scrolled.
  for (i32 id : {lb->gHorizontalBarID, lb->gVerticalBarID})
    if (GuiScrollBar *bar = BarByID(id)) bar->gMinValue = bar->gValue = 0;
  lb->gMeasureStamp = 0;
  // Loading always starts unscrolled, whatever the ScrollX and ScrollY properties held.
  lb->gScrollX = lb->gScrollY = 0;
}

StrList *GuiListboxList(const GuiListbox *lb) { return lb ? StrListByID(lb->gStrListID) : NULL; }

Textfont *GuiListboxRowFont(GuiListbox *lb) {
  if (!lb) return NULL;
  // Only -1 falls back to the animation's font. Any other id that names no font gives NULL, and
  // then no rows are drawn.
  return lb->gListFontID != -1 ? FontByID(lb->gListFontID) : GuiAnimationGetFont(GuiOf(lb));
}

// Results are cached under the list's stamp alone, so code that puts another list in place must
// zero gMeasureStamp, as GuiListboxSetStrListID does. Without a font it returns before saving the
// stamp, so the next call tries again.
void GuiListboxMeasure(GuiListbox *lb) {
  StrList *list = GuiListboxList(lb);
  if (!list || (lb->gMeasureStamp && lb->gMeasureStamp == list->Stamp)) return;
  Textfont *font = GuiListboxRowFont(lb);
  if (!font) return;
  lb->gMeasureStamp = list->Stamp;
  // Heights add up and the widest row wins: rows of 40 by 10 and 70 by 10 give an extent of 70 by
  // 20. The sum is 64-bit and capped, so a huge list cannot wrap to a negative extent.
  int64_t height = 0;
  i32 widest = 0;
  const char *s = NULL;
  for (i32 more = StrListFirst(list, &s); more; more = StrListNext(list, &s)) {
    i32 h = 0, w = 0;
    TextfontMeasure(font, s, &h, &w, -1, NULL, NULL);
    height += h;
    if (w > widest) widest = w;
  }
  lb->gListExtentY = height > INT32_MAX ? INT32_MAX : (i32)height;
  lb->gListExtentX = widest;
}

const char *GuiListboxAt(GuiListbox *lb, i32 row) {
  StrList *list = GuiListboxList(lb);
  return list ? StrListAt(list, row) : NULL;
}

const char *GuiListboxGetSelected(GuiListbox *lb) {
  StrList *list = GuiListboxList(lb);
  if (!list || !list->List || lb->gSelectedIndex < 0) return NULL;
  // The saved offset is used only under an equal, non-zero stamp and inside the written part of
  // the buffer. A stamp of 0 therefore forces the walk below.
  if (lb->gSelectedStamp && lb->gSelectedStamp == list->Stamp && lb->gSelectedAt >= 0 &&
      lb->gSelectedAt < list->WritePos)
    return list->List + lb->gSelectedAt;
  // The list changed: the selection is whatever string that row holds now.
  const char *s = WalkTo(list, lb->gSelectedIndex);
  // The list has become shorter than the selected row, so the selection is dropped.
  if (!s) {
    GuiListboxSelectNone(lb);
    return NULL;
  }
  Select(lb, list, lb->gSelectedIndex, s);
  return s;
}

// Asks for the string first, so a row that no longer exists reads as -1; the call may clear or
// refresh the stored selection on the way.
i32 GuiListboxGetSelectedIndex(GuiListbox *lb) {
  return lb && GuiListboxGetSelected(lb) ? lb->gSelectedIndex : -1;
}

void GuiListboxSelectNone(GuiListbox *lb) {
  lb->gSelectedIndex = -1;
  lb->gSelectedStamp = 0;
  lb->gSelectedAt = -1;
}

const char *GuiListboxSetSelectedIndex(GuiListbox *lb, i32 row) {
  if (row < 0) {
    GuiListboxSelectNone(lb);
    return NULL;
  }
  StrList *list = GuiListboxList(lb);
  if (!list) return NULL;
  // Reads the position index directly, which makes the lookup independent of the row number. A
  // list without an allocated index, or a row past its end, clears the selection instead.
  if (list->Indexed && list->PosIndex.state == INDEX_STATE_ALLOCATED &&
      row < list->PosIndex.count) {
    const char *s = (const char *)list->PosIndex.data[row];
    Select(lb, list, row, s);
    return s;
  }
  GuiListboxSelectNone(lb);
  return NULL;
}

void GuiListboxSetSelected(GuiListbox *lb, const char *text) {
  StrList *list = GuiListboxList(lb);
  if (!text || !list) {
    GuiListboxSelectNone(lb);
    return;
  }
  const char *s = NULL;
  i32 more = StrListFirst(list, &s);
  if (!more) return;
  for (i32 row = 0; more; more = StrListNext(list, &s), row++) {
    // Case is ignored and the first match in list order wins, so of "Map" and "MAP" the earlier
    // row is selected for either text.
    if (strcasecmp(s, text) == 0) {
      Select(lb, list, row, s);
      return;
    }
  }
  GuiListboxSelectNone(lb);
}

void GuiListboxClear(GuiListbox *lb) {
  StrList *list = GuiListboxList(lb);
  if (!list) return;
  StrListClear(list);
  // The extents are zeroed at once; the scroll offsets stay until the next drawing, where FitBar
  // clamps them.
  lb->gListExtentX = lb->gListExtentY = 0;
  GuiListboxSelectNone(lb);
}

char *GuiListboxAppend(GuiListbox *lb, const char *text) {
  StrList *list = GuiListboxList(lb);
  return list ? StrListAppend(list, text) : NULL;
}

int GuiListboxGetStrListID(Res *r, const char *, void *out) {
  if (!r || !out) return 0;
  *(i32 *)out = ((GuiListbox *)r)->gStrListID;
  return 1;
}

int GuiListboxSetStrListID(Res *r, const char *, const void *in, i32 type) {
  GuiListbox *lb = (GuiListbox *)r;
  // String types are refused because the input is read as an i32 below. Returning 0 leaves the old
  // list in place.
  if (!lb || !in || type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  const i32 id = *(const i32 *)in;
  if (!StrListByID(id)) return 0;
  lb->gStrListID = id;
  lb->gMeasureStamp = 0;
  // Stamps of two lists may coincide; the row is found again in the new one.
  lb->gSelectedStamp = 0;
  return 1;
}

int GuiListboxGetCount(Res *r, const char *, void *out) {
  StrList *list = GuiListboxList((GuiListbox *)r);
  if (!list || !out) return 0;
  *(i32 *)out = list->Count;
  return 1;
}

i32 GuiListboxDraw(GuiListbox *lb, bool skipOutside) {
  Gui *g = GuiOf(lb);
  // The id is read before the handlers run so that the box can be looked up again afterwards. If
  // it no longer names this same gui, lb must not be touched.
  const i32 id = g->res.rID;
  // Background, caption and "@draw" first, so the rows lie over them.
  GuiAnimationEventProc(g, GUI_EVENT_DRAW, NULL);
  if (ResByID(id) != &g->res) return 0;
  StrList *list = GuiListboxList(lb);
  VideoSurface *surface = VideoGetPrimary();
  Textfont *font = GuiListboxRowFont(lb);
  if (!list || !surface || !font || font->LineHeight <= 0) return 0;
  Textfont *hilightFont = FontByID(lb->gListHilightedFontID);
  if (!hilightFont) hilightFont = font;
  GuiScrollBar *hbar = BarByID(lb->gHorizontalBarID), *vbar = BarByID(lb->gVerticalBarID);
  // A 200 by 100 box with adjustments of -8 gives 192 by 92; bars 16 thick, each with 2 pixels of
  // spacing, leave 174 by 74.
  i32 height = WrapAdd(g->gHeight, lb->gListHeightAdjust);
  i32 width = WrapAdd(g->gWidth, lb->gListWidthAdjust);
  if (hbar) height = WrapSub(height, WrapAdd(hbar->anim.gui.gHeight, 2));
  if (vbar) width = WrapSub(width, WrapAdd(vbar->anim.gui.gWidth, 2));
  // The order matters: FitBar needs fresh extents, and the drawing origins below need the offsets
  // it has clamped.
  GuiListboxMeasure(lb);
  FitBar(hbar, lb->gListExtentX, width, lb->gScrollRate, &lb->gScrollX);
  FitBar(vbar, lb->gListExtentY, height, lb->gScrollRate, &lb->gScrollY);
  const i32 ox = WrapAdd(g->gScreenX, lb->gListHorizontalPadding);
  const i32 oy = WrapAdd(g->gScreenY, lb->gListVerticalPadding);
  const int64_t areaBottom = (int64_t)oy + height;
  const i32 tx = WrapAdd(ox, lb->gScrollX);
  // The highlight spans the widest row or the area, whichever is larger, so it still reaches the
  // right edge when scrolled. With extent 300 and width 174, the furthest scroll of -126 ends it
  // at ox + 174.
  const i32 barRight = WrapAdd(tx, lb->gListExtentX > width ? lb->gListExtentX : width);
  const i32 line = font->LineHeight;
  const char *selected = GuiListboxGetSelected(lb);
  // The transparent colour means no highlight bar; the selected row still gets its own font.
  const bool bar = (u32)lb->gListHilightedColor != videoTransparentColor;
  VideoClipGuard guard;
  VideoClipGuardBegin(&guard, surface, ox, oy, WrapAdd(ox, width), WrapAdd(oy, height), 0);
  int64_t y = (int64_t)oy + lb->gScrollY;
  const char *s = NULL;
  // y advances in the loop header, so a skipped row still takes up its height.
  for (i32 more = StrListFirst(list, &s); more; more = StrListNext(list, &s), y += line) {
    // With oy 104, scroll -20 and line height 10, the row at 84 ends at 94 and is skipped; the
    // next ends at exactly 104 and is passed on to be clipped. Rows only go downwards, so the
    // first one below the area ends the loop.
    if (skipOutside && y + line < oy) continue;
    if (skipOutside && y > areaBottom) break;
    if (y < INT32_MIN || y > INT32_MAX) continue;
    // Compares addresses, not text, so equal strings in other rows are not highlighted.
    const bool isSelected = s == selected;
    if (isSelected && bar)
      VideoDrawRect(surface, tx, (i32)y, barRight, WrapAdd((i32)y, line),
                    (u32)lb->gListHilightedColor, (u32)lb->gListHilightedColor, 0);
    TextfontDraw(surface, isSelected ? hilightFont : font, s, tx, (i32)y, 0);
  }
  // No path returns between VideoClipGuardBegin and this line; an early return added in the loop
  // would leave the list's clip on the surface.
  VideoSetClipRect(surface, guard.cgClip, NULL);
  return 0;
}

i32 GuiListboxEventProc(Gui *g, i32 code, void *data) {
  GuiListbox *lb = (GuiListbox *)g;
  if (!lb) return 0;
  switch (code) {
    case GUI_EVENT_CAN_FOCUS:
      return 1;
    case GUI_EVENT_HIT_TEST:
      // Goes straight to GuiEventProc, passing over the animation's procedure.
      return GuiEventProc(g, code, data);
    case GUI_EVENT_INPUT:
      Input(lb, (const InputEvent *)data);
      return 0;
    case GUI_EVENT_MOUSEDOWN:
      // A list box activates once, on the release that ends tracking.
      GuiRunLabel(g, GUI_EVENT_MOUSEDOWN);
      return 1;
    case GUI_EVENT_SCROLL: {
      const GuiScrollBar *bar = (const GuiScrollBar *)data;
      if (!bar) return 0;
      // Content moves against the bar: a value of 15 becomes an offset of -15.
      if (bar->gKind == GUI_SCROLLBAR_HORIZONTAL) lb->gScrollX = WrapSub(0, bar->gValue);
      if (bar->gKind == GUI_SCROLLBAR_VERTICAL) lb->gScrollY = WrapSub(0, bar->gValue);
      return 1;
    }
    case GUI_EVENT_DRAW:
      return GuiListboxDraw(lb, true);
    default:
      return GuiAnimationEventProc(g, code, data);
  }
}
