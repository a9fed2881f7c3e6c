// Key bindings: a command with arguments attached to a key, run by the input
// handler that BindInit puts on the input handler stack.
#pragma once

#include "core/command.h"
#include "core/common.h"

struct InputEvent;

enum {
  BIND_ARGS_BYTES = 256,
};

struct Bind {
  u32 key;                     // engine key code
  Command *downCommand;        // run when the key goes down
  Command *upCommand;          // run when the key goes up; may be NULL
  char args[BIND_ARGS_BYTES];  // argument text for the command's handler
};

// Sets up the binding pool (if a "bind" has not already) and pushes BindExecute on the input handler stack.
void BindInit(void);
// Frees the binding pool with every bind.
void BindUnInit(void);
// Binds key to the command (and arguments) of text; NULL with a log line when text names no command.
Bind *BindCreate(i32 key, const char *text);
// The bind of key, or NULL.
Bind *BindFind(i32 key);
// A new zeroed bind for key, without commands.
Bind *BindAlloc(i32 key);
// Releases one bind.
void BindDelete(Bind *bind);
// Releases every bind.
void BindClear(void);
// Number of binds.
i32 BindCount(void);
// Bind i in key-code order, or NULL outside 0 to BindCount() - 1.
Bind *BindAt(i32 i);
// The input handler: runs the bound command of a key going down or up; 1 when it ran one.
int BindExecute(InputEvent *event);
