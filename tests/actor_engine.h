// The whole engine started in-process in a fresh game directory, with one actor
// list standing where a tile map and its view will stand: the frame loop's animate
// pass walks it and its draw pass draws it, and the boot script reaches it through
// the actor built-ins, which this fixture answers itself:
//   ActorAddToTileMap(actor, map)   adds the actor to the list (map is ignored)
//   ActorSetMXMY(actor, mx, my)     ActorSetPosition
//   ActorBroadcastEvent(map, label) broadcasts over the list
// Console lines go through CommandExec ("nextframe" is one animate pass);
// Frame() is one draw pass.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/command.h"
#include "core/frame.h"
#include "core/system.h"
#include "e2e.h"
#include "gui/gui.h"
#include "res/res.h"
#include "res/restype.h"
#include "script/interp.h"
#include "scriptlib/function.h"
#include "test_dir.h"
#include "world/actor.h"

class ActorEngineTest : public TestDir {
 protected:
  // The list's pixel area; the 640 x 480 display shows its top-left part.
  static constexpr i32 kMapX0 = 0, kMapY0 = 0, kMapX1 = 2000, kMapY1 = 2000;

  void SetUp() override {
    TestDir::SetUp();
    Current() = this;
    saved = systemHooks;
    systemHooks.runBoot = RunBoot;
    systemHooks.sendTopLevel = SendTopLevel;
    savedFunctions = interpLibrary.functions;
    functions.assign(savedFunctions, savedFunctions + interpLibrary.functionCount);
    Answer("ActorAddToTileMap", [](InterpCell *, InterpVar *args) {
      ActorListAdd(&Current()->list, AsActor((u32)args[0].ivValue));
    });
    Answer("ActorSetMXMY", [](InterpCell *, InterpVar *args) {
      if (Actor *a = AsActor((u32)args[0].ivValue)) ActorSetPosition(a, (i32)args[1].ivValue, (i32)args[2].ivValue);
    });
    Answer("ActorBroadcastEvent", [](InterpCell *, InterpVar *args) {
      const char *label = FnArgStr(&args[1]);
      if (label) ActorListBroadcastEvent(&Current()->list, label);
    });
    interpLibrary.functions = functions.data();
  }
  void TearDown() override {
    if (started) {
      ActorListDestroy(&list);
      SystemUnInit();
    }
    interpLibrary.functions = savedFunctions;
    systemHooks = saved;
    Current() = nullptr;
    TestDir::TearDown();
  }

  // Writes the game's files (a cursor is added) and starts the engine, which runs @BOOT.
  void Start(const std::vector<std::pair<std::string, std::string>> &files) {
    Write("default_cursor.pcx", E2EMakePcx8(4, 4));
    for (const auto &f : files) Write(f.first, f.second);
    SysSDLInit();
    SystemInit();
    started = true;
  }
  static void Write(const std::string &name, const std::string &content) {
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  static std::string Read(const char *name) { return TestSlurp(name); }
  static Actor *Named(const char *name) {
    Res *r = ResByName(name, RES_LOAD_FIND_ONLY);
    return r && ResTypeIsA(r->rTypeID, ActorTypeID()) ? (Actor *)r : nullptr;
  }
  // The script lines logged with LogStr(0, ...) since the start, without their prefix.
  static std::vector<std::string> Logged(const std::string &prefix) {
    std::vector<std::string> out;
    std::string log = Read("boot.log");
    for (size_t at = 0; (at = log.find("bt!: " + prefix, at)) != std::string::npos;) {
      size_t end = log.find('\n', at);
      out.push_back(log.substr(at + 5, end - at - 5));
      at = end;
    }
    return out;
  }
  void Frame() { SystemDraw(); }

  ActorList list{};
  i32 scrollX = 0, scrollY = 0, screenX = 0, screenY = 0;

 private:
  static ActorEngineTest *&Current() {
    static ActorEngineTest *current = nullptr;
    return current;
  }
  static Actor *AsActor(u32 id) {
    Res *r = ResByID((i32)id);
    return r && ResTypeIsA(r->rTypeID, ActorTypeID()) ? (Actor *)r : nullptr;
  }
  void Answer(const char *name, InterpHandler handler) {
    i32 at = FunctionFind(name);
    ASSERT_GE(at, 0) << name;
    functions[(size_t)at].handler = handler;
  }
  // The list exists from @BOOT on, after the quadtree module has started.
  static void RunBoot(i32 scriptID) {
    ActorEngineTest *t = Current();
    ActorListCreate(&t->list, kMapX0, kMapY0, kMapX1, kMapY1, 16);
    if (t->saved.runBoot) t->saved.runBoot(scriptID);
  }
  static void SendTopLevel(int code) {
    ActorEngineTest *t = Current();
    if (t->saved.sendTopLevel) t->saved.sendTopLevel(code);
    if (code == GUI_EVENT_ANIMATE) ActorListAnimate(&t->list);
    if (code == GUI_EVENT_DRAW) ActorListDraw(&t->list, t->scrollX, t->scrollY, t->screenX, t->screenY);
  }

  SystemHooks saved{};
  const InterpFunction *savedFunctions = nullptr;
  std::vector<InterpFunction> functions;
  bool started = false;
};
