/*
 * Turns a numeric range into a thumb's length and place, and pointer or button input back into a
 * value. Input reaches the bar through its own event procedure and through hooks on its three
 * buttons, which find the bar again as the button's parent. Either way the new value ends in
 * GuiScrollBarLayout, which clamps it, moves the thumb, then calls the parent and the bar's
 * script. Those calls can release the bar, so code that runs after a layout looks the bar up again
 * before touching it. The hooks work only once GuiScrollBarLoadedProc has bound the buttons.
 */
#include "gui/guiscrollbar.h"

#include <cstddef>

#include "core/log.h"
#include "core/system.h"
#include "gui/guibutton.h"
#include "media/input.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"

namespace {

i32 barTypeID = -1;

const ResPropConst kindConsts[] = {
    {"VERTICAL", GUI_SCROLLBAR_VERTICAL}, {"HORIZONTAL", GUI_SCROLLBAR_HORIZONTAL}, {NULL, 0}};

// A zeroed record reads as HORIZONTAL, which is 0, while the default given here is VERTICAL, so
// the axis of a bar that names no Kind depends on these defaults having been applied.
ResProp barProps[] = {
    ResPropInt("ScrollRate", RESPROP_AT(GuiScrollBar, gScrollRate), 5, RESPROP_FLAG_STREAM),
    ResPropInt("MinValue", RESPROP_AT(GuiScrollBar, gMinValue), 1, RESPROP_FLAG_STREAM),
    ResPropInt("MaxValue", RESPROP_AT(GuiScrollBar, gMaxValue), 100, RESPROP_FLAG_STREAM),
    ResPropInt("Value", RESPROP_AT(GuiScrollBar, gValue), 1, RESPROP_FLAG_STREAM),
    ResPropInt("PageSize", RESPROP_AT(GuiScrollBar, gPageSize), 1, RESPROP_FLAG_STREAM),
    ResPropInt("Kind", RESPROP_AT(GuiScrollBar, gKind), GUI_SCROLLBAR_VERTICAL, RESPROP_FLAG_STREAM)
        .Consts(kindConsts),
    ResPropEnd(),
};

Gui *GuiOf(GuiScrollBar *bar) { return &bar->anim.gui; }

// The bar a hooked button belongs to: its parent, when that is a scroll bar.
GuiScrollBar *BarOf(Gui *button) {
  // The parent is looked up by id at each event, so a button that was moved elsewhere or has lost
  // its bar gives NULL and its hook does nothing.
  Gui *parent = button ? GuiByID(button->gParentID) : NULL;
  return parent && GuiScrollBarIs(&parent->res) ? (GuiScrollBar *)parent : NULL;
}

bool IsMouse1(const InputEvent *e) {
  return e && e->ieType == INPUT_TYPE_MOUSE && e->ieCode == INPUT_MOUSE1;
}

// One child of the bar, which must be a button; the messages name which one.
Gui *BindButton(i32 id, const char *missing, const char *stale, const char *wrong) {
  // Each failure must end in SysExit, because the code below dereferences g without another test.
  if (id == -1) {
    Log(LOG_ERROR, "%s", missing);
    SysExit(SYSEXIT_NOMEMORY);
  }
  Gui *g = GuiByID(id);
  if (!g) {
    Log(LOG_ERROR, "%s", stale);
    SysExit(SYSEXIT_NOMEMORY);
  }
  if (!ResTypeIsA(g->res.rTypeID, GuiButtonTypeID())) {
    Log(LOG_ERROR, "%s", wrong);
    SysExit(SYSEXIT_NOMEMORY);
  }
  return g;
}

// Length along the bar's axis; a Kind other than the two lays out as vertical.
i32 Along(const GuiScrollBar *bar, const Gui *g) {
  // A missing button counts as length 0, so the layout sums need no special case for it.
  if (!g) return 0;
  return bar->gKind == GUI_SCROLLBAR_HORIZONTAL ? g->gWidth : g->gHeight;
}

// Takes 64-bit input so that callers can add first and bound afterwards without overflow. When lo
// exceeds hi the result is not inside both bounds, so callers with a free range must check it
// first.
i32 Clamp(int64_t v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : (i32)v; }

// A held step button moves by "ScrollRate" once per tick while the pointer is on it.
i32 StepProc(Gui *button, i32 code, void *data, bool up) {
  // The references below point into the bar, so they must not be used after GuiScrollBarLayout,
  // which may release it.
  GuiScrollBar *bar = BarOf(button);
  if (!bar) return 0;
  GuiEventProcType saved = up ? bar->gIncrementProc : bar->gDecrementProc;
  i32 &held = up ? bar->gIncrementHeld : bar->gDecrementHeld;
  const bool room = up ? bar->gValue < bar->gMaxValue : bar->gValue > bar->gMinValue;
  const bool hover = guiHover == button->res.rID;
  // The held flag survives the pointer leaving the button: stepping pauses while it is elsewhere
  // and goes on when it returns, until a release arrives.
  if (code == GUI_EVENT_ANIMATE && room && held && hover) {
    const int64_t v = (int64_t)bar->gValue + (up ? bar->gScrollRate : -(int64_t)bar->gScrollRate);
    // The last step is cut short at the bound: with Value 98, ScrollRate 5 and MaxValue 100 the
    // sum is 103 and Value becomes 100. Stepping then stops, since room is false on the next tick.
    bar->gValue = up ? Clamp(v, INT32_MIN, bar->gMaxValue) : Clamp(v, bar->gMinValue, INT32_MAX);
    GuiScrollBarLayout(bar);
    // @CHANGED may have released the bar, and with it the saved procedure.
    bar = BarOf(button);
    if (!bar) return 0;
    saved = up ? bar->gIncrementProc : bar->gDecrementProc;
  } else if (code == GUI_EVENT_INPUT && IsMouse1((InputEvent *)data)) {
    const u32 flags = ((InputEvent *)data)->ieFlags;
    // The flags are tested as bits, so a press with a modifier also starts a step. A press at the
    // bound does not set held and simply goes on to the button's own procedure.
    if ((flags & INPUT_FLAG_DOWN) && room && hover) {
      held = 1;
      if (saved) saved(button, code, data);
      return 1;
    }
    // The release counts wherever the pointer is, otherwise letting go beside the button would
    // leave it stepping on return.
    if (flags & INPUT_FLAG_UP) held = 0;
  }
  return saved ? saved(button, code, data) : 0;
}

}  // namespace

