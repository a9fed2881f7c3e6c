// Input: once a tick the keyboard, mouse and joystick state of the platform layer
// is compared with the previous tick and every change becomes an InputEvent,
// offered to a stack of handlers top first. Also the key names (each one a script
// constant "INPUT_<name>"), key repeat, text characters and the mouse cursor.
#pragma once

#include "core/common.h"
#include "core/keys.h"

struct Res;

enum {
  INPUT_JOY_CENTRE = 32767,    // axis value at rest; axes run 0 to 65534
  INPUT_NAME_BYTES = 18,       // 17 characters and the terminator
  INPUT_QUEUE_PRESSES = 64,    // presses kept between two polls; past that the oldest go
};

struct InputJoystickState {
  i32 x, y;                        // centred at INPUT_JOY_CENTRE
  u32 buttons[INPUT_JOY_BUTTONS];  // 1 while pressed
};

struct InputState {
  u32 alt, shift, control;           // 1 while held
  u8 keys[INPUT_STATE_KEYS];         // 1 while down
  i32 mouseX, mouseY;
  u32 buttons[INPUT_MOUSE_BUTTONS];  // 1 while pressed
  i32 grabCount;                     // above 0: relative mouse mode
  float yaw, pitch;
  InputJoystickState joy[2];
};

struct InputKeyName {
  u32 code;
  char name[INPUT_NAME_BYTES];
  u8 ascii;  // character of one-character lookups, 0 for none
};

// The platform reads the pollers use; the SDL layer unless a test installs its own.
struct InputPlatform {
  void (*init)(void);
  void (*unInit)(void);
  void (*getKeys)(u8 *down);                          // fills INPUT_STATE_KEYS bytes
  void (*getMouse)(u32 *buttons, i32 *x, i32 *y);     // fills up to INPUT_MOUSE_BUTTONS flags
  void (*warpMouse)(i32 x, i32 y);
  int (*getJoystick[2])(InputState *state);           // 0 when the device cannot be read
  // Where the pointer was at the button event InputQueueKey is being given; 0 when
  // that is not known (the press then counts as made where the pointer is at its poll).
  int (*getEventMouse)(i32 *x, i32 *y);
};

// The cursor's animation calls: the AnimationPlayer's unless a test installs its own.
struct InputCursorProcs {
  void (*setAnimation)(Res *player, i32 animationID, i32 frame);
  void (*animate)(Res *player);
  i32 (*getAnimation)(Res *player);
};

// Zeroes the state, creates the console variables, the stack, the key names, starts
// the platform input and creates the cursor player.
void InputInit(void);
// Stops the platform input and frees the stack, the saved states and the key names.
void InputUnInit(void);
// Saves a copy of the state, then puts the handler on top of the stack.
void InputHandlerPush(InputHandler handler);
// Restores the last saved state and drops the top handler.
void InputHandlerPop(void);
// Offers the event to the handlers from the top down until one consumes it.
void InputDispatch(InputEvent *event);
// The per-tick poll, in this order: the mouse's motion, the last poll's queued taps
// going up, the buttons and keys that changed (the input clock grows by ms), the
// queued presses that scan missed, the key repeat, the enabled joysticks.
void InputUpdate(int ms);
// 1 while the key (0 to 511) is down; 0 for other codes.
int InputGetKeyState(int code);
// The current mouse position.
void InputGetMousePos(i32 *x, i32 *y);
// The character a key event types (US layout), 0 for none.
char InputEventToChar(const InputEvent *event);
// The name of the first key with that code, or NULL.
const char *InputNameFromCode(i32 code);
// The code of a key name (without case; a single character also by its ascii), or -1.
i32 InputCodeFromName(const char *name);
// Adds a key name (cut to 17 characters) and its script constant "INPUT_<name>".
void InputNameAdd(i32 code, const char *name, u8 ascii);
// ORs the held modifiers into the event's flags.
void InputAddModifiers(InputEvent *event);
// 1 for the shift, control, alt, caps-lock and num-lock keys.
int InputIsModifier(i32 code);
// Makes the Animation or Image of that id the cursor's.
void InputSetCursor(i32 id);
// The cursor's Animation id, -1 without one.
i32 InputGetCursor(void);
// Draws the cursor at the mouse position unless "UseHardwareMouse" is set.
void InputDrawCursor(void);
// Enters relative mouse mode (counted); the first grab makes the mouse inactive.
void InputMouseGrab(void);
// Leaves one level of relative mouse mode; the last makes the mouse active.
void InputMouseUngrab(void);
// Sends the mouse-active or -inactive event when the flag changes and keeps it.
void InputSetMouseActive(int active);
// Reports a key or mouse button (an engine code, "MOUSE1" and up for the buttons)
// pressed (down 1) or released (down 0) as the platform's event queue gives it, between
// two polls. The polls replay the presses their state scan misses, in this order; a
// button's press is sent where the pointer was when it was pressed (getEventMouse).
void InputQueueKey(i32 code, int down);
// Turns the poll of joystick 1 or 2 on or off.
void InputSetJoystickEnabled(int joystick, int enabled);

// The state the pollers keep (read-only for callers).
const InputState *InputGetState(void);
// Installs the platform reads (NULL: the SDL layer).
void InputSetPlatform(const InputPlatform *platform);
// Installs the cursor's animation calls (NULL: the AnimationPlayer's).
void InputSetCursorProcs(const InputCursorProcs *procs);
