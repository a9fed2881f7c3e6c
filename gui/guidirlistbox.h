// GuiDirListbox: a list box that lists one directory of the game, merged over every
// game path, "dirlist.txt" and the archives: a first row "[Parent]" (tag 2), then the
// entries in name order, directories tagged 1 and files 0. Activating "[Parent]" or
// a directory loads that directory; activating a file is the list box's own
// activation ("@activate"). Its properties must embed a GuiLayer "icon" holding a
// "default_dir" and a "default_file" child; the rows themselves are text only.
//
// Paths stay inside the game directory: a path that starts with "/", holds "\\" or
// ":", has a ".." component or would be cut to the path size is refused, and so is
// a listed name holding "/", "\\" or ":" or equal to "..", each with a log line.
#pragma once

#include "core/common.h"
#include "gui/guilistbox.h"

enum {
  GUI_DIRLISTBOX_FILE = 0,    // row tags
  GUI_DIRLISTBOX_DIR = 1,
  GUI_DIRLISTBOX_PARENT = 2,
};

struct GuiDirListbox {
  GuiListbox listbox;
  ResStr gDirectory;   // the directory shown, as given to the last successful load
  ResStr gFileFilter;  // stored and saved only
  i32 gShowFiles;      // stored and saved only
  i32 gIconWidth;      // widest child of the icon layer
  i32 gDefaultDirMark, gDefaultFileMark;  // -1 until the icon layer's children are found
};

// The row text of the parent directory.
extern const char guiDirListboxParentRow[];

// Id of "GuiDirListbox" (virtual, parent "GuiListbox"), registered on first use.
i32 GuiDirListboxTypeID(void);
// The live directory list box (or derived) with that id, or NULL.
GuiDirListbox *GuiDirListboxByID(i32 id);
Res *GuiDirListboxAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiDirListboxEventProc unless a procedure is set, then GuiListboxInitProc.
void GuiDirListboxInitProc(Res *r, u32 loadFlags);
// GuiListboxLoadedProc, then the icon layer: hidden but animating, its widest child
// and its two marks; a missing piece stops the engine (314).
void GuiDirListboxLoadedProc(Res *r, u32 loadFlags);
// Replaces the rows with "[Parent]" and the listing of path: 1, or 0 for a refused
// path, no list, a listing that does not open (rows unchanged) or a full list (the
// rows read so far stay, "Directory" keeps the old path).
i32 GuiDirListboxLoadDir(GuiDirListbox *lb, const char *path);
i32 GuiDirListboxEventProc(Gui *gui, i32 code, void *data);