i32 GuiScrollBarTypeID(void) {
  // The cached id is checked by name first, so the type is created only when it is not found.
  // GuiAnimationTypeID is evaluated as an argument of the creation, which puts the parent type's
  // registration before this one.
  if (ResTypeFindCached(&barTypeID, "GuiScrollBar") >= 0) return barTypeID;
  barTypeID = ResTypeCreate("GuiScrollBar", RESTYPE_FLAG_VIRTUAL, barProps, GuiScrollBarAllocProc,
                            GuiFreeProc, GuiScrollBarInitProc, GuiScrollBarLoadedProc, NULL,
                            GuiCopyProc, GuiAnimationTypeID());
  return barTypeID;
}

i32 GuiScrollBarIs(const Res *r) {
  // The lookup by id must give back this very record, which rules out one that is no longer
  // registered. It reads r->rID, so r must still point to readable memory.
  return r && ResByID(r->rID) == r && ResTypeIsA(r->rTypeID, GuiScrollBarTypeID());
}

Res *GuiScrollBarAllocProc(const char *, i32, u32) {
  GuiScrollBar *bar =
      (GuiScrollBar *)ResDataAlloc((i32)sizeof(GuiScrollBar), (i32)alignof(GuiScrollBar));
  memset(bar, 0, sizeof *bar);
  // After zeroing, every id has to be set to -1 by hand, since 0 would read as the id of a
  // resource.
  bar->anim.gAnimationPlayerID = -1;
  bar->gThumbID = bar->gIncrementID = bar->gDecrementID = -1;
  return &bar->anim.gui.res;
}

