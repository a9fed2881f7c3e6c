/*
 * Maps key codes to commands. Binds live in a block-allocator pool whose data index is sorted by
 * key, which serves both look-ups and ordered listing. The pool is built on first need, and
 * look-ups, deletion and counting treat a missing pool as empty. Input events reach BindExecute,
 * which finds the bind and runs its down or up command.
 */
#include "core/bind.h"

#include "core/balloc.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/str.h"
#include "core/system.h"

namespace {

BAlloc bindBAlloc;
// "autoexec.cfg" runs before BindInit; its "bind" lines set the pool up early.
bool bindPoolReady = false;

void SetKey(void *element, const void *key) { ((Bind *)element)->key = (u32) * (const i32 *)key; }

// Keys are stored unsigned but compared signed, so key -1 sorts before 0. CompareKeyToBind must
// order the same way or searches would miss.
int CompareBinds(const void *a, const void *b) {
  i32 ka = (i32)((const Bind *)a)->key, kb = (i32)((const Bind *)b)->key;
  return ka < kb ? -1 : ka > kb;
}

int CompareKeyToBind(const void *key, const void *b) {
  i32 ka = *(const i32 *)key, kb = (i32)((const Bind *)b)->key;
  return ka < kb ? -1 : ka > kb;
}

void ReadyPool(void) {
  if (bindPoolReady) return;
  // With 64-bit pointers a Bind takes 280 bytes; eight need 2240, so the doubling passes the 2048
  // maximum once and gives 4096-byte blocks of 14 binds.
  BAllocInit(&bindBAlloc, "bindBAlloc", (i32)sizeof(Bind), 2048, 0, SetKey, CompareBinds,
             CompareKeyToBind);
  bindPoolReady = true;
}

}  // namespace

void BindInit(void) {
  ReadyPool();
  if (systemHooks.inputHandlerPush) systemHooks.inputHandlerPush(BindExecute);
}

void BindUnInit(void) {
  if (!bindPoolReady) return;
  BAllocFree(&bindBAlloc);
  bindPoolReady = false;
}

Bind *BindCreate(i32 key, const char *text) {
  char name[256];
  const char *args = StrGetToken(text ? text : "", name, sizeof name);
  if (!name[0]) {
    Log(LOG_ERROR, "BindCreate: empty bind - nothing to do\n");
    return nullptr;
  }
  Command *command = CommandFind(name);
  if (!command) {
    Log(LOG_ERROR, "BindCreate: bind %s - no such command\n", name);
    return nullptr;
  }
  Bind *bind = BindFind(key);
  if (!bind) bind = BindAlloc(key);
  bind->downCommand = command;
  if (name[0] == '+') {
    // A bind of "+fire" gets "-fire" as its up command, or NULL when there is none.
    name[0] = '-';
    bind->upCommand = CommandFind(name);
  }
  StrBoundedCopy(bind->args, args ? args : "", sizeof bind->args);
  return bind;
}

Bind *BindFind(i32 key) {
  if (!bindPoolReady) return nullptr;
  return (Bind *)BAllocDataFind(&bindBAlloc, &key, nullptr);
}

Bind *BindAlloc(i32 key) {
  ReadyPool();
  Bind *bind = (Bind *)BAllocAlloc(&bindBAlloc, &key);
  // This also wipes the key SetKey wrote for the sorted insert, so it must be put back before the
  // index is searched again.
  memset(bind, 0, sizeof *bind);
  bind->key = (u32)key;
  return bind;
}

void BindDelete(Bind *bind) {
  // Position -1 makes the release search by key, so the bind's key must not have been changed.
  if (bind && bindPoolReady) BAllocRelease(&bindBAlloc, bind, -1);
}

void BindClear(void) {
  if (bindPoolReady && bindBAlloc.dataIndex.count > 0) BAllocReleaseAll(&bindBAlloc);
}

i32 BindCount(void) { return bindPoolReady ? bindBAlloc.dataIndex.count : 0; }

Bind *BindAt(i32 i) {
  if (i < 0 || i >= BindCount()) return nullptr;
  return (Bind *)bindBAlloc.dataIndex.data[i];
}

int BindExecute(InputEvent *event) {
  if (!event) return 0;
  Bind *bind = BindFind(event->ieCode);
  if (!bind) return 0;
  Command *command = (event->ieFlags & INPUT_FLAG_UP)     ? bind->upCommand
                     : (event->ieFlags & INPUT_FLAG_DOWN) ? bind->downCommand
                                                          : nullptr;
  if (!command) return 0;
  // The command may rebind or clear the keys, which reuses this bind's record.
  char args[BIND_ARGS_BYTES];
  StrBoundedCopy(args, bind->args, sizeof args);
  if (command->handler) command->handler(command, args);
  else CommandExec(command->name);
  return 1;
}
