// The engine's key codes and the input event that carries them: shared by the core's
// key bindings and platform layer and by the input module above, which names the keys
// and makes the events.
#pragma once

#include "core/common.h"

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

// Takes an event; non-zero when it consumed it. Handlers must not keep the event.
typedef int (*InputHandler)(InputEvent *event);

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
};
