// A resource manager and the file layer started in a fresh temporary working
// directory, with a small
// test type "Thing" (extension "thing") whose every field is a property, and an
// event hook that records what fired.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vfs_fixture.h"

#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/system.h"

#include "res/propfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

struct Thing {
  Res res;
  i32 count;   // "Count", INT 4, default 7
  int8_t small; // "Small", INT 1
  i16 mid;     // "Mid", INT 2
  i32 on;      // "On", BOOL, default 1
  ResStr text; // "Text", STR
  i32 label;   // "Label", STRID, default -1
  i32 other;   // "Other", RESID, default -1
};

// What fired, in order: "unload NAME", "free NAME", "LOADED NAME".
inline std::vector<std::string> &ResEvents() {
  static std::vector<std::string> events;
  return events;
}

inline std::string ResLabelOf(const Res *r) { return r && r->rName ? r->rName : "?"; }

inline int RecordEvent(Res *r, const char *label, u32 bit) {
  ResEvents().push_back(std::string(label[1] == 'u' ? "unload " : "LOADED ") + ResLabelOf(r));
  return 0;
}

inline Res *ThingAlloc(const char *, i32, u32) {
  Thing *t = (Thing *)ResDataAlloc(sizeof(Thing), alignof(Thing));
  memset(t, 0, sizeof *t);
  return &t->res;
}
inline void ThingInit(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}
inline void ThingFree(Res *r) { ResEvents().push_back("free " + ResLabelOf(r)); }

inline ResProp *ThingProps() {
  static ResProp props[] = {
      ResPropInt("Count", RESPROP_AT(Thing, count), 7, RESPROP_FLAG_STREAM),
      ResPropInt("Small", RESPROP_AT(Thing, small), 0, RESPROP_FLAG_STREAM),
      ResPropInt("Mid", RESPROP_AT(Thing, mid), 0, RESPROP_FLAG_STREAM),
      ResPropBool("On", RESPROP_AT(Thing, on), 1, RESPROP_FLAG_STREAM),
      ResPropStr("Text", RESPROP_AT(Thing, text), RESPROP_FLAG_STREAM),
      ResPropStrID("Label", RESPROP_AT(Thing, label), RESPROP_FLAG_STREAM),
      ResPropResID("Other", RESPROP_AT(Thing, other), RESPROP_FLAG_STREAM),
      ResPropEnd(),
  };
  return props;
}

class ResTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    Start();
    ResEvents().clear();
    ResTypeInit();
    ResInit(PoolBytes());
    resParseEventHook = RecordEvent;
    thingType = ResTypeCreate("Thing", RESTYPE_FLAG_VIRTUAL, ThingProps(), ThingAlloc, ThingFree,
                              ThingInit, NULL, NULL, NULL, -1);
    ResTypeExtRegister("thing", thingType);
  }
  void TearDown() override {
    resParseEventHook = NULL;
    ResUnInit();
    ResTypeUnInit();
    XFileUnInit();
    VfsTest::TearDown();
  }
  virtual i32 PoolBytes() { return 4 << 20; }

  // A new Thing, named or not, made by type id.
  Thing *Make(const char *name = NULL) {
    return (Thing *)ResCreateWithPropFileByTypeID(thingType, 0, name, NULL);
  }
  static bool Logged(const char *file, const std::string &line) {
    return ReadFile(file).find(line) != std::string::npos;
  }

  i32 thingType = -1;
};

// The resource manager with the console, the variables and every layer's console
// commands registered as start-up registers them.
class ResConsoleTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    ConsoleInit(512, 4000);
    CVarInit();
    CommandInit();
    ASSERT_NE(systemHooks.commandsRegister, nullptr);
    systemHooks.commandsRegister();
  }
  void TearDown() override {
    CommandUnInit();
    CVarUnInit();
    ConsoleUnInit();
    ResTest::TearDown();
  }
  // What one command line wrote to the console, each line ended by '\n'.
  static std::string Run(const std::string &line) {
    int before = ConsoleGetCount();
    CommandExec(line.c_str());
    std::string text;
    for (int i = before; i < ConsoleGetCount(); i++) text += std::string(ConsoleGetLine(i)) + "\n";
    return text;
  }
};
