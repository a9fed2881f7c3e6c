/*
 * Turns pointer, focus and tick events into one of four button states and keeps the animation
 * player showing the picture for that state. Input events change the state and call back into the
 * button's event procedure for press, release and activation, while enter, leave and draw events
 * adjust the hilighted and selected states. GuiButtonUpdateAnimation is the one place that
 * compares the wanted animation with the player's and switches it. Labels run on the way may
 * release the button, so the input code guards its accesses after such calls.
 */
#include "gui/guibutton.h"

#include <cstddef>

#include "media/animation.h"
#include "media/input.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

// Both ids stay -1 until their type is first found or created.
i32 styleTypeID = -1;
i32 buttonTypeID = -1;

ResProp styleProps[] = {
    ResPropResID("UpID", RESPROP_AT(GuiButtonStyle, gUpID), RESPROP_FLAG_STREAM),
    ResPropResID("DownID", RESPROP_AT(GuiButtonStyle, gDownID), RESPROP_FLAG_STREAM),
    ResPropResID("SelectedID", RESPROP_AT(GuiButtonStyle, gSelectedID), RESPROP_FLAG_STREAM),
    ResPropResID("HilightedID", RESPROP_AT(GuiButtonStyle, gHilightedID), RESPROP_FLAG_STREAM),
    ResPropEnd(),
};
ResProp buttonProps[] = {
    ResPropResID("StyleID", RESPROP_AT(GuiButton, gStyleID), RESPROP_FLAG_STREAM),
    ResPropResID("UpID", RESPROP_AT(GuiButton, gUpID), RESPROP_FLAG_STREAM),
    ResPropResID("DownID", RESPROP_AT(GuiButton, gDownID), RESPROP_FLAG_STREAM),
    ResPropResID("SelectedID", RESPROP_AT(GuiButton, gSelectedID), RESPROP_FLAG_STREAM),
    ResPropResID("HilightedID", RESPROP_AT(GuiButton, gHilightedID), RESPROP_FLAG_STREAM),
    ResPropInt("TextDownOffsetX", RESPROP_AT(GuiButton, gTextDownOffsetX), 1, RESPROP_FLAG_STREAM),
    ResPropInt("TextDownOffsetY", RESPROP_AT(GuiButton, gTextDownOffsetY), 1, RESPROP_FLAG_STREAM),
    ResPropInt("TextOffsetX", RESPROP_NOWHERE, 0, 0).Hooks(GuiButtonGetTextOffsetX),
    ResPropInt("TextOffsetY", RESPROP_NOWHERE, 0, 0).Hooks(GuiButtonGetTextOffsetY),
    ResPropEnd(),
};

// The style is looked up at each call, so releasing it or changing gStyleID takes effect at the
// next query. NULL sends the callers to the button's own ids.
GuiButtonStyle *StyleOf(const GuiButton *b) {
  Res *r = ResByID(b->gStyleID);
  return r && ResTypeIsA(r->rTypeID, GuiButtonStyleTypeID()) ? (GuiButtonStyle *)r : NULL;
}

Gui *GuiOf(GuiButton *b) { return &b->anim.gui; }

// A state value outside the three listed shows the up animation.
i32 Wanted(GuiButton *b) {
  switch (b->gState) {
    case GUI_BUTTON_DOWN: return GuiButtonGetDownAnimation(b);
    case GUI_BUTTON_SELECTED: return GuiButtonGetSelectedAnimation(b);
    case GUI_BUTTON_HILIGHTED: return GuiButtonGetHilightedAnimation(b);
    default: return GuiButtonGetUpAnimation(b);
  }
}

// The state and its animation, only when the state changes.
void ChangeState(GuiButton *b, i32 state) {
  // Dragging sends many motion events, and this skips the animation lookup for those that leave
  // the state as it is.
  if (b->gState != state) GuiButtonSetState(b, state);
}

}  // namespace

// ---- GuiButtonStyle ----

i32 GuiButtonStyleTypeID(void) {
  if (ResTypeFindCached(&styleTypeID, "GuiButtonStyle") >= 0) return styleTypeID;
  // Not the gui copy procedure: it resets the tree links, which in a style's record
  // would be the four animation ids.
  styleTypeID = ResTypeCreate("GuiButtonStyle", 0, styleProps, GuiButtonStyleAllocProc, NULL,
                              GuiButtonStyleInitProc, NULL, NULL, NULL, -1);
  // Runs only when the type has just been created, since the cached path returns earlier.
  ResTypeExtRegister("gbs", styleTypeID);
  return styleTypeID;
}

Res *GuiButtonStyleAllocProc(const char *, i32, u32) {
  GuiButtonStyle *s = (GuiButtonStyle *)ResDataAlloc((i32)sizeof(GuiButtonStyle),
                                                     (i32)alignof(GuiButtonStyle));
  memset(s, 0, sizeof *s);
  return &s->res;
}