void GuiScrollBarInitProc(Res *r, u32 loadFlags) {
  GuiScrollBar *bar = (GuiScrollBar *)r;
  if (!bar) return;
  // A procedure already present is kept, so a derived type or a definition can put its own in
  // front.
  if (!GuiOf(bar)->gEventProc) GuiOf(bar)->gEventProc = GuiScrollBarEventProc;
  bar->gDragging = bar->gDecrementHeld = bar->gIncrementHeld = 0;
  GuiAnimationInitProc(r, loadFlags);
}

void GuiScrollBarLoadedProc(Res *r, u32 loadFlags) {
  GuiScrollBar *bar = (GuiScrollBar *)r;
  if (!bar) return;
  GuiAnimationLoadedProc(r, loadFlags);
  // The role of a button comes from its place in the sibling chain alone, so reordering the
  // children swaps what they do.
  Gui *thumb = BindButton(
      GuiOf(bar)->gChildID, "GuiScrollBarLoadedProc: Missing thumb button (first child)\n",
      "GuiScrollBarLoadedProc: Missing thumb button (first child), id was there but ResByID "
      "returned NULL!\n",
      "GuiScrollBarLoadedProc: Thumb button (first child) is not a GuiButton!\n");
  Gui *dec = BindButton(
      thumb->gNextID, "GuiScrollBarLoadedProc: Missing decrement button (second child)\n",
      "GuiScrollBarLoadedProc: Missing decrement button (second child), id was there but ResByID "
      "returned NULL!\n",
      "GuiScrollBarLoadedProc: Decrement button (second child) is not a GuiButton!\n");
  Gui *inc = BindButton(
      dec->gNextID, "GuiScrollBarLoadedProc: Missing increment button (third child)\n",
      "GuiScrollBarLoadedProc: Missing increment button (third child), id was there but ResByID "
      "returned NULL!\n",
      "GuiScrollBarLoadedProc: Increment button (third child) is not a GuiButton!\n");
  bar->gThumbID = thumb->res.rID;
  bar->gDecrementID = dec->res.rID;
  bar->gIncrementID = inc->res.rID;
  // A bar loaded twice must not save its own hooks as the buttons' procedures.
  if (thumb->gEventProc != GuiScrollBarThumbProc) bar->gThumbProc = thumb->gEventProc;
  // Saving the hook as the button's own procedure would make it call itself without end.
  if (dec->gEventProc != GuiScrollBarDecrementProc) bar->gDecrementProc = dec->gEventProc;
  if (inc->gEventProc != GuiScrollBarIncrementProc) bar->gIncrementProc = inc->gEventProc;
  thumb->gEventProc = GuiScrollBarThumbProc;
  dec->gEventProc = GuiScrollBarDecrementProc;
  inc->gEventProc = GuiScrollBarIncrementProc;
  bar->gDragging = 0;
  GuiScrollBarLayout(bar);
}

