// GuiButton: the push button, a GuiAnimation that shows one of four animations by
// its state (up, down, selected, hilighted), follows its own press and release and
// runs "@activate" when a press is released over it. The animations come from a
// shared GuiButtonStyle (".gbs") when the button names one that resolves, else
// from the button's own ids; a missing down or selected animation falls back on
// the up one, a missing hilighted one on the selected one. The state is put on the
// player again every tick, so a new style or animation shows within one tick.
//
// While down, the caption moves by "TextDownOffsetX"/"TextDownOffsetY": the
// button's "TextOffsetX"/"TextOffsetY", which the caption drawing adds.
#pragma once

#include "core/common.h"
#include "gui/guianimation.h"

struct InputEvent;

// Values of gState.
enum GuiButtonState {
  GUI_BUTTON_UP = 0,
  GUI_BUTTON_DOWN = 1,
  GUI_BUTTON_SELECTED = 2,   // has the focus of the active layer
  GUI_BUTTON_HILIGHTED = 3,  // under the pointer
};

struct GuiButtonStyle {
  Res res;
  i32 gUpID, gDownID, gSelectedID, gHilightedID;  // each an Animation or an Image; -1 none
};

struct GuiButton {
  GuiAnimation anim;
  i32 gState;                        // GuiButtonState
  i32 gStyleID;                      // GuiButtonStyle; -1 none
  i32 gUpID, gDownID, gSelectedID, gHilightedID;  // the button's own animations
  i32 gTextDownOffsetX, gTextDownOffsetY;         // caption offset while down
  i32 gCaptured;                     // 1 from a press on the button until its release
};

// Id of "GuiButtonStyle" (extension "gbs"), registered on first use.
i32 GuiButtonStyleTypeID(void);
Res *GuiButtonStyleAllocProc(const char *name, i32 id, u32 loadFlags);
// The property file; the ids start as their rows' none.
void GuiButtonStyleInitProc(Res *r, u32 loadFlags);

// Id of "GuiButton" (virtual, parent "GuiAnimation"), registered on first use.
i32 GuiButtonTypeID(void);
Res *GuiButtonAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiButtonEventProc unless a procedure is set, GuiAnimationInitProc, then
// not captured, state up; the ids (none) and the caption offsets while down (1) are
// their rows' defaults.
void GuiButtonInitProc(Res *r, u32 loadFlags);
// State up and its animation on the player.
void GuiButtonLoadedProc(Res *r, u32 loadFlags);

// The animation id of each state, after the style and the fall-backs; -1 none.
i32 GuiButtonGetUpAnimation(GuiButton *button);
i32 GuiButtonGetDownAnimation(GuiButton *button);
i32 GuiButtonGetSelectedAnimation(GuiButton *button);
i32 GuiButtonGetHilightedAnimation(GuiButton *button);
// Puts the animation of the current state on the player (restarting it) when it is
// not already there or force is set, and takes the new frame's size.
void GuiButtonUpdateAnimation(GuiButton *button, i32 force);
// Sets the state and updates the animation.
void GuiButtonSetState(GuiButton *button, i32 state);
// The GUI_EVENT_INPUT handling: press, release with "@activate" when the release
// finds the button down under the pointer, and the state while dragged. Nonzero
// (for MOUSE1 over the button) keeps the event from the button's children.
i32 GuiButtonInput(GuiButton *button, InputEvent *event);
// Get hooks of "TextOffsetX"/"TextOffsetY": the down offset while down, else 0.
int GuiButtonGetTextOffsetX(Res *r, const char *name, void *out);
int GuiButtonGetTextOffsetY(Res *r, const char *name, void *out);
// The event procedure; button groups call it directly for their buttons.
i32 GuiButtonEventProc(Gui *gui, i32 code, void *data);
