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

// The named keys in groups, each group in the order its names are registered (the
// order of first-match lookups). X(NAME, code): the key "NAME" is INPUT_NAME. The
// platform layer's key map reads the same names.
#define INPUT_KEYS_SINGLE(X) X(ESCAPE, 0) X(BACKSPACE, 8) X(TAB, 9) X(ENTER, 10) X(SPACE, 32)
// These look themselves up by their own character.
#define INPUT_KEYS_PUNCTUATION(X)                                                            \
  X(TILDE, 96) X(MINUS, 45) X(EQUAL, 61) X(LEFTBRACKET, 91) X(RIGHTBRACKET, 93)             \
  X(BACKSLASH, 92) X(SEMICOLON, 59) X(QUOTE, 39) X(COMMA, 44) X(PERIOD, 46) X(SLASH, 47)
#define INPUT_KEYS_MODIFIER(X)                                                               \
  X(CAPSLOCK, 256) X(LEFTSHIFT, 257) X(LEFTCONTROL, 258) X(LEFTALT, 259) X(RIGHTSHIFT, 260)  \
  X(RIGHTCONTROL, 261) X(RIGHTALT, 262)
#define INPUT_KEYS_KEYPAD(X)                                                                 \
  X(NUMLOCK, 278) X(NUMSLASH, 279) X(NUMSTAR, 280) X(NUMMINUS, 281) X(NUM7, 282)            \
  X(NUM8, 283) X(NUM9, 284) X(NUMPLUS, 285) X(NUM4, 286) X(NUM5, 287) X(NUM6, 288)          \
  X(NUM1, 289) X(NUM2, 290) X(NUM3, 291) X(NUMENTER, 292) X(NUM0, 293) X(NUMPERIOD, 294)
#define INPUT_KEYS_NAVIGATION(X)                                                             \
  X(PRINTSCREEN, 296) X(SCROLLLOCK, 297) X(PAUSE, 298) X(UPARROW, 299) X(LEFTARROW, 300)    \
  X(RIGHTARROW, 301) X(DOWNARROW, 302) X(INSERT, 303) X(HOME, 304) X(PAGEUP, 305)           \
  X(DELETE, 306) X(END, 307) X(PAGEDOWN, 308)

// Key codes: the groups above, and the numbered ranges, named by their first key. A
// letter key's code is its lower-case character, a digit's its character.
enum {
#define INPUT_KEY_CODE(name, code) INPUT_##name = code,
  INPUT_KEYS_SINGLE(INPUT_KEY_CODE) INPUT_KEYS_PUNCTUATION(INPUT_KEY_CODE)
  INPUT_KEYS_MODIFIER(INPUT_KEY_CODE) INPUT_KEYS_KEYPAD(INPUT_KEY_CODE)
  INPUT_KEYS_NAVIGATION(INPUT_KEY_CODE)
#undef INPUT_KEY_CODE
  INPUT_0 = 48,              // "0" to "9"
  INPUT_A = 97,              // "A" to "Z"
  INPUT_E = INPUT_A + 4,     // with control: the editor layer's switch
  INPUT_Q = INPUT_A + 16,    // with control or alt: the quit keys
  INPUT_F1 = 263,            // "F1" to "F12": INPUT_F_KEYS
  INPUT_MOUSE1 = 309,        // "MOUSE1" to "MOUSE10"
  INPUT_MOUSEMOTION = 319,   // codes without a name
  INPUT_MOUSEINACTIVE = 320,
  INPUT_MOUSEACTIVE = 321,
  INPUT_JOY1BUTTON1 = 322,   // "JOY1BUTTON1" to "JOY1BUTTON20", then LEFT, RIGHT, UP, DOWN
  INPUT_JOY1AXIS = 346,
  INPUT_JOY2BUTTON1 = 347,   // the same for the second joystick
  INPUT_JOY2AXIS = 371,
};

enum {
  INPUT_STATE_KEYS = 512,      // key state bytes, by key code
  INPUT_MOUSE_BUTTONS = 10,
  INPUT_F_KEYS = 12,
  INPUT_JOY_BUTTONS = 20,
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