void GuiButtonStyleInitProc(Res *r, u32 loadFlags) {
  GuiButtonStyle *s = (GuiButtonStyle *)r;
  if (!s) return;
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

// ---- GuiButton ----

i32 GuiButtonTypeID(void) {
  if (ResTypeFindCached(&buttonTypeID, "GuiButton") >= 0) return buttonTypeID;
  buttonTypeID = ResTypeCreate("GuiButton", RESTYPE_FLAG_VIRTUAL, buttonProps, GuiButtonAllocProc,
                               GuiFreeProc, GuiButtonInitProc, GuiButtonLoadedProc, NULL,
                               GuiCopyProc, GuiAnimationTypeID());
  return buttonTypeID;
}

Res *GuiButtonAllocProc(const char *, i32, u32) {
  GuiButton *b = (GuiButton *)ResDataAlloc((i32)sizeof(GuiButton), (i32)alignof(GuiButton));
  memset(b, 0, sizeof *b);
  // The larger record needs its own allocator, which must repeat the -1 that GuiAnimationAllocProc
  // sets for its own records.
  b->anim.gAnimationPlayerID = -1;
  return &b->anim.gui.res;
}

void GuiButtonInitProc(Res *r, u32 loadFlags) {
  GuiButton *b = (GuiButton *)r;
  if (!b) return;
  // Must come before GuiAnimationInitProc, which fills an empty slot with its own procedure and
  // would leave the button without input handling.
  if (!GuiOf(b)->gEventProc) GuiOf(b)->gEventProc = GuiButtonEventProc;
  GuiAnimationInitProc(r, loadFlags);
  b->gCaptured = 0;
  b->gState = GUI_BUTTON_UP;
  // Needs the player that GuiAnimationInitProc created; without one the call returns and changes
  // nothing.
  GuiButtonUpdateAnimation(b, 0);
}

void GuiButtonLoadedProc(Res *r, u32) {
  GuiButton *b = (GuiButton *)r;
  if (!b) return;
  b->gState = GUI_BUTTON_UP;
  GuiButtonUpdateAnimation(b, 0);
}

i32 GuiButtonGetUpAnimation(GuiButton *b) {
  // A style that resolves replaces the button's ids entirely: if its gUpID is -1, then -1 is
  // returned and the button's own gUpID is not tried.
  if (GuiButtonStyle *s = StyleOf(b)) return s->gUpID;
  return b->gUpID;
}

i32 GuiButtonGetDownAnimation(GuiButton *b) {
  GuiButtonStyle *s = StyleOf(b);
  i32 id = s ? s->gDownID : b->gDownID;
  // With a style whose gDownID is -1 and gUpID is 12, the result is 12. The fall-back stays within
  // the style.
  return id == -1 ? GuiButtonGetUpAnimation(b) : id;
}

i32 GuiButtonGetSelectedAnimation(GuiButton *b) {
  GuiButtonStyle *s = StyleOf(b);
  i32 id = s ? s->gSelectedID : b->gSelectedID;
  return id == -1 ? GuiButtonGetUpAnimation(b) : id;
}

i32 GuiButtonGetHilightedAnimation(GuiButton *b) {
  GuiButtonStyle *s = StyleOf(b);
  i32 id = s ? s->gHilightedID : b->gHilightedID;
  // The fall-back can take two steps: hilighted -1 leads to selected, and a selected -1 leads to
  // up.
  return id == -1 ? GuiButtonGetSelectedAnimation(b) : id;
}

void GuiButtonUpdateAnimation(GuiButton *b, i32 force) {
  AnimationPlayer *player = b ? GuiAnimationPlayer(GuiOf(b)) : NULL;
  if (!player) return;
  const i32 wanted = Wanted(b);
  // Setting an animation restarts the player, and this function runs at each tick and draw.
  // Without the test a running animation would be sent back to its start every time.
  if (!force && player->AnimationID == wanted) return;
  AnimationPlayerSetAnimation(player, wanted, -1);
  GuiAnimationUpdatePosition(GuiOf(b));
}

void GuiButtonSetState(GuiButton *b, i32 state) {
  if (!b) return;
  b->gState = state;
  GuiButtonUpdateAnimation(b, 0);
}

i32 GuiButtonInput(GuiButton *b, InputEvent *event) {
  if (!b || !event || event->ieType != INPUT_TYPE_MOUSE) return 0;
  Gui *g = GuiOf(b);
  // Copied now because the comparison at the end is still made after labels may have released the
  // button.
  const i32 id = g->res.rID;
  // The button's own labels may release it; the slot then reads NULL.
  ResIteratorScope held;
  Res **slot = held.slot;
  *slot = &g->res;
  i32 result = 0;
  if (event->ieCode == INPUT_MOUSE1) {
    if (event->ieFlags & INPUT_FLAG_DOWN) {
      // A press counts only while the pointer is over this button. State and capture are stored
      // before the call, since its label may release the button and nothing in the record is
      // touched afterwards.
      if (guiHover == id) {
        GuiButtonSetState(b, GUI_BUTTON_DOWN);
        b->gCaptured = 1;
        GuiCall(g, GUI_EVENT_MOUSEDOWN, NULL);
      }
    } else if (event->ieFlags & INPUT_FLAG_UP) {
      // Read before the next line overwrites the state. A press dragged off the button has become
      // hilighted, so releasing it outside gives up and no activation; dragged back over, it is
      // down again and activates.
      const bool wasDown = b->gState == GUI_BUTTON_DOWN;
      GuiButtonSetState(b, guiHover == id ? GUI_BUTTON_HILIGHTED : GUI_BUTTON_UP);
      if (guiHover == id && wasDown) GuiCall(g, GUI_EVENT_ACTIVATE, NULL);
      // The slot is tested first because activation may have released the button, and b must not
      // be read then. Capture is cleared before the call so that the label finds the press already
      // ended.
      if (*slot && b->gCaptured) {
        b->gCaptured = 0;
        GuiCall(g, GUI_EVENT_MOUSEUP, NULL);
      }
    }
    // Both press and release report whether the pointer is over the button; motion leaves the
    // result at 0.
    result = guiHover == id;
  } else if (event->ieCode == INPUT_MOUSEMOTION && b->gCaptured) {
    // While captured, leaving the button shows hilighted rather than up, and returning shows down
    // again.
    ChangeState(b, guiHover == id ? GUI_BUTTON_DOWN : GUI_BUTTON_HILIGHTED);
    GuiCall(g, GUI_EVENT_MOUSEMOVE, NULL);
  }
  return result;
}

// Reached by name from the caption drawing. With a gTextDownOffsetX of 1 it yields 1 while the
// button is down and 0 in the other states.
int GuiButtonGetTextOffsetX(Res *r, const char *, void *out) {
  GuiButton *b = (GuiButton *)r;
  if (!b || !out) return 0;
  *(i32 *)out = b->gState == GUI_BUTTON_DOWN ? b->gTextDownOffsetX : 0;
  return 1;
}

int GuiButtonGetTextOffsetY(Res *r, const char *, void *out) {
  GuiButton *b = (GuiButton *)r;
  if (!b || !out) return 0;
  *(i32 *)out = b->gState == GUI_BUTTON_DOWN ? b->gTextDownOffsetY : 0;
  return 1;
}

// Focus queries, input and presses return here without reaching GuiAnimationEventProc. The other
// codes update the button's state or animation where needed and then continue to it.
i32 GuiButtonEventProc(Gui *g, i32 code, void *data) {
  GuiButton *b = (GuiButton *)g;
  if (!b) return 0;
  switch (code) {
    case GUI_EVENT_CAN_FOCUS:
      return 1;
    case GUI_EVENT_INPUT:
      return GuiButtonInput(b, (InputEvent *)data);
    case GUI_EVENT_MOUSEDOWN:
      // A button activates on release, not on the press.
      GuiRunLabel(g, GUI_EVENT_MOUSEDOWN);
      return 1;
    case GUI_EVENT_MOUSEENTER:
      // A button that is down keeps its state on entry, because the captured motion handling
      // decides it during a drag.
      if (b->gState == GUI_BUTTON_UP || b->gState == GUI_BUTTON_SELECTED)
        GuiButtonSetState(b, GUI_BUTTON_HILIGHTED);
      break;
    case GUI_EVENT_MOUSELEAVE:
      if (b->gState == GUI_BUTTON_HILIGHTED) GuiButtonSetState(b, GUI_BUTTON_UP);
      break;
    case GUI_EVENT_ANIMATE:
      // The animation is settled before GuiAnimationEventProc steps the player, so a changed style
      // or id is what gets stepped.
      GuiButtonUpdateAnimation(b, 0);
      break;
    case GUI_EVENT_DRAW: {
      const i32 focused = GuiHasFocus(g);
      // Focus matters only between up and selected; down and hilighted take precedence. When the
      // pointer leaves a focused button, hilighted becomes up and the next draw makes it selected.
      // The state is written directly because the animation update follows at once.
      if (b->gState == GUI_BUTTON_UP && focused) b->gState = GUI_BUTTON_SELECTED;
      else if (b->gState == GUI_BUTTON_SELECTED && !focused) b->gState = GUI_BUTTON_UP;
      GuiButtonUpdateAnimation(b, 0);
      break;
    }
    default:
      break;
  }
  return GuiAnimationEventProc(g, code, data);
}
