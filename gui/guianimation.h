// GuiAnimation: the widget that shows an animation and a caption, and the base type
// of buttons, scroll bars, text inputs and list boxes. Each one owns an
// AnimationPlayer, made with it and never replaced, whose "AnimationID", "Loop",
// "FrameCount", "CurrentFrame", "State", "Direction" and read-only "OffsetX" and
// "OffsetY" are reached as the widget's own properties. The widget takes the size
// of the player's current frame at every positioning. The caption is a string-table
// text drawn with the widget's font (its own, else the nearest ancestor widget's or
// layer's, else "font/default_aliased.tf") and placed by the alignment properties.
// Unless "IgnoreTransparency" is set, only the opaque pixels of the frame are hit.
//
// Derived types handle their own event codes first and pass the rest, and the
// codes they handle only in part, to GuiAnimationEventProc.
#pragma once

#include "core/common.h"
#include "gui/gui.h"

struct AnimationPlayer;
struct Textfont;

struct GuiAnimation {
  Gui gui;
  i32 gAnimationPlayerID;   // the owned AnimationPlayer; -1 until InitProc made it
  i32 gVerticalAlign;       // GUI_ALIGN_ABOVE..BELOW
  i32 gVerticalPadding;     // margin of the vertical alignment
  i32 gTextY;               // caption y from the widget's top; 0: aligned
  i32 gHorizontalAlign;     // GUI_ALIGN_LEFTOF..RIGHTOF
  i32 gHorizontalPadding;   // margin of the horizontal alignment
  i32 gTextX;               // caption x from the widget's left; 0: aligned
  StrId gTextID;            // caption string-table id; -1 none
  i32 gIgnoreTransparency;  // hit the whole box, transparent pixels too
  i32 gFontID;              // caption Textfont; -1 inherited
};

// The path of the font a caption falls back on; missing, it stops the engine.
extern const char guiAnimationDefaultFont[];

// Id of "GuiAnimation" (virtual, parent "Gui"), registered on first use together
// with the script constants "REVERSE", "FORWARD", "STOPPED" and "PLAYING".
i32 GuiAnimationTypeID(void);
// Registers the type and its script constants (REVERSE, FORWARD, STOPPED, PLAYING).
void GuiAnimationRegister(void);
// 1 when r is a live GuiAnimation or of a type derived from it.
i32 GuiAnimationIs(const Res *r);

// A zeroed record from the pool, its player id none: defaults applied before the
// InitProc must not reach another resource through id 0.
Res *GuiAnimationAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiAnimationEventProc unless a procedure is set, GuiInitProc, then
// creates the owned player (owner: this widget, so its run end arrives as
// GUI_EVENT_ANIMATEEND); the caption fields start at their rows' defaults.
void GuiAnimationInitProc(Res *r, u32 loadFlags);
// Takes the size of the current frame.
void GuiAnimationLoadedProc(Res *r, u32 loadFlags);

// The owned player, or NULL when the id names no live AnimationPlayer.
AnimationPlayer *GuiAnimationPlayer(const Gui *gui);
// The positioning of the type: the frame's size (snapped for a nine-patch), then the
// screen position of GuiEventProc plus the player's frame offsets. Returns 0.
i32 GuiAnimationUpdatePosition(Gui *gui);

// The caption's font: the widget's own "FontID", else that of the nearest ancestor
// widget or layer that names one, else "font/default_aliased.tf" (fatal, 314, when
// it cannot be found). NULL when the id found names no Textfont.
Textfont *GuiAnimationGetFont(Gui *gui);
// Draws the caption in the box (x, y, width, height): at "TextX"/"TextY" from its
// corner where these are nonzero, else aligned, then moved by the widget's
// "TextOffsetX"/"TextOffsetY" when its type has them (a button held down does).
void GuiAnimationDrawText(Gui *gui, i32 x, i32 y, i32 width, i32 height);

// Hooks of the player's properties: the player's property of the same name; 0 when
// the player does not resolve (or a text is given).
int GuiAnimationGetPlayerProp(Res *r, const char *name, void *out);
int GuiAnimationSetPlayerProp(Res *r, const char *name, const void *in, i32 type);
// Hooks of "AnimationID": the player's animation; setting one restarts the player on
// it and resizes the widget at once. 0 without player.
int GuiAnimationGetAnimationID(Res *r, const char *name, void *out);
int GuiAnimationSetAnimationID(Res *r, const char *name, const void *in, i32 type);

// The event procedure: positioning, the transparency-aware hit test, the player's
// step, and drawing frame and caption; everything else goes to GuiEventProc.
i32 GuiAnimationEventProc(Gui *gui, i32 code, void *data);
