// Stand-in declarations of the input module, until it lands: input events, the
// handler stack and key names.
#pragma once

#include "core/common.h"

struct InputEvent {
  i32 ieType;
  i32 ieCode;
  u32 ieFlags;
  i32 ieX;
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

// Takes an event; non-zero when it consumed it.
typedef int (*InputHandler)(InputEvent *event);

// Puts the handler on top of the stack.
void InputHandlerPush(InputHandler handler);
// Offers the event to the handlers from the top down until one consumes it.
void InputDispatch(InputEvent *event);
// The name of the first key with that code, or NULL.
const char *InputNameFromCode(i32 code);
// The code of a key name (without case; a single character also by its ascii), or -1.
i32 InputCodeFromName(const char *name);
