#include "core/syscmds.h"

#include <strings.h>

#include "core/bind.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/str.h"
#include "core/system.h"

namespace {

void CmdSet(Command *, const char *args) {
  char name[256], value[256];
  const char *rest = StrGetToken(args, name, sizeof name);
  // Only a missing token is a missing value: "" is the empty text, as the shutdown
  // writes an emptied string variable back.
  const int hasValue = rest && *rest;
  StrGetToken(rest, value, sizeof value);
  if (!name[0] || !hasValue) {
    ConsolePrintf("Usage: Set <cvar> <value>.\n");
    return;
  }
  CVar *v = CVarSet(name, value);
  // Settings from a command file are the user's: they go back to "autoexec.cfg".
  if (v && commandFromFile) v->flags |= CVAR_FLAG_ARCHIVE;
}

void CmdBindClear(Command *, const char *) {
  ConsolePrintf("Clearing bindlist (was %d entries)\n", BindCount());
  BindClear();
}

void CmdBind(Command *, const char *args) {
  char key[256];
  const char *rest = StrGetToken(args, key, sizeof key);
  if (!key[0] || !rest || !rest[0]) {
    ConsolePrintf("Usage: Bind <key> <command>.\n");
    return;
  }
  i32 code = systemHooks.inputCodeFromName ? systemHooks.inputCodeFromName(key) : -1;
  // An unknown key would be bound to a code that no event carries; "autoexec.cfg"
  // runs with the console unseen, so the refusal goes to the log.
  if (code < 0) {
    Log(LOG_WARNING, "Bind: no key named %s - nothing bound\n", key);
    return;
  }
  if (BindCreate(code, rest)) ConsolePrintf("Command \"%s\" Bound to %s\n", rest, key);
  else ConsolePrintf("Command %s doesnt exist\n", rest);
}

void CmdBindList(Command *, const char *) {
  i32 n = BindCount();
  for (i32 i = 0; i < n; i++) {
    const Bind *b = BindAt(i);
    const i32 key = (i32)b->key;
    const char *keyName =
        systemHooks.inputNameFromCode ? systemHooks.inputNameFromCode(key) : nullptr;
    ConsolePrintf("%-20s %s %s\n", keyName ? keyName : "", b->downCommand->name, b->args);
  }
  ConsolePrintf("%d key bindings\n", n);
}

void CmdToggleConsole(Command *, const char *) {
  CVarSetInt(cvarDebugConsole, CVarGetInt(cvarDebugConsole) == 0 ? 1 : 0);
}

void CmdCVarList(Command *, const char *prefix) {
  size_t n = strlen(prefix);
  for (i32 i = 0; i < CVarCount(); i++) {
    const CVar *v = CVarAt(i);
    if (strncasecmp(v->name, prefix, n) == 0)
      ConsolePrintf("[%X] %-25s %s\n", v->flags, v->name, CVarGetStr(v));
  }
  ConsolePrintf("%d cvars\n", CVarCount());
}

void CmdCmdList(Command *, const char *prefix) {
  size_t n = strlen(prefix);
  for (i32 i = 0; i < CommandCount(); i++) {
    const Command *c = CommandAt(i);
    if (strncasecmp(c->name, prefix, n) == 0) ConsolePrintf("%s\n", c->name);
  }
  ConsolePrintf("%d commands\n", CommandCount());
}

// One animation tick even while "freeze" holds the frame loop's own ticks back.
void CmdNextFrame(Command *, const char *) { SystemAnimate(); }

void CmdExec(Command *, const char *args) { CommandParseFile(args); }

void CmdQuit(Command *, const char *) { SystemQuit(); }

// In the order of the engine's command table; the commands of the resource, script,
// gui and audio layers register themselves from their own modules.
const CommandDef sysCmds[] = {
    {"set", CmdSet},
    {"bindclear", CmdBindClear},
    {"bind", CmdBind},
    {"bindlist", CmdBindList},
    {"toggleconsole", CmdToggleConsole},
    {"cvarlist", CmdCVarList},
    {"cmdlist", CmdCmdList},
    {"?", CmdCmdList},
    {"nextframe", CmdNextFrame},
    {"nf", CmdNextFrame},
    {"exec", CmdExec},
    {"quit", CmdQuit},
};

}  // namespace

void SysCmdsRegister(void) { CommandRegisterTable(sysCmds); }
