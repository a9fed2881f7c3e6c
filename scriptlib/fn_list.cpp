// The string-list and list-box built-ins: clearing, appending, reading by position,
// deleting, writing a list to a file, filling one from a directory listing or a CSV
// column, and a list box's selection.
#include <cstring>

#include "core/log.h"
#include "core/str.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "gui/guidirlistbox.h"
#include "gui/guilistbox.h"
#include "gui/strlist.h"
#include "res/csv.h"
#include "res/propfile.h"
#include "res/restype.h"
#include "scriptlib/function.h"

namespace {

StrList *ArgList(const InterpVar *args, int i) { return StrListByID((i32)(u32)args[i].ivValue); }

GuiListbox *ArgListbox(const InterpVar *args, int i) {
  return GuiListboxByID((i32)(u32)args[i].ivValue);
}

// The fill built-ins take a StrList or a list box, which fills its own list.
StrList *ArgListOrBox(const InterpVar *args, int i) {
  if (StrList *list = ArgList(args, i)) return list;
  return GuiListboxList(ArgListbox(args, i));
}

// Appends every name of the merged listing of dir whose extension is in filter (all
// names for a NULL filter).
void LoadDir(StrList *list, const char *dir, const char *filter) {
  if (!list || !dir || !XDirOpen(dir, NULL)) return;
  while (const char *name = XDirRead(-1, NULL, NULL, NULL))
    if (!filter || PathHasExtension(name, filter)) StrListAppend(list, name);
  XDirClose();
}

// Writes every entry and its line end; false when any write failed.
bool WriteLines(const StrList *list, XFile *file) {
  bool ok = true;
  const char *s = NULL;
  char lf = '\n';
  for (i32 more = StrListFirst(list, &s); more; more = StrListNext(list, &s)) {
    if (XFileWrite(file, (void *)s, (i32)strlen(s), NULL) != XFILE_STATUS_OK) ok = false;
    if (XFileWrite(file, &lf, 1, NULL) != XFILE_STATUS_OK) ok = false;
  }
  return ok;
}

}  // namespace

void FnStrListClear(InterpCell *, InterpVar *args) { StrListClear(ArgList(args, 0)); }

void FnStrListAppend(InterpCell *result, InterpVar *args) {
  StrList *list = ArgList(args, 0);
  result->icValue = list && StrListAppend(list, FnArgStr(&args[1])) ? 1 : 0;
}

void FnStrListAt(InterpCell *result, InterpVar *args) {
  StrList *list = ArgList(args, 0);
  result->icValue = (uintptr_t)FnStr(list ? StrListAt(list, (i32)(u32)args[1].ivValue) : "");
}

void FnStrListDelete(InterpCell *, InterpVar *args) {
  StrListDelete(ArgList(args, 0), FnArgStr(&args[1]));
}

// The list goes to a temporary file that replaces the target only once it is whole, so
// a failed write leaves what was there before.
void FnStrListToFile(InterpCell *result, InterpVar *args) {
  result->icValue = 0;
  StrList *list = ArgList(args, 0);
  const char *path = FnArgStr(&args[1]);
  if (!list || !path) return;
  XFile *file = NULL;
  XFileStatus status = ResPropOpenPathForWrite(&file, path, "FnStrListToFile");
  if (status != XFILE_STATUS_OK) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "FnStrListToFile: %s - %s\n", path, XFileStatusText(status));
    return;
  }
  result->icValue = ResPropCloseForWrite(&file, WriteLines(list, file)) ? 1 : 0;
}

void FnStrListLoadDir(InterpCell *, InterpVar *args) {
  LoadDir(ArgListOrBox(args, 0), FnArgStr(&args[1]), NULL);
}

void FnStrListLoadDirFiltered(InterpCell *, InterpVar *args) {
  const char *filter = FnArgStr(&args[2]);
  if (filter) LoadDir(ArgListOrBox(args, 0), FnArgStr(&args[1]), filter);
}

void FnStrListLoadCSVColumn(InterpCell *, InterpVar *args) {
  StrList *list = ArgListOrBox(args, 0);
  Res *r = ResByID((i32)(u32)args[1].ivValue);
  const char *column = FnArgStr(&args[2]);
  if (!list || !r || !ResTypeIsA(r->rTypeID, CSVTypeID()) || !column) return;
  CSV *csv = (CSV *)r;
  i32 rows = CSVGetRowCount(csv);
  for (i32 row = 0; row < rows; row++) {
    const char *cell = CSVGetEntry(csv, column, row);
    if (!cell) return;
    StrListAppend(list, cell);
  }
}

void FnGuiListboxAt(InterpCell *result, InterpVar *args) {
  const char *s = GuiListboxAt(ArgListbox(args, 0), (i32)(u32)args[1].ivValue);
  result->icValue = (uintptr_t)FnStr(s ? s : "");
}

void FnGuiListboxClear(InterpCell *, InterpVar *args) {
  if (GuiListbox *lb = ArgListbox(args, 0)) GuiListboxClear(lb);
}

void FnGuiListboxAppend(InterpCell *, InterpVar *args) {
  if (GuiListbox *lb = ArgListbox(args, 0)) GuiListboxAppend(lb, FnArgStr(&args[1]));
}

void FnGuiListboxGetSelectedIndex(InterpCell *result, InterpVar *args) {
  GuiListbox *lb = ArgListbox(args, 0);
  result->icValue = (u32)(lb ? GuiListboxGetSelectedIndex(lb) : -1);
}

void FnGuiListboxSetSelectedIndex(InterpCell *, InterpVar *args) {
  if (GuiListbox *lb = ArgListbox(args, 0))
    GuiListboxSetSelectedIndex(lb, (i32)(u32)args[1].ivValue);
}

void FnGuiListboxGetSelected(InterpCell *result, InterpVar *args) {
  GuiListbox *lb = ArgListbox(args, 0);
  const char *s = lb ? GuiListboxGetSelected(lb) : NULL;
  result->icValue = (uintptr_t)FnStr(s ? s : "");
}

void FnGuiListboxSetSelected(InterpCell *, InterpVar *args) {
  if (GuiListbox *lb = ArgListbox(args, 0)) GuiListboxSetSelected(lb, FnArgStr(&args[1]));
}

void FnGuiDirListboxLoadDir(InterpCell *, InterpVar *args) {
  GuiDirListboxLoadDir(GuiDirListboxByID((i32)(u32)args[0].ivValue), FnArgStr(&args[1]));
}
