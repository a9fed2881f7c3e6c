// Every gui file type: layers (".gl"), button styles (".gbs"), editor layers (".gel",
// with the editor's own file and its property templates) with text inputs, button
// groups, scroll bars, list and directory list boxes and gui animations in them, read
// on an engine started for the demo game (fonts and images there to be named), then
// drawn, hit by the mouse and given the focus. A layer read is also written back and
// read again.
#include <cstdint>

#include "fuzz_engine.h"
#include "gui/gui.h"
#include "media/input.h"
#include "res/propfile.h"
#include "res/res.h"

namespace {

void Route(i32 code, u32 flags, i32 x, i32 y) {
  InputEvent e = {INPUT_TYPE_MOUSE, code, flags, x, y};
  InputDispatch(&e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (fuzzengine::Start("guifile_fuzz", "demo"), true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(
      data, size,
      {"fz.gl.p", "fz.gbs.p", "fz.gel.p", "editor.gel.p", "editor/property_display_name.p",
       "editor/property_int.p", "editor/property_str.p", "res_src.gl.p", "fz/dirlist.txt"});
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
  });
  unlink("fz_out.p");
  return 0;
}
