// Console commands: named handlers that receive the rest of a command line, kept
// in a fixed table of 255 records in exact-case name order, and the command
// files ("autoexec.cfg", "exec") that run them line by line.
#pragma once

#include "core/common.h"

enum {
  COMMAND_TABLE_SIZE = 255,
  COMMAND_NAME_BYTES = 64,
  COMMAND_LINE_BYTES = 1024,    // a command-file line keeps at most 1023 characters
  COMMAND_FILE_MAX_DEPTH = 16,  // command files running inside one another
};

struct Command;
// Receives the command and its argument text (the line after the name and its blanks).
typedef void (*CommandHandler)(Command *command, const char *args);

struct Command {
  char name[COMMAND_NAME_BYTES];  // compared with case
  CommandHandler handler;         // may be NULL: the command does nothing
};

// One row of a module's command table: each module registers its commands from one
// table, in the order of the engine's command table.
struct CommandDef {
  const char *name;
  CommandHandler handler;
};

// 1 while CommandParseFile runs the lines of a file (nested files included), else 0.
extern i32 commandFromFile;

// Creates the command index (an empty one, whatever an earlier start left) and
// registers the built-in commands.
void CommandInit(void);
// Frees the command index and logs the uninit line.
void CommandUnInit(void);
// Takes the next table record for name (exits at once with 1 when full or the name is too long).
Command *CommandCreate(const char *name);
// Finds or creates the command and sets its handler; NULL for a NULL name.
Command *CommandRegister(const char *name, CommandHandler handler);
// Registers every row of a module's command table, in order.
template <size_t N>
void CommandRegisterTable(const CommandDef (&table)[N]) {
  for (const CommandDef &c : table) CommandRegister(c.name, c.handler);
}
// The command of exactly that name, or NULL.
Command *CommandFind(const char *name);
// Runs one command line; an unknown name writes "No such command." to the console.
void CommandExec(const char *line);
// Runs every line of a file opened through the file layer; "//" lines are comments.
void CommandParseFile(const char *fileName);
// Registers "+name" (adds 1 to the int variable name) and "-name" (sets it to 0),
// keeping commands of those names that exist; returns the "-" command.
Command *CommandCreateButton(const char *name);
// Number of commands.
i32 CommandCount(void);
// Command i in name order, or NULL outside 0 to CommandCount() - 1.
Command *CommandAt(i32 i);
