/*
 * Lists guis on the console and passes two focus commands on. CmdGuiDir parses an optional
 * resource name and an optional "/s", finds the first gui to list, and prints either one chain of
 * siblings or the whole subtree through WriteNode.
 */
#include "gui/guicmds.h"

#include <strings.h>

#include "core/command.h"
#include "core/console.h"
#include "core/str.h"
#include "gui/gui.h"
#include "res/rescmds.h"
#include "res/resprop.h"

namespace {

enum { GUI_NAME_TOKEN_BYTES = 512 };

// The depth sets the branch marks: 0 prints none, 1 prints " +-", and 2 prints " | " followed by "
// +-".
void WriteNode(const Gui *g, int depth) {
  ConsolePrintf("%4d %c (%4d,%3d) [%4dx%4d] ", g->res.rID, g->gHidden ? 'H' : ' ', g->gX, g->gY,
                g->gWidth, g->gHeight);
  for (int i = 1; i < depth; i++) ConsolePrintf(" | ");
  if (depth > 0) ConsolePrintf(" +-");
  ConsolePrintf("%s\n", g->res.rName ? g->res.rName : "");
}

// Each gui, then its children one level deeper, then its next sibling.
void WriteSubtree(Gui *start) {
  GuiWalkTree(start, GUI_WALK_SIBLINGS, [](Gui *g, size_t depth) {
    WriteNode(g, (int)depth);
    return GUI_WALK_INTO;
  });
}

void CmdGuiDir(Command *, const char *args) {
  const char *rest = args ? args : "";
  Res *named = nullptr;
  // An argument that starts with "/" is an option, not a name, so "guidir /s" lists from the root.
  if (rest[0] != '/') {
    char name[GUI_NAME_TOKEN_BYTES];
    rest = StrGetToken(rest, name, sizeof name);
    if (!rest) rest = "";
    if (name[0]) named = ResCmdsFindResource(name);
  }
  i32 startID = guiRoot;
  if (named) {
    ConsolePrintf("Gui_Dir: %s\n", named->rName ? named->rName : "");
    // A resource without a "ChildID" property has no children to list, so the id becomes -1 and
    // not the root.
    if (!ResPropGetResID(named, "ChildID", &startID)) startID = -1;
  } else {
    ConsolePrintf("Gui_Dir: .\n");
  }
  char option[8];
  // The rest is cut to seven characters, which is enough to recognise "/s"; trimming works on the
  // copy and leaves the argument text alone.
  StrBoundedCopy(option, rest, sizeof option);
  StrTrim(option);
  if (strcasecmp(option, "/s") == 0) {
    WriteSubtree(GuiByID(startID));
    return;
  }
  GuiWalkChain(GuiByID(startID), [](Gui *g) { WriteNode(g, 0); });
}

void CmdGuiFocusSelect(Command *, const char *) { GuiFocusSelect(); }
void CmdGuiFocusNext(Command *, const char *) { GuiFocusNext(); }

const CommandDef guiCmds[] = {
    {"guidir", CmdGuiDir},
    {"gui_dir", CmdGuiDir},
    {"guifocusselect", CmdGuiFocusSelect},
    {"guifocusnext", CmdGuiFocusNext},
};

}  // namespace

void GuiCmdsRegister(void) { CommandRegisterTable(guiCmds); }
