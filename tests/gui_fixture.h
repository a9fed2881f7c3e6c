// Gui unit tests: a resource manager with the console, variables and commands up,
// layers and guis made by type id, and an event procedure that records every
// event with a label that a gui gets (as "NAME label") before passing it on to the
// procedure the gui had.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/guilayer.h"
#include "media/input.h"
#include "script/code.h"
#include "res_fixture.h"

// A mouse event as the input poll makes it.
inline InputEvent Mouse(i32 code, u32 flags, i32 x, i32 y) {
  return {INPUT_TYPE_MOUSE, code, flags, x, y};
}

class GuiTest : public ResConsoleTest {
 public:
  static i32 Record(Gui *g, i32 code, void *data);
  // Puts the recorder in front of the gui's procedure.
  static void Watch(Gui *g) {
    Passed()[g] = g->gEventProc;
    g->gEventProc = Record;
  }

 protected:
  void SetUp() override {
    ResConsoleTest::SetUp();
    Events().clear();
    Passed().clear();
    Hook() = nullptr;
    // The router's state outlives a test run in the same process.
    guiRoot = guiActiveLayer = guiHover = -1;
    guiMouseCaptured = guiMouseReleasePending = 0;
  }

  // "NAME code" per event, in order.
  static std::vector<std::string> &Events() {
    static std::vector<std::string> events;
    return events;
  }
  // Runs inside the recorder after recording, before the gui's own procedure.
  static std::function<void(Gui *, i32)> &Hook() {
    static std::function<void(Gui *, i32)> hook;
    return hook;
  }
  static std::map<const Gui *, GuiEventProcType> &Passed() {
    static std::map<const Gui *, GuiEventProcType> passed;
    return passed;
  }
  // The code's name from the list, lower case without underscores ("hittest").
  static const char *CodeName(i32 code) {
    static const std::vector<std::string> names = [] {
      std::vector<std::string> all;
#define GUI_FIXTURE_NAME(name, ...) all.push_back(#name);
      GUI_EVENT_LIST(GUI_FIXTURE_NAME)
#undef GUI_FIXTURE_NAME
      for (std::string &n : all) {
        n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
        for (char &c : n) c = (char)tolower((unsigned char)c);
      }
      return all;
    }();
    return code >= 0 && code < GUI_EVENT_COUNT ? names[(size_t)code].c_str() : "?";
  }
  // True for the codes that run a label: the ones the recorder keeps.
  static bool HasLabel(i32 code) {
    static const bool labelled[GUI_EVENT_COUNT] = {
#define GUI_FIXTURE_LABELLED(name, bit, ...) (bit) != 0,
        GUI_EVENT_LIST(GUI_FIXTURE_LABELLED)
#undef GUI_FIXTURE_LABELLED
    };
    return code >= 0 && code < GUI_EVENT_COUNT && labelled[code];
  }
  // Every event recorded so far, joined by ", ", and the record emptied.
  static std::string Take() {
    std::string s;
    for (const std::string &e : Events()) s += (s.empty() ? "" : ", ") + e;
    Events().clear();
    return s;
  }

  // A top-level layer (it joins the chain when made), watched.
  Gui *Layer(const char *name) {
    Gui *g = (Gui *)ResCreateWithPropFileByTypeID(GuiLayerTypeID(), 0, name, NULL);
    Watch(g);
    return g;
  }
  // A plain gui appended to parent (none: left unlinked), with a box, watched.
  Gui *Child(const char *name, Gui *parent, i32 x = 0, i32 y = 0, i32 w = 0, i32 h = 0) {
    Gui *g = (Gui *)ResCreateWithPropFileByTypeID(GuiTypeID(), 0, name, NULL);
    g->gX = x;
    g->gY = y;
    g->gWidth = w;
    g->gHeight = h;
    if (parent) {
      EXPECT_EQ(GuiAddChild(&parent->res, &g->res), 1);
    }
    Watch(g);
    return g;
  }
  // Sends the event through the router; what the guis got besides "@input", and
  // whether it was consumed.
  static std::string Send(InputEvent e, int *consumed = nullptr) {
    int c = GuiInputHandler(&e);
    if (consumed) *consumed = c;
    std::string s;
    for (const std::string &ev : Events())
      if (ev.find(" input") == std::string::npos) s += (s.empty() ? "" : ", ") + ev;
    Events().clear();
    return s;
  }
  static std::string Motion(i32 x, i32 y) { return Send(Mouse(INPUT_MOUSEMOTION, 0, x, y)); }
  static std::string Press(i32 x, i32 y) {
    return Send(Mouse(INPUT_MOUSE1, INPUT_FLAG_DOWN, x, y));
  }
  static std::string Release(i32 x, i32 y) {
    return Send(Mouse(INPUT_MOUSE1, INPUT_FLAG_UP, x, y));
  }

  // Names along a chain from first through gNextID, checking each gPrevID on the way.
  static std::string Chain(i32 first) {
    std::string s;
    i32 prev = -1;
    for (Gui *g = GuiByID(first); g; g = GuiByID(g->gNextID)) {
      s += (s.empty() ? "" : " ") + std::string(g->res.rName ? g->res.rName : "?");
      if (g->gPrevID != prev) s += "(prev?)";
      prev = g->res.rID;
      if (s.size() > 1000) break;
    }
    return s;
  }
};

inline i32 GuiTest::Record(Gui *g, i32 code, void *data) {
  if (HasLabel(code))
    Events().push_back(std::string(g->res.rName ? g->res.rName : "?") + " " + CodeName(code));
  if (Hook()) Hook()(g, code);
  auto it = Passed().find(g);
  return it != Passed().end() && it->second ? it->second(g, code, data) : 0;
}
