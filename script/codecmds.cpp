#include "script/codecmds.h"

#include <cerrno>
#include <cstdlib>

#include "core/command.h"
#include "core/log.h"
#include "res/res.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/interp.h"
#include "script/property.h"
#include "script/script.h"
#include "script/sstr.h"

namespace {

// By name without loading anything, else by id. Only a text that is wholly a
// decimal number counts as an id: a mistyped name must not land on resource 0.
Res *FindResource(const char *text) {
  if (Res *r = ResByName(text, RES_LOAD_FIND_ONLY)) return r;
  if (!text[0]) return nullptr;
  char *end = nullptr;
  errno = 0;
  long id = strtol(text, &end, 10);
  if (*end || errno == ERANGE || id < INT32_MIN || id > INT32_MAX) return nullptr;
  return ResByID((i32)id);
}

const char *NameOf(const Res *r, const char *text) { return r->rName ? r->rName : text; }

void CmdTrace(Command *, const char *text) {
  Res *r = FindResource(text);
  if (!r) {
    Log(LOG_DEBUG, "Unable to trace %s - resource not found\n", text);
    return;
  }
  Script *s = CodeScriptOf(r);
  if (!s) return;
  s->scEventMask ^= CODE_EVENT_SNOOP;
  Log(LOG_DEBUG, (s->scEventMask & CODE_EVENT_SNOOP) ? "Starting trace on %s\n"
                                                      : "Stopping trace on %s\n",
      NameOf(r, text));
}

// Every label of the resource's Script in list order, each listed by show.
void ListLabels(const char *text, const char *heading, void (*show)(SSTR *block)) {
  Res *r = FindResource(text);
  if (!r) {
    Log(LOG_DEBUG, "Unable to locate %s - resource not found\n", text);
    return;
  }
  Log(LOG_Q7SNOOP, heading, NameOf(r, text));
  Script *s = CodeScriptOf(r);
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

}  // namespace

void CodeCmdsRegister(void) {
  CommandRegister("trace", CmdTrace);
  CommandRegister("disass", CmdDisasm);
  CommandRegister("disasm", CmdDisasm);
  CommandRegister("dump", CmdDump);
}
