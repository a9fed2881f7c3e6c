// The whole engine started in-process (tests/engine_fixture.h), with one actor list
// standing where a tile map and its view would stand: the frame loop's animate pass
// walks it and its draw pass draws it, and the boot script reaches it through the
// actor built-ins, which this fixture answers itself:
//   ActorAddToTileMap(actor, map)   adds the actor to the list (map is ignored)
//   ActorSetMXMY(actor, mx, my)     ActorSetPosition
//   ActorBroadcastEvent(map, label) broadcasts over the list
#pragma once

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "gui/gui.h"
#include "script/interp.h"
#include "scriptlib/function.h"
#include "world/actor.h"

class ActorEngineTest : public EngineTest {
 protected:
  // The list's pixel area; the 640 x 480 display shows its top-left part.
  static constexpr i32 kMapX0 = 0, kMapY0 = 0, kMapX1 = 2000, kMapY1 = 2000;

  void SetUp() override {
    EngineTest::SetUp();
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
  void BeforeUnInit() override { ActorListDestroy(&list); }
  void TearDown() override {
    EngineTest::TearDown();
    interpLibrary.functions = savedFunctions;
    systemHooks = saved;
    Current() = nullptr;
  }
  static Actor *Named(const char *name) { return EngineTest::Named<Actor>(name, ActorTypeID()); }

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
};
