// Reads arbitrary layer files with nested "ChildID" lists, then runs the frame's
// walks, hit tests and mouse events over what was read, writes it and reads it back.
// Every tree reached must be sound: each child names its parent, each gPrevID its
// predecessor, and the copy read back has the same shape and hidden flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/platform.h"
#include "core/system.h"
#include "fuzz_res.h"
#include "gui/gui.h"
#include "gui/guilayer.h"
#include "media/input.h"
#include "res/propfile.h"

namespace {

// The subtree below g as text, its hidden flags included; a broken link, or a subtree
// deeper than there are guis (a loop), aborts.
std::string Shape(const Gui *g, int depth) {
  if (depth > 20000) abort();
  std::string s;
  i32 prev = -1;
  int n = 0;
  for (Gui *c = GuiByID(g->gChildID); c; c = GuiByID(c->gNextID)) {
    if (++n > 100000 || c->gParentID != g->res.rID || c->gPrevID != prev) abort();
    prev = c->res.rID;
    s += std::string("(") + (c->gHidden ? "H" : "") + Shape(c, depth + 1) + ")";
  }
  return s;
}

// 1 when every gui below g is named by its parent's name, "/" and a name of its own
// without a double quote, as the reader names them. Only such a tree is written back
// the same: a gui moved by a quoted name keeps its old name and can meet a namesake
// under its new parent, and a quote (from an unquoted name) ends a name read back.
bool NamedByTree(const Gui *g) {
  const char *parent = g->res.rName ? g->res.rName : "";
  size_t n = strlen(parent);
  for (Gui *c = GuiByID(g->gChildID); c; c = GuiByID(c->gNextID)) {
    const char *name = c->res.rName ? c->res.rName : "";
    if (strncmp(name, parent, n) != 0 || name[n] != '/' || strpbrk(name + n + 1, "/\"")) return false;
    if (!NamedByTree(c)) return false;
  }
  return true;
}

void Route(i32 code, u32 flags, i32 x, i32 y) {
  InputEvent e = {INPUT_TYPE_MOUSE, code, flags, x, y};
  GuiInputHandler(&e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (FuzzResStart("gui_fuzz"), true);
  (void)started;
  FuzzResReset();
  guiRoot = guiHover = guiActiveLayer = guiLoadingParent = -1;
  guiMouseCaptured = guiMouseReleasePending = 0;
  FuzzResPut("in.gl.p", data, size);
  FuzzFatalRun([&]() -> int {
    Gui *layer = (Gui *)ResByName("in.gl", 0);
    if (!layer) return 0;
    const std::string shape = Shape(layer, 0);
    for (int frame = 0; frame < 2; frame++) {
      // A gui is animated and drawn once the frame's time has reached its load time.
      systemTime = TimerLap(nullptr);
      systemInfo.systemFrameCount++;
      GuiSendTopLevel(GUI_EVENT_ANIMATE, NULL);
      GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
      GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
    }
    const i32 x = size ? data[0] : 0, y = size > 1 ? data[1] : 0;
    Route(INPUT_MOUSEMOTION, 0, x, y);
    Route(INPUT_MOUSE1, INPUT_FLAG_DOWN, x, y);
    Route(INPUT_MOUSEMOTION, 0, y, x);
    Route(INPUT_MOUSE1, INPUT_FLAG_UP, y, x);
    Route(INPUT_MOUSEMOTION, 0, y, x);
    GuiCheckCycle(layer);
    GuiSetFocus(GuiByID(layer->gChildID));
    GuiFocusNextLayer(NULL);
    if (Shape(layer, 0) != shape) abort();
    if (!NamedByTree(layer) || ResSaveAs(&layer->res, "out.p", 0) != 1) return 0;
    if (ResLoadAs("GuiLayer", "back.gl", "out.p") != 1) abort();
    Gui *back = (Gui *)ResByName("back.gl", RES_LOAD_FIND_ONLY);
    if (!back || Shape(back, 0) != shape) abort();
    return 0;
  });
  return 0;
}
