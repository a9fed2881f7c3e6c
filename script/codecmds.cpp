/*
 * Adds console commands that trace, list and run the script labels of a resource named on the
 * command line. Each handler looks its text up as a Res, and all but the one that runs a label go
 * on to the resource's Script through CodeScriptOf. The two listing commands share ListLabels and
 * differ in the heading and in the function that prints one compiled block.
 */
#include "script/codecmds.h"

#include "core/command.h"
#include "core/log.h"
#include "core/str.h"
#include "res/res.h"
#include "res/rescmds.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/interp.h"
#include "script/property.h"
#include "script/script.h"
#include "script/sstr.h"

namespace {

// Falls back to the text the user typed, so a resource without a name still gives the log a
// string.
const char *NameOf(const Res *r, const char *text) { return r->rName ? r->rName : text; }

void CmdTrace(Command *, const char *text) {
  Res *r = ResCmdsFindResource(text);
  if (!r) {
    Log(LOG_DEBUG, "Unable to trace %s - resource not found\n", text);
    return;
  }
  Script *s = CodeScriptOf(r);
  if (!s) return;
  // XOR lets one command switch tracing both on and off; the message below reads the bit after the
  // flip.
  s->scEventMask ^= CODE_EVENT_SNOOP;
  Log(LOG_DEBUG, (s->scEventMask & CODE_EVENT_SNOOP) ? "Starting trace on %s\n"
                                                      : "Stopping trace on %s\n",
      NameOf(r, text));
}

// Every label of the resource's Script in list order, each listed by show.
void ListLabels(const char *text, const char *heading, void (*show)(SSTR *block)) {
  Res *r = ResCmdsFindResource(text);
  if (!r) {
    Log(LOG_DEBUG, "Unable to locate %s - resource not found\n", text);
    return;
  }
  Log(LOG_Q7SNOOP, heading, NameOf(r, text));
  Script *s = CodeScriptOf(r);
  // A resource without a Script prints the heading and no labels.
  for (PROPERTY *p = s ? s->scPList : nullptr; p; p = p->pNext) {
    Log(LOG_Q7SNOOP, "%s\n", p->pName ? p->pName->sText : "");
    if (CodeIsCompiled(p)) show(p->pValue);
    else Log(LOG_Q7SNOOP, "{ uncompiled script }\n");
  }
}

void ShowDisassembly(SSTR *block) { Disassemble(block, 1, nullptr); }
void ShowBytes(SSTR *block) { InterpHexDump(block, 1); }

void CmdDisasm(Command *, const char *text) {
  ListLabels(text, "Disassembling scripts for %s\n", ShowDisassembly);
}

void CmdDump(Command *, const char *text) {
  ListLabels(text, "Dumping scripts for %s\n", ShowBytes);
}

// A failing run reports itself through ResParseEvent.
void CmdResParseEvent(Command *, const char *text) {
  char token[1024], label[1024];
  // The inner call takes the resource and returns the rest, from which the outer call takes the
  // label.
  StrGetToken(StrGetToken(text, token, sizeof token), label, sizeof label);
  if (Res *r = ResCmdsLocate(token)) ResParseEvent(r, label, CODE_EVENT_ALWAYS);
}

const CommandDef codeCmds[] = {
    {"trace", CmdTrace},
    {"disass", CmdDisasm},
    {"disasm", CmdDisasm},
    {"dump", CmdDump},
    {"resparseevent", CmdResParseEvent},
};

}  // namespace

void CodeCmdsRegister(void) { CommandRegisterTable(codeCmds); }
