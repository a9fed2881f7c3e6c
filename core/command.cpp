#include "core/command.h"

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/cvar.h"
#include "core/index.h"
#include "core/log.h"
#include "core/str.h"
#include "core/syscmds.h"
#include "core/system.h"
#include "core/xfile.h"

i32 commandFromFile = 0;

namespace {

Command commandTable[COMMAND_TABLE_SIZE];
i32 commandCount = 0;
Index commandIndex;
i32 commandFileDepth = 0;

int CompareCommands(const void *a, const void *b) {
  return strcmp(((const Command *)a)->name, ((const Command *)b)->name);
}

// A name is known by the part of it a record keeps, so that a command created under a
// 64-character name is found again by that name.
int CompareNameToCommand(const void *key, const void *b) {
  return strncmp((const char *)key, ((const Command *)b)->name, COMMAND_NAME_BYTES - 1);
}

// No call-stack dump and no SDL shutdown: the table is broken before anything runs.
BRUME_NORETURN void ExitAtOnce(const char *message) {
  Log(LOG_ERROR, "%s", message);
  SysExitAtOnce(SYSEXIT_ABORT);
}

void ButtonDown(Command *command, const char *) {
  CVar *v = CVarFind(command->name + 1);
  if (v && v->type == CVAR_TYPE_INT) CVarSetInt(v, WrapAdd(v->number.i, 1));
}

void ButtonUp(Command *command, const char *) {
  CVar *v = CVarFind(command->name + 1);
  if (v && v->type == CVAR_TYPE_INT) CVarSetInt(v, 0);
}

// XFileGets hands out a line longer than the buffer in pieces; the terminator in the
// buffer's last byte tells a cut piece from a whole line, NUL bytes in it or not.
bool ReadLine(XFile *xf, char *line, bool *cut) {
  line[COMMAND_LINE_BYTES - 1] = 1;
  XFileGets(xf, line, COMMAND_LINE_BYTES);
  *cut = line[COMMAND_LINE_BYTES - 1] == 0 && line[COMMAND_LINE_BYTES - 2] != '\n' &&
         !XFileEOF(xf);
  return line[0] != 0 || !XFileEOF(xf);
}

}  // namespace

void CommandInit(void) {
  // A start begins with an empty table, also one that follows an earlier start
  // without its shutdown (as tests do).
  if (commandIndex.state == INDEX_STATE_ALLOCATED) IndexFree(&commandIndex);
  commandCount = 0;
  IndexInit(&commandIndex, 1024, "commandIndex", 0);
  SysCmdsRegister();
}

void CommandUnInit(void) {
  IndexFree(&commandIndex);
  commandCount = 0;
  Log(LOG_BOOT, "CommandUnInit: UnInitializing Command Support\n");
}

Command *CommandCreate(const char *name) {
  if (commandCount >= COMMAND_TABLE_SIZE) ExitAtOnce("CommandCreate: overflowed command table\n");
  // Up to 64 characters are taken and the first 63 kept; look-ups cut names the same way.
  if (strlen(name) > COMMAND_NAME_BYTES) ExitAtOnce("CommandCreate: commandName too long\n");
  Command *c = &commandTable[commandCount];
  memset(c, 0, sizeof *c);
  StrBoundedCopy(c->name, name, sizeof c->name);
  if (!IndexInsert(&commandIndex, c, CompareCommands)) return nullptr;
  commandCount++;
  return c;
}

Command *CommandRegister(const char *name, CommandHandler handler) {
  if (!name) return nullptr;
  Command *c = CommandFind(name);
  if (!c) c = CommandCreate(name);
  if (c) c->handler = handler;
  return c;
}

Command *CommandFind(const char *name) {
  if (!name) return nullptr;
  return (Command *)IndexFind(&commandIndex, name, CompareNameToCommand, nullptr);
}

void CommandExec(const char *line) {
  if (!line || !line[0]) return;
  char name[256];
  const char *args = StrGetToken(line, name, sizeof name);
  Command *c = CommandFind(name);
  if (!c) {
    ConsolePrintf("%s", "No such command.\n");
    return;
  }
  if (c->handler) c->handler(c, args ? args : "");
}

void CommandParseFile(const char *fileName) {
  if (!fileName) return;
  // A file that runs itself, directly or through others, would never end.
  if (commandFileDepth >= COMMAND_FILE_MAX_DEPTH) {
    Log(LOG_ERROR, "CommandParseFile: %s - files nested deeper than %d, not run\n", fileName,
        COMMAND_FILE_MAX_DEPTH);
    return;
  }
  i32 wasFromFile = commandFromFile;
  commandFromFile = 1;
  XFile *xf = nullptr;
  XFileStatus status = XFileOpen(&xf, fileName, XFILE_MODE_READ);
  if (status != XFILE_STATUS_OK || !xf) {
    Log(LOG_BOOT, "CommandParseFile: %s - %s\n", fileName, XFileStatusText(status));
    commandFromFile = wasFromFile;
    return;
  }
  XFileSkipBOM(xf);
  commandFileDepth++;
  char line[COMMAND_LINE_BYTES];
  char rest[COMMAND_LINE_BYTES];
  bool cut;
  while (ReadLine(xf, line, &cut)) {
    if (cut) {
      // The tail of an over-long line is dropped, not run as a command of its own.
      bool more;
      while (ReadLine(xf, rest, &more) && more) {}
      Log(LOG_WARNING, "CommandParseFile: %s - line longer than %d characters cut\n", fileName,
          COMMAND_LINE_BYTES - 1);
    }
    StrStripNewline(line);
    if (!line[0] || (line[0] == '/' && line[1] == '/')) continue;
    CommandExec(line);
  }
  XFileClose(&xf);
  commandFileDepth--;
  commandFromFile = wasFromFile;
}

Command *CommandCreateButton(const char *name) {
  if (!name) return nullptr;
  char buttonName[COMMAND_NAME_BYTES + 1];
  snprintf(buttonName, sizeof buttonName, "+%s", name);
  if (!CommandFind(buttonName)) CommandRegister(buttonName, ButtonDown);
  buttonName[0] = '-';
  Command *up = CommandFind(buttonName);
  return up ? up : CommandRegister(buttonName, ButtonUp);
}

i32 CommandCount(void) { return commandCount; }

Command *CommandAt(i32 i) {
  if (i < 0 || i >= commandIndex.count) return nullptr;
  return (Command *)commandIndex.data[i];
}