void GuiScrollBarLayout(GuiScrollBar *bar) {
  Gui *g = GuiOf(bar);
  Gui *thumb = GuiByID(bar->gThumbID);
  Gui *dec = GuiByID(bar->gDecrementID), *inc = GuiByID(bar->gIncrementID);
  if (!thumb) return;
  const bool horizontal = bar->gKind == GUI_SCROLLBAR_HORIZONTAL;
  const bool known = horizontal || bar->gKind == GUI_SCROLLBAR_VERTICAL;
  i32 *thumbPos = horizontal ? &thumb->gX : &thumb->gY;
  i32 &thumbLen = horizontal ? thumb->gWidth : thumb->gHeight;
  const int64_t barLen = Along(bar, g), decLen = Along(bar, dec), incLen = Along(bar, inc);
  // Leaving here keeps the range above 0 for the division below and the bounds in order for Clamp.
  // With a length of 100 and buttons of 10, the thumb is 80 long at 10.
  if (bar->gMaxValue <= bar->gMinValue) {
    if (known) {
      GuiStore(thumbPos, (i32)decLen);
      thumbLen = (i32)(barLen - decLen - incLen);
    }
    return;
  }
  bar->gValue = Clamp(bar->gValue, bar->gMinValue, bar->gMaxValue);
  if (known) {
    // 64-bit throughout: the range may span the whole int range, and a page size that
    // cancels it would divide by zero.
    const int64_t range = (int64_t)bar->gMaxValue - bar->gMinValue;
    const int64_t track = barLen - incLen;
    const int64_t pageSum = (int64_t)bar->gPageSize + range;
    // With length 100, buttons of 10, a range of 0 to 90 and a page of 10, this gives (90 - 10 +
    // 1) * 10 / 100 = 8.
    thumbLen = (i32)(pageSum ? (track - decLen + 1) * bar->gPageSize / pageSum : track - decLen);
    // The thumb's procedure may change its size. thumbLen is a reference, so the offset below uses
    // the length the thumb has after this call.
    GuiCall(thumb, GUI_EVENT_POSITION, NULL);
    // Continuing the example, Value 45 gives 45 * (90 - 8 - 10 + 1) / 90 + 10 = 46, the fraction
    // dropped.
    GuiStore(thumbPos, (i32)(((int64_t)bar->gValue - bar->gMinValue) *
                                  (track - thumbLen - decLen + 1) / range +
                              decLen));
  }
  // The id is kept because the parent's handler may delete the bar; the script runs only if the
  // same record is still registered under it.
  const i32 id = g->res.rID;
  if (Gui *parent = GuiByID(g->gParentID)) GuiCall(parent, GUI_EVENT_SCROLL, bar);
  if (ResByID(id) == &g->res) ResParseEvent(&g->res, "@CHANGED", CODE_EVENT_ALWAYS);
}

void GuiScrollBarPointerToValue(GuiScrollBar *bar, i32 x, i32 y) {
  Gui *g = GuiOf(bar);
  const bool horizontal = bar->gKind == GUI_SCROLLBAR_HORIZONTAL;
  if (horizontal || bar->gKind == GUI_SCROLLBAR_VERTICAL) {
    const int64_t p = horizontal ? x : y;
    const int64_t start = horizontal ? g->gScreenX : g->gScreenY;
    const int64_t lo = start + Along(bar, GuiByID(bar->gDecrementID));
    const int64_t hi = start + Along(bar, g) - Along(bar, GuiByID(bar->gIncrementID));
    // The second test also keeps hi - lo from being 0 in the division. For a track from 210 to 290
    // and a range of 0 to 40, a pointer at 250 gives 40 * 40 / 80 = 20.
    if (p < lo || hi <= lo)
      bar->gValue = bar->gMinValue;  // a track of no length reads as its start
    else if (p > hi)
      bar->gValue = bar->gMaxValue;
    else
      bar->gValue = (i32)(bar->gMinValue +
                          (p - lo) * ((int64_t)bar->gMaxValue - bar->gMinValue) / (hi - lo));
  }
  GuiScrollBarLayout(bar);
}

