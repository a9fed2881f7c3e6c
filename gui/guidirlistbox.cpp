/*
 * Fills a list box with the contents of one game directory and lets the user walk through
 * directories by activating rows. GuiDirListboxLoadDir checks a path, reads the listing into the
 * string list with a tag per row, and stores the path in "Directory". On activation the event
 * procedure reads the selected row's tag, RowPath builds the path it leads to from "Directory",
 * and the load runs again. Other events go to the list box code. The icon layer must exist when
 * the resource is loaded, or the engine stops.
 */
#include "gui/guidirlistbox.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <strings.h>

#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "gui/strlist.h"
#include "res/respool.h"
#include "res/restype.h"

const char guiDirListboxParentRow[] = "[Parent]";

namespace {

i32 dirTypeID = -1;

ResProp dirProps[] = {
    ResPropStr("Directory", RESPROP_AT(GuiDirListbox, gDirectory), RESPROP_FLAG_ENGINE),
    ResPropStr("FileFilter", RESPROP_AT(GuiDirListbox, gFileFilter), RESPROP_FLAG_STREAM),
    ResPropBool("ShowFiles", RESPROP_AT(GuiDirListbox, gShowFiles), 0, RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

// Why a game path is refused, or NULL for one that stays inside the game directory
// and fits the listing's path buffer whole.
const char *Refusal(const char *path) {
  // A path of exactly XFILE_PATH_SIZE characters is refused as well, because the terminating zero
  // needs a byte of the buffer.
  if (strlen(path) >= XFILE_PATH_SIZE) return "it is too long";
  if (path[0] == '/') return "it leaves the game directory";
  if (strpbrk(path, "\\:")) return "it holds \"\\\" or \":\"";
  for (const char *part = path; *part;) {
    const char *end = strchr(part, '/');
    const size_t len = end ? (size_t)(end - part) : strlen(part);
    // Compares whole components: "a/../b" is refused for its middle part, while "a/..b" passes
    // because that part is three characters long.
    if (len == 2 && part[0] == '.' && part[1] == '.') return "it leaves the game directory";
    if (!end) break;
    part = end + 1;
  }
  return NULL;
}

// A listed name must be one component that does not climb.
bool NameIsSafe(const char *name) { return !strpbrk(name, "/\\:") && strcmp(name, "..") != 0; }

// Being noreturn, it lets CheckIconLayer use the icon layer and its children after a failed test
// without further branches.
[[noreturn]] void IconFatal(const char *message, const char *name) {
  Log(LOG_ERROR, message, name);
  SysExit(SYSEXIT_FATAL);
}

void CheckIconLayer(GuiDirListbox *lb) {
  Gui *g = &lb->listbox.anim.gui;
  const char *name = g->res.rName ? g->res.rName : "";
  // The embedded layer is found by its full name: a list box named "files" needs one named
  // "files/icon".
  std::string iconName = std::string(name) + "/icon";
  Res *r = ResByName(iconName.c_str(), RES_LOAD_FIND_ONLY);
  Gui *icon = r && GuiIsGui(r) ? (Gui *)r : NULL;
  if (!icon)
    IconFatal("GuiDirListboxLoadedProc: \"%s\" is Missing child GuiLayer \"icon\" in properties.\n",
              name);
  ResPropSetInt(&icon->res, "ActiveWhileHidden", 1);
  ResPropSetInt(&icon->res, "Hidden", 1);
  // Both marks are cleared before the walk, so a value left from before cannot hide a missing
  // child from the checks at the end.
  lb->gDefaultDirMark = lb->gDefaultFileMark = -1;
  lb->gIconWidth = 0;
  Gui *child = GuiByID(icon->gChildID);
  if (!child)
    IconFatal("DirListboxLoadedProc: \"%s\" child GuiLayer \"icon\" has no children.\n", name);
  GuiWalkChain(child, [lb, g](Gui *c) {
    if (c->gWidth > lb->gIconWidth) lb->gIconWidth = c->gWidth;
    const char *childName = c->res.rName ? c->res.rName : "";
    const size_t len = strlen(childName);
    // Matches the end of the name, since a child's name carries its parents' names in front:
    // "files/icon/default_dir" ends in the 11 characters looked for. The length test keeps the
    // pointer from starting before the name.
    if (len >= 11 && strcasecmp(childName + len - 11, "default_dir") == 0)
      lb->gDefaultDirMark = g->res.rID;
    else if (len >= 12 && strcasecmp(childName + len - 12, "default_file") == 0)
      lb->gDefaultFileMark = g->res.rID;
  });
  if (lb->gDefaultDirMark == -1)
    IconFatal("DirListboxLoadedProc: \"%s\" child GuiLayer \"icon\" does not define "
              "\"default_dir\".\n",
              name);
  if (lb->gDefaultFileMark == -1)
    IconFatal("DirListboxLoadedProc: \"%s\" child GuiLayer \"icon\" does not define "
              "\"default_file\".\n",
              name);
}

// The path an activated row leads to, into out; false (logged) when it would be cut
// or the row's name is not one safe component.
bool RowPath(GuiDirListbox *lb, i32 tag, const char *row, char *out, size_t size) {
  const char *dir = lb->gDirectory ? lb->gDirectory : "";
  if (tag == GUI_DIRLISTBOX_PARENT) {
    // The directory is copied whole before its last component is stripped. A cut copy would lose
    // its end first, and stripping that would give a wrong directory instead of the parent.
    if (!StrBoundedCopy(out, dir, size)) {
      Log(LOG_ERROR, "GuiDirListboxEventProc: the parent of \"%s\" would be cut\n", dir);
      return false;
    }
    PathStripLast(out);
    return true;
  }
  // The name is checked here as well as in the load, because this row's text is about to become
  // part of a path.
  if (!NameIsSafe(row)) {
    Log(LOG_ERROR, "GuiDirListboxEventProc: refused the name \"%s\" in \"%s\"\n", row, dir);
    return false;
  }
  // The game's root is the empty path: its directories join without a separator.
  const int n = dir[0] ? snprintf(out, size, "%s/%s", dir, row) : snprintf(out, size, "%s", row);
  // snprintf returns the length the whole path needs, so a result equal to the size already means
  // that the last character was lost.
  if (n < 0 || (size_t)n >= size) {
    Log(LOG_ERROR, "GuiDirListboxEventProc: the path of \"%s\" in \"%s\" would be cut\n", row,
        dir);
    return false;
  }
  return true;
}

}  // namespace

i32 GuiDirListboxTypeID(void) {
  if (ResTypeFindCached(&dirTypeID, "GuiDirListbox") >= 0) return dirTypeID;
  dirTypeID = ResTypeCreate("GuiDirListbox", RESTYPE_FLAG_VIRTUAL, dirProps, GuiDirListboxAllocProc,
                            GuiFreeProc, GuiDirListboxInitProc, GuiDirListboxLoadedProc, NULL,
                            GuiCopyProc, GuiListboxTypeID());
  return dirTypeID;
}

GuiDirListbox *GuiDirListboxByID(i32 id) {
  Gui *g = GuiByID(id);
  return g && ResTypeIsA(g->res.rTypeID, GuiDirListboxTypeID()) ? (GuiDirListbox *)g : NULL;
}

Res *GuiDirListboxAllocProc(const char *, i32, u32) {
  GuiDirListbox *lb =
      (GuiDirListbox *)ResDataAlloc((i32)sizeof(GuiDirListbox), (i32)alignof(GuiDirListbox));
  memset(lb, 0, sizeof *lb);
  GuiListboxNoIDs(&lb->listbox);
  // The memset left 0 in the marks, which would not read as "not found"; -1 does.
  lb->gDefaultDirMark = lb->gDefaultFileMark = -1;
  return &lb->listbox.anim.gui.res;
}

void GuiDirListboxInitProc(Res *r, u32 loadFlags) {
  GuiDirListbox *lb = (GuiDirListbox *)r;
  if (!lb) return;
  Gui *g = &lb->listbox.anim.gui;
  // Comes before GuiListboxInitProc, so that call already finds a procedure in place.
  if (!g->gEventProc) g->gEventProc = GuiDirListboxEventProc;
  GuiListboxInitProc(r, loadFlags);
}

void GuiDirListboxLoadedProc(Res *r, u32 loadFlags) {
  if (!r) return;
  GuiListboxLoadedProc(r, loadFlags);
  // Must follow the base procedure: the check looks for a live child layer by name and writes
  // properties on it.
  CheckIconLayer((GuiDirListbox *)r);
}

i32 GuiDirListboxLoadDir(GuiDirListbox *lb, const char *path) {
  StrList *list = lb ? GuiListboxList(&lb->listbox) : NULL;
  if (!list || !path) return 0;
  // A first "Directory" holds any path the listing takes; one a script set may be
  // shorter, and a path cut to it would make "[Parent]" lead elsewhere.
  Res *r = &lb->listbox.anim.gui.res;
  if (!lb->gDirectory) ResPropSetResStr(r, "Directory", ResStrAlloc(XFILE_PATH_SIZE));
  const char *why = Refusal(path);
  // The buffer of "Directory" may be smaller than the listing's limit: one of 64 bytes takes at
  // most 63 characters.
  if (!why && strlen(path) >= ResStrSize(lb->gDirectory)) why = "it is too long";
  if (why) {
    Log(LOG_ERROR, "GuiDirListboxLoadDir: refused \"%s\": %s\n", path, why);
    return 0;
  }
  // From here on a listing is open, and the return paths below must close it. The rows are cleared
  // only after it has opened, so a failure here leaves the old listing on screen.
  if (!XDirOpen(path, NULL)) return 0;
  StrListClear(list);
  // The old selection refers to a row that was just cleared.
  GuiListboxSelectNone(&lb->listbox);
  if (char *tag = StrListAppend(list, guiDirListboxParentRow))
    StrListTagSet(tag, GUI_DIRLISTBOX_PARENT);
  u32 isDirectory = 0;
  while (const char *name = XDirRead(-1, NULL, NULL, &isDirectory)) {
    if (!NameIsSafe(name)) {
      Log(LOG_ERROR, "GuiDirListboxLoadDir: refused the name \"%s\" in \"%s\"\n", name, path);
      // One bad name costs its own row; the rest of the directory is still listed.
      continue;
    }
    char *tag = StrListAppend(list, name);
    if (!tag) {
      Log(LOG_DEBUG, "GuiDirListboxLoadDir: ran out of space!\n");
      XDirClose();
      return 0;
    }
    StrListTagSet(tag, isDirectory ? GUI_DIRLISTBOX_DIR : GUI_DIRLISTBOX_FILE);
  }
  XDirClose();
  // Copied before it is stored: path may be the old "Directory" itself.
  std::string copy = path;
  ResPropCopyStr(r, "Directory", copy.c_str());
  // A scroll position kept from a longer listing could lie beyond the new rows.
  lb->listbox.gScrollX = lb->listbox.gScrollY = 0;
  return 1;
}

i32 GuiDirListboxEventProc(Gui *g, i32 code, void *data) {
  GuiDirListbox *lb = (GuiDirListbox *)g;
  if (!lb) return 0;
  switch (code) {
    case GUI_EVENT_ACTIVATE: {
      StrList *list = GuiListboxList(&lb->listbox);
      const char *row = list ? GuiListboxGetSelected(&lb->listbox) : NULL;
      const char *tagBytes = row ? StrListEntryTag(list, row) : NULL;
      // A row without a tag, or no selected row, counts as a file and so takes the list box's own
      // activation.
      const i32 tag = tagBytes ? StrListTagGet(tagBytes) : GUI_DIRLISTBOX_FILE;
      if (tag == GUI_DIRLISTBOX_DIR || tag == GUI_DIRLISTBOX_PARENT) {
        char path[XFILE_PATH_SIZE];
        // RowPath copies the row's text into path before the load clears the list that row points
        // into. If the path is refused or the load fails, control falls through to the ordinary
        // activation below.
        if (RowPath(lb, tag, row, path, sizeof path) && GuiDirListboxLoadDir(lb, path)) return 0;
      }
      GuiListboxEventProc(g, code, data);
      return 0;
    }
    case GUI_EVENT_DRAW:
      return GuiListboxDraw(&lb->listbox, false);
    default:
      return GuiListboxEventProc(g, code, data);
  }
}
