// Every gui file type: layers (".gl"), button styles (".gbs"), editor layers (".gel",
// with the editor's own file and its property templates) with text inputs, button
// groups, scroll bars, list and directory list boxes and gui animations in them, read
// on an engine started for the demo game (fonts and images there to be named), then
// drawn, hit by the mouse and given the focus. A layer read is also written back and
// read again.
//
// An input with events ("fz.ev") then works the property editor over what is loaded
// (the demo's menu and the input's layer): the game holds a working "editor.gel" and
// its templates, which the input's files of those names replace. Each event is three
// bytes, kind, a and b: a key (a picks it, b holds its flags), a click or a motion at
// (3a, 2b), which reaches past the game screen into the editor's panel, a frame drawn
// with the editor's outlines or only positioned, a gui picked in tree order (a) as the
// selection (255: the selection again), a save of the moved layouts, or the focus
// given to a row of the panel (a), its value or its label (b), for the keys that
// follow to edit. What a save writes lies in the game directory, swept after the run.
#include <cstdint>

#include "fuzz_engine.h"
#include "gui/gui.h"
#include "gui/guieditor.h"
#include "media/input.h"
#include "res/propfile.h"
#include "res/res.h"
#include "tests/editor_files.h"

namespace {

void Route(i32 code, u32 flags, i32 x, i32 y) {
  InputEvent e = {INPUT_TYPE_MOUSE, code, flags, x, y};
  InputDispatch(&e);
}

// The editor's own keys first, then what the panel's text inputs take.
const i32 kKeys[] = {INPUT_E,         INPUT_ESCAPE,    INPUT_SPACE,     INPUT_UPARROW,
                     INPUT_LEFTARROW, INPUT_RIGHTARROW, INPUT_DOWNARROW, INPUT_BACKSPACE,
                     INPUT_DELETE,    INPUT_TAB,       INPUT_ENTER,     INPUT_HOME,
                     INPUT_END,       INPUT_INSERT,    INPUT_A,         INPUT_0};

// The n-th gui of the tree in pre-order, hidden ones and their children included.
i32 NthGui(i32 n) {
  i32 id = -1;
  GuiWalkTree(GuiByID(guiRoot), GUI_WALK_ONWARD, [&](Gui *g, size_t) {
    id = g->res.rID;
    return n-- > 0 ? GUI_WALK_INTO : GUI_WALK_STOP;
  });
  return id;
}

// The editor's files, and the text inputs' default cursors, which the demo keeps
// beside its menu.
fuzzengine::Files EditorGame() {
  fuzzengine::Files files = EditorFiles(), menu;
  fuzzengine::ReadTree(BRUME_SOURCE_DIR "/demo", "menu", menu);
  for (const auto &f : menu)
    if (f.first == "menu/insert_cursor.pcx" || f.first == "menu/overwrite_cursor.pcx")
      files.emplace_back(f.first.substr(5), f.second);
  return files;
}

void EditorSession(const std::string &events) {
  if (!ResByName("editor.gel", RES_LOAD_MAY_FAIL)) return;
  fuzzengine::Frame();
  for (size_t at = 0; at + 3 <= events.size() && at < 3 * 64; at += 3) {
    const uint8_t kind = (uint8_t)events[at], a = (uint8_t)events[at + 1], b = (uint8_t)events[at + 2];
    switch (kind % 8) {
      case 0: {
        InputEvent e = {INPUT_TYPE_KEYBOARD, kKeys[a % (sizeof kKeys / sizeof *kKeys)], b & 63u, 0, 0};
        InputDispatch(&e);
        break;
      }
      case 1:
        Route(INPUT_MOUSE1, INPUT_FLAG_DOWN, a * 3, b * 2);
        Route(INPUT_MOUSE1, INPUT_FLAG_UP, a * 3, b * 2);
        break;
      case 2: Route(INPUT_MOUSEMOTION, 0, a * 3, b * 2); break;
      case 3:
        fuzzengine::Frame();
        GuiEditorDrawOverlay();
        break;
      case 4: fuzzengine::Frame(false); break;
      // 255: the selection again, which a panel's release may have taken.
      case 5: GuiEditorSelect(a == 255 ? GuiEditorSelection() : NthGui(a)); break;
      case 6: GuiEditorSave(); break;
      case 7:
        if (const i32 rows = GuiEditorEntryCount()) {
          const GuiEditorEntry *row = GuiEditorEntryAt(a % rows);
          GuiSetFocus(GuiByID(b & 1 ? row->labelID : row->editID));
        }
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (fuzzengine::Start("guifile_fuzz", "demo", EditorGame()), true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(
      data, size,
      {"fz.gl.p", "fz.gbs.p", "fz.gel.p", "editor.gel.p", "editor/property_display_name.p",
       "editor/property_int.p", "editor/property_str.p", "res_src.gl.p", "fz/dirlist.txt", "fz.ev"});
  if (files.empty()) return 0;
  const i32 x = data[0] * 5 % 640, y = (size > 1 ? data[1] : 0) * 3 % 480;
  fuzzengine::Run(files, [&] {
    for (const auto &f : files) {
      if (f.first == "fz.gbs.p") ResByName("fz.gbs", RES_LOAD_MAY_FAIL);
      if (f.first != "fz.gl.p" && f.first != "fz.gel.p") continue;
      const char *name = f.first == "fz.gl.p" ? "fz.gl" : "fz.gel";
      Res *r = ResByName(name, RES_LOAD_MAY_FAIL);
      if (!r) continue;
      fuzzengine::Frame();
      Route(INPUT_MOUSEMOTION, 0, x, y);
      Route(INPUT_MOUSE1, INPUT_FLAG_DOWN, x, y);
      Route(INPUT_MOUSEMOTION, 0, y, x);
      Route(INPUT_MOUSE1, INPUT_FLAG_UP, y, x);
      GuiSetFocus(GuiByID(((Gui *)r)->gChildID));
      GuiFocusNextLayer(NULL);
      if (ResSaveAs(r, "fz_out.p", 0) == 1) ResLoadAs(f.first == "fz.gl.p" ? "GuiLayer" : "GuiEditorLayer", "fz_back", "fz_out.p");
    }
    for (const auto &f : files)
      if (f.first == "fz.ev") {
        EditorSession(f.second);
        break;
      }
  });
  unlink("fz_out.p");
  return 0;
}