i32 GuiScrollBarEventProc(Gui *g, i32 code, void *data) {
  GuiScrollBar *bar = (GuiScrollBar *)g;
  if (!bar) return 0;
  switch (code) {
    case GUI_EVENT_INPUT: {
      // Only a plain press on the bare track jumps; the buttons take their own presses.
      const InputEvent *e = (const InputEvent *)data;
      // Comparing the flags for equality leaves out presses made with a modifier, unlike the bit
      // test of the step buttons.
      if (IsMouse1(e) && e->ieFlags == INPUT_FLAG_DOWN && !bar->gDragging &&
          guiHover == g->res.rID)
        GuiScrollBarPointerToValue(bar, e->ieX, e->ieY);
      return 0;
    }
    case GUI_EVENT_POSITION: {
      // The bar's own size must be settled before it is compared with the buttons' sizes.
      GuiAnimationUpdatePosition(g);
      Gui *thumb = GuiByID(bar->gThumbID);
      Gui *dec = GuiByID(bar->gDecrementID), *inc = GuiByID(bar->gIncrementID);
      const i32 decW = dec ? dec->gWidth : 0, decH = dec ? dec->gHeight : 0;
      const i32 incW = inc ? inc->gWidth : 0, incH = inc ? inc->gHeight : 0;
      if (bar->gKind == GUI_SCROLLBAR_VERTICAL) {
        if (g->gWidth < decW) g->gWidth = decW;
        if (g->gWidth < incW) g->gWidth = incW;
        // The bar is widened to its widest step button and made long enough for both, so the two
        // never overlap along the axis; a bar that is already large enough keeps its size.
        if (g->gHeight < WrapAdd(decH, incH)) g->gHeight = WrapAdd(decH, incH);
      } else if (bar->gKind == GUI_SCROLLBAR_HORIZONTAL) {
        if (g->gHeight < decH) g->gHeight = decH;
        if (g->gHeight < incH) g->gHeight = incH;
        if (g->gWidth < WrapAdd(decW, incW)) g->gWidth = WrapAdd(decW, incW);
      }
      if (dec) {
        GuiStore(&dec->gX, 0);
        GuiStore(&dec->gY, 0);
      }
      if (bar->gKind == GUI_SCROLLBAR_VERTICAL) {
        if (dec) dec->gWidth = g->gWidth;
        if (inc) {
          inc->gWidth = g->gWidth;
          GuiStore(&inc->gX, 0);
          // The increment button is placed back from the far end: a bar 100 high with a button 10
          // high puts it at 90.
          GuiStore(&inc->gY, WrapSub(g->gHeight, inc->gHeight));
        }
        if (thumb) {
          thumb->gWidth = g->gWidth;
          GuiStore(&thumb->gX, 0);
        }
      } else if (bar->gKind == GUI_SCROLLBAR_HORIZONTAL) {
        if (dec) dec->gHeight = g->gHeight;
        if (inc) {
          inc->gHeight = g->gHeight;
          GuiStore(&inc->gY, 0);
          GuiStore(&inc->gX, WrapSub(g->gWidth, inc->gWidth));
        }
        if (thumb) {
          thumb->gHeight = g->gHeight;
          GuiStore(&thumb->gY, 0);
        }
      }
      // The size may have grown above, so the position is worked out again before the thumb is
      // laid out.
      GuiAnimationUpdatePosition(g);
      const i32 id = g->res.rID;
      GuiScrollBarLayout(bar);
      // The layout ran the parent's handler and the script, so the bar is passed on only if it is
      // still registered.
      if (ResByID(id) != &g->res) return 0;
      return GuiAnimationEventProc(g, code, data);
    }
    default:
      return GuiAnimationEventProc(g, code, data);
  }
}

i32 GuiScrollBarThumbProc(Gui *button, i32 code, void *data) {
  GuiScrollBar *bar = BarOf(button);
  if (!bar) return 0;
  const InputEvent *e = (const InputEvent *)data;
  if (code == GUI_EVENT_INPUT && e && e->ieType == INPUT_TYPE_MOUSE) {
    if (bar->gDragging && e->ieCode == INPUT_MOUSEMOTION) {
      // Motion is followed even when the pointer leaves the thumb, as hover is not tested here.
      // The value comes from the pointer's place on the track, not from where the thumb was
      // gripped.
      GuiScrollBarPointerToValue(bar, e->ieX, e->ieY);
      bar = BarOf(button);
      if (!bar) return 0;
    } else if (IsMouse1(e) && e->ieFlags == INPUT_FLAG_DOWN && guiHover == button->res.rID) {
      bar->gDragging = 1;
    } else if (bar->gDragging && IsMouse1(e) && (e->ieFlags & INPUT_FLAG_UP)) {
      // Any release ends the drag: one made with a modifier held must not leave the
      // thumb following the pointer.
      bar->gDragging = 0;
    }
  }
  // The button's own procedure sees every event, including those the drag has used, so its look
  // and script go on working.
  return bar->gThumbProc ? bar->gThumbProc(button, code, data) : 0;
}

i32 GuiScrollBarDecrementProc(Gui *button, i32 code, void *data) {
  return StepProc(button, code, data, false);
}

i32 GuiScrollBarIncrementProc(Gui *button, i32 code, void *data) {
  return StepProc(button, code, data, true);
}
