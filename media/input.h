// Input: once a tick the keyboard, mouse and joystick state of the platform layer
// is compared with the previous tick and every change becomes an InputEvent,
// offered to a stack of handlers top first. Also the key names (each one a script
// constant "INPUT_<name>"), key repeat, text characters and the mouse cursor.
#pragma once

#include "core/common.h"

struct Res;

struct InputEvent {
  i32 ieType;   // INPUT_TYPE_*
  i32 ieCode;   // engine key code
  u32 ieFlags;  // INPUT_FLAG_*; always carries the held modifiers
  i32 ieX;      // mouse position (mouse events), axis values (axis events), else 0
  i32 ieY;
};

enum {
  INPUT_TYPE_KEYBOARD = 0,
  INPUT_TYPE_MOUSE = 1,
  INPUT_TYPE_JOY1 = 2,
  INPUT_TYPE_JOY2 = 3,
};

enum {
  INPUT_FLAG_ALT = 1,
  INPUT_FLAG_SHIFT = 2,
  INPUT_FLAG_CONTROL = 4,
  INPUT_FLAG_DOWN = 8,
  INPUT_FLAG_UP = 16,
  INPUT_FLAG_REPEAT = 32,
};

// Key codes the module itself uses; the full table of named keys lives in input.cpp.
enum {
  INPUT_CAPSLOCK = 256,
  INPUT_LEFTSHIFT = 257,
  INPUT_LEFTCONTROL = 258,
  INPUT_LEFTALT = 259,
  INPUT_RIGHTSHIFT = 260,
  INPUT_RIGHTCONTROL = 261,
  INPUT_RIGHTALT = 262,
  INPUT_NUMLOCK = 278,
  INPUT_MOUSE1 = 309,        // "MOUSE1" to "MOUSE10": 309 to 318
  INPUT_MOUSEMOTION = 319,   // codes without a name
  INPUT_MOUSEINACTIVE = 320,
  INPUT_MOUSEACTIVE = 321,
  INPUT_JOY1BUTTON1 = 322,   // 20 buttons, then LEFT, RIGHT, UP, DOWN
  INPUT_JOY1AXIS = 346,
  INPUT_JOY2BUTTON1 = 347,
  INPUT_JOY2AXIS = 371,
};

// Editing and navigation keys the widgets handle; a letter key's code is its
// lower-case character.
enum {
  INPUT_ESCAPE = 0,
  INPUT_BACKSPACE = 8,
  INPUT_ENTER = 10,
  INPUT_SPACE = 32,
  INPUT_E = 101,  // with control: the editor layer's switch
  INPUT_Q = 113,  // with control or alt: the quit keys
  INPUT_UPARROW = 299,
  INPUT_LEFTARROW = 300,
  INPUT_RIGHTARROW = 301,
  INPUT_DOWNARROW = 302,
  INPUT_INSERT = 303,
  INPUT_DELETE = 306,
};

enum {
  INPUT_STATE_KEYS = 512,      // key state bytes, by key code
  INPUT_MOUSE_BUTTONS = 10,
  INPUT_JOY_BUTTONS = 20,
  INPUT_JOY_CENTRE = 32767,    // axis value at rest; axes run 0 to 65534
  INPUT_NAME_BYTES = 18,       // 17 characters and the terminator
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

// Takes an event; non-zero when it consumed it. Handlers must not keep the event.
typedef int (*InputHandler)(InputEvent *event);

// The platform reads the pollers use; the SDL layer unless a test installs its own.
struct InputPlatform {
  void (*init)(void);
  void (*unInit)(void);
  void (*getKeys)(u8 *down);                          // fills INPUT_STATE_KEYS bytes
  void (*getMouse)(u32 *buttons, i32 *x, i32 *y);     // fills up to INPUT_MOUSE_BUTTONS flags
  void (*warpMouse)(i32 x, i32 y);
  int (*getJoystick[2])(InputState *state);           // 0 when the device cannot be read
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
// The per-tick poll of mouse, keyboard (the clock grows by ms) and enabled joysticks.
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
// Turns the poll of joystick 1 or 2 on or off.
void InputSetJoystickEnabled(int joystick, int enabled);

// The state the pollers keep (read-only for callers).
const InputState *InputGetState(void);
// Installs the platform reads (NULL: the SDL layer).
void InputSetPlatform(const InputPlatform *platform);
// Installs the cursor's animation calls (NULL: the AnimationPlayer's).
void InputSetCursorProcs(const InputCursorProcs *procs);
