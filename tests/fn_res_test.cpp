#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mem.h"
#include "core/xfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/interp.h"
#include "script/sysvar.h"
#include "script_fixture.h"
#include "scriptlib/function.h"

namespace {

// A resource with one property of each kind a local can be bound to.
struct Box {
  Res res;
  i32 count;
  ResStr text;
  i32 other;
};

// A zeroed record of type T (which starts with its Res) from the resource pool.
template <typename T>
Res *ZeroedAlloc(const char *, i32, u32) {
  T *t = (T *)ResDataAlloc(sizeof(T), alignof(T));
  memset(t, 0, sizeof *t);
  return &t->res;
}

ResProp boxProps[] = {
    ResPropInt("Count", RESPROP_AT(Box, count), 7, 0),
    ResPropStr("Text", RESPROP_AT(Box, text), 0),
    ResPropResID("Other", RESPROP_AT(Box, other), 0),
    ResPropEnd(),
};

Box *box = nullptr;
std::vector<std::string> snapshots;

// Stands in for built-in 0 ("Version"): records what the box's properties hold at that moment.
void Snapshot(InterpCell *, InterpVar *) {
  snapshots.push_back(std::string(box->text ? box->text : "<none>") + " " + std::to_string(box->count) + " " +
                      std::to_string(box->other == box->res.rID ? 1 : box->other));
}

// A Box named "box" whose events are the labels of a script file.
class FnResTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    ScratchInit();
    XFileInit();
    CVarInit();
    game.Write("q7.ini", "");
    CodeInit();
    ResTypeInit();
    ResInit(4 << 20);
    resParseEventHook = ResParseEvent;
    boxType = ResTypeCreate("Box", RESTYPE_FLAG_VIRTUAL, boxProps, ZeroedAlloc<Box>, NULL, ResInitProc, NULL, NULL,
                            NULL, -1);
    saved = interpLibrary.functions;
    table.assign(saved, saved + interpLibrary.functionCount);
    table[0].handler = Snapshot;
    interpLibrary.functions = table.data();
    snapshots.clear();
  }
  // The library's table back, then the modules stopped in the order of the shutdown.
  void TearDown() override {
    interpLibrary.functions = saved;
    CodeUnInit();
    CVarUnInit();
    XFileUnInit();
    ResUnInit();
    ScratchUnInit();
  }
  // Loads the script and makes the box it serves, Text "start".
  void Load(const std::string &script) {
    game.Write("box.q7", script);
    Res *s = ResByName("box.q7", 0);
    ASSERT_NE(s, nullptr);
    box = (Box *)ResCreateWithPropFileByTypeID(boxType, 0, "box", NULL);
    ASSERT_NE(box, nullptr);
    box->res.rScriptID = s->rID;
    ASSERT_TRUE(ResPropCopyStr(&box->res, "Text", "start"));
  }
  void Fire(const char *label) { ResParseEvent(&box->res, label, CODE_EVENT_ALWAYS); }
  i32 boxType = -1;
  const InterpFunction *saved = nullptr;
  std::vector<InterpFunction> table;
};

TEST_F(FnResTest, PropertyAliasesMoveOnlyWhenBoundAroundEventsAndAtTheEnd) {
  Load("{ @main { str t; int c; resid o;\n"
       "  ResPropAlias(SELF, \"Text\", \"t\"); ResPropAlias(SELF, \"Count\", \"c\");\n"
       "  ResPropAlias(SELF, \"Other\", \"o\");\n"
       "  LogStr(0, \"bound %s %i %i\\n\", t, c, o == RES_INVALID);\n"
       "  t = \"changed\"; c = 8; o = SELF; Version();\n"
       "  ResParseEvent(SELF, \"@peek\"); Version();\n"
       "  LogStr(0, \"reloaded %s %i\\n\", t, c); t = \"final\"; }\n"
       "@peek { str t; int c; Version();\n"
       "  ResPropAlias(SELF, \"Text\", \"t\"); ResPropAlias(SELF, \"Count\", \"c\");\n"
       "  t = \"peeked\"; c = 9; } }");
  Fire("@main");
  std::string boot = game.Read("boot.log");
  EXPECT_NE(boot.find("bt!: bound start 7 1\n"), std::string::npos) << boot << game.Read("error.log");
  EXPECT_NE(boot.find("bt!: reloaded peeked 9\n"), std::string::npos) << boot;
  // Changed locals reach the box only before the event and at the end of each run.
  EXPECT_EQ(snapshots, (std::vector<std::string>{"start 7 -1", "changed 8 1", "peeked 9 1"}));
  EXPECT_STREQ(box->text, "final");
  EXPECT_EQ(box->count, 9);
  EXPECT_EQ(box->other, box->res.rID);
}

TEST_F(FnResTest, AliasTransfersAreTracedWithTheNestingIndent) {
  Load("{ @SNOOP { } @main { int c; ResPropAlias(SELF, \"Count\", \"c\"); c = 3; ResParseEvent(SELF, \"@in\"); }\n"
       "@in { int n; CVarAlias(\"traced\", \"n\"); n = 4; } }");
  Fire("@main");
  std::string snoop = game.Read("q7snoop.log");
  for (const char *line : {"RESPROPALIAS: Local c = box.Count (00000007)\n",
                           "RESPROPALIAS: box.Count = Local c (00000003)\n",
                           "  CVARALIAS: Local n = traced (00000000)\n",
                           "  CVARALIAS: traced = Local n (00000004)\n"})
    EXPECT_NE(snoop.find(line), std::string::npos) << line << snoop << game.Read("error.log");
  EXPECT_EQ(CVarGetInt(CVarFind("traced")), 4);
}

TEST_F(FnResTest, FailedBindingsLogAndReturnZero) {
  Load("{ @main { str t; int c;\n"
       "  c = ResPropAlias(SELF, \"Nope\", \"t\") + ResPropAlias(SELF, \"Text\", \"nope\")\n"
       "    + ResPropAlias(RES_INVALID, \"Text\", \"t\") + CVarAlias(\"fresh\", \"nope\");\n"
       "  LogStr(0, \"bound %i\\n\", c); } }");
  Fire("@main");
  EXPECT_NE(game.Read("boot.log").find("bt!: bound 0\n"), std::string::npos) << game.Read("error.log");
  const std::string in = "dbg: In box@main:\n";
  EXPECT_NE(game.Read("debug.log").find(in + "dbg: FnResPropAlias: No such property Nope\n" + in +
                                        "dbg: FnResPropAlias: No such local nope\n" + in +
                                        "dbg: FnCVarAlias: creating cvar fresh\n" + in +
                                        "dbg: FnCVarAlias: No such local nope\n"),
            std::string::npos)
      << game.Read("debug.log");
  // A binding that found no local creates no console variable.
  EXPECT_EQ(CVarFind("fresh"), nullptr);
}

TEST_F(FnResTest, ParseEventNeedsALiveResourceAndAStrLabel) {
  Load("{ @hit { LogStr(0, \"hit\\n\"); } }");
  SSTR *label = SStrNew(const_cast<char *>("@hit"), 4, 1);
  struct Row {
    u8 idType;
    uintptr_t id;
    u8 labelType;
    uintptr_t labelValue;
    uintptr_t result;
  } rows[] = {
      {CODE_TYPE_RESID, (u32)box->res.rID, CODE_TYPE_STR, (uintptr_t)label, 1},
      {CODE_TYPE_RESID, (u32)box->res.rID, CODE_TYPE_INT, 5, 0},
      {CODE_TYPE_RESID, (u32)box->res.rID, CODE_TYPE_NONE, 0, 0},
      {CODE_TYPE_RESID, (u32)-1, CODE_TYPE_STR, (uintptr_t)label, 0},
      {CODE_TYPE_RESID, (u32)box->res.rID + 16384, CODE_TYPE_STR, (uintptr_t)label, 0},
  };
  for (const Row &r : rows) {
    InterpVar args[3] = {{r.idType, r.id}, {r.labelType, r.labelValue}, {CODE_TYPE_NONE, 0}};
    InterpCell result = {nullptr, CODE_TYPE_NONE, 77};
    FnResParseEvent(&result, args);
    EXPECT_EQ(result.icValue, r.result) << r.labelType << " " << r.id;
  }
  std::string boot = game.Read("boot.log");
  size_t hit = boot.find("bt!: hit\n");
  ASSERT_NE(hit, std::string::npos);
  EXPECT_EQ(boot.find("bt!: hit\n", hit + 1), std::string::npos);
}

// A Bell rings its "@ring" event each time its Count is stored below its limit, so a run's
// alias store at its end starts a nested run while the outer one is still closing.
i32 bellLimit = 0;
int BellSetCount(Res *r, const char *, const void *in, i32) {
  Box *b = (Box *)r;
  b->count = *(const i32 *)in;
  if (b->count < bellLimit) ResParseEvent(r, "@ring", CODE_EVENT_ALWAYS);
  return 1;
}

ResProp bellProps[] = {
    ResPropInt("Count", RESPROP_AT(Box, count), 0, 0).Hooks(nullptr, BellSetCount),
    ResPropStr("Text", RESPROP_AT(Box, text), 0),
    ResPropEnd(),
};

TEST_F(FnResTest, AStoreThatFiresAnEventAtTheEndOfARunKeepsItsScope) {
  // Each ring binds a string too, so the outermost run still holds library strings while the
  // rings nested in its closing store open and close their own scopes. Deep chains grow the
  // interpreter's state stack under the closing run.
  game.Write("bell.q7",
             "{ @ring { int c; str t; ResPropAlias(SELF, \"Text\", \"t\"); ResPropAlias(SELF, \"Count\", \"c\");\n"
             "  t = \"rung\"; c = c + 1; } }");
  Res *script = ResByName("bell.q7", 0);
  ASSERT_NE(script, nullptr);
  i32 bellType = ResTypeCreate("Bell", RESTYPE_FLAG_VIRTUAL, bellProps, ZeroedAlloc<Box>, NULL, ResInitProc, NULL, NULL,
                               NULL, -1);
  for (i32 depth : {1, 2, 9, 70}) {
    SCOPED_TRACE(depth);
    std::string name = "bell" + std::to_string(depth);
    Box *bell = (Box *)ResCreateWithPropFileByTypeID(bellType, 0, name.c_str(), NULL);
    ASSERT_NE(bell, nullptr);
    bell->res.rScriptID = script->rID;
    bellLimit = depth;
    ResParseEvent(&bell->res, "@ring", CODE_EVENT_ALWAYS);
    EXPECT_EQ(bell->count, depth) << game.Read("error.log");
    ASSERT_NE(bell->text, nullptr);
    EXPECT_STREQ(bell->text, "rung");
    i32 states = -1;
    InterpGetStates(&states);
    EXPECT_EQ(states, 0);
  }
  EXPECT_EQ(game.Read("error.log"), "");
}

}  // namespace

namespace {

TEST_F(FnResTest, ParseEventGivesBackWhatItTookOfTheLabel) {
  Load("{ @hit { LogStr(0, \"hit\\n\"); } }");
  // Public, unhashed (held by copy while the event runs) and missing label strings.
  SSTR *shared = SStrNew(const_cast<char *>("@HIT"), 4, 1);
  SSTR *unhashed = SStrNew(const_cast<char *>("@hit"), 4, 0);
  const i32 refs = shared->sNum;
  for (SSTR *label : {shared, shared, unhashed, (SSTR *)nullptr}) {
    InterpVar args[3] = {{CODE_TYPE_RESID, (u32)box->res.rID}, {CODE_TYPE_STR, (uintptr_t)label}, {CODE_TYPE_NONE, 0}};
    InterpCell result = {nullptr, CODE_TYPE_NONE, 77};
    FnResParseEvent(&result, args);
    EXPECT_EQ(result.icValue, 1u);
  }
  EXPECT_EQ(shared->sNum, refs);
  EXPECT_EQ(unhashed->sNum, (i32)SSTR_UNHASHED);
  std::string boot = game.Read("boot.log"), hit = "bt!: hit\n";
  EXPECT_NE(boot.find(hit + hit + hit), std::string::npos) << boot;
  EXPECT_EQ(boot.find(hit + hit + hit + hit), std::string::npos) << boot;
}

}  // namespace

namespace {

// Gauges and dials have properties of the same names in other places of their records;
// a gauge's "Hooked" lies on its "Wide" field but is read through its hook.
struct Gauge {
  Res res;
  i32 wide;
  i16 mid;
  int8_t small;
  i32 spare;
};
struct Dial {
  Res res;
  i32 spare;
  i32 wide;
};

int HookedWide(Res *r, const char *, void *out) {
  *(i32 *)out = ((Gauge *)r)->wide * 10;
  return 1;
}

ResProp gaugeProps[] = {
    ResPropInt("Wide", RESPROP_AT(Gauge, wide), 0, 0),
    ResPropInt("Mid", RESPROP_AT(Gauge, mid), 0, 0),
    ResPropInt("Small", RESPROP_AT(Gauge, small), 0, 0),
    ResPropInt("Hooked", RESPROP_AT(Gauge, wide), 0, 0).Hooks(HookedWide),
    ResPropRow("Odd", RESPROP_TYPE_INT, ResPropAt{(i32)offsetof(Gauge, spare), 3}, 0, 0),
    ResPropEnd(),
};
ResProp dialProps[] = {
    ResPropInt("Wide", RESPROP_AT(Dial, wide), 0, 0),
    ResPropInt("Hooked", RESPROP_AT(Dial, wide), 0, 0),
    ResPropEnd(),
};
// A later "Wide" of gauges, on their spare field.
ResProp movedWide = ResPropInt("Wide", RESPROP_AT(Gauge, spare), 0, 0);

i32 registerID = -1;
// Stands in for built-in 0 ("Version"): puts registerID, when set, into the registry,
// whose values no built-in is given but as 0.
void RegisterID(InterpCell *, InterpVar *) {
  if (registerID >= 0) FunctionRegistryAdd((u32)registerID);
}
void StandInRead(InterpCell *result, InterpVar *) { result->icValue = 4242; }

// A property read by a string constant, which fast mode answers from the field
// itself, gives what the built-in gives: the value, the failure's message, and
// where the instruction limit stops the run. Each firing runs untraced (fast
// mode) and then with the instruction trace (every call made plainly).
TEST_F(FnResTest, APropertyReadByAConstantNameGivesWhatTheBuiltInGives) {
  game.Write("gauge.q7",
             "{ @go { int a; int b; resid other; resid none;\n"
             "  Version();\n"
             "  a = ResPropGetInt(SELF, \"Wide\");\n"
             "  b = ResPropGetInt(SELF, \"Mid\") * 1000 + ResPropGetInt(SELF, \"Small\");\n"
             "  other = ResByName(\"dial\");\n"
             "  LogStr(0, \"go %i %i %i %i %i %i %i\\n\", a, b, ResPropGetInt(SELF, \"Hooked\"),\n"
             "    ResPropGetInt(other, \"Wide\"), ResPropGetInt(SELF, \"Nope\"), ResPropGetInt(SELF, \"Odd\"),\n"
             "    ResPropGetInt(none, \"Wide\"));\n"
             "  BLOCK_CMD = a + b; }\n"
             "@loop { int i; int a; int b; while (1) { i++; a = ResPropGetInt(SELF, \"Wide\");\n"
             "  b = a + ResPropGetInt(SELF, \"Mid\"); BLOCK_CMD = i * 10 + (b == a - 32768); } }\n"
             // A read assigned to a local of any type, as OP_ASSIGN assigns it.
             "@typed { ResParseEvent(SELF, \"@in\", 7, \"text\"); }\n"
             "@in { int j; str u; int x; str w;\n"
             "  j = ParamInt(0); u = ParamStr(1); w = ParamStr(0); x = ResPropGetInt(SELF, \"Wide\");\n"
             "  LogStr(0, \"typed %i %s %i %i\\n\", j, u, x, w == \"\"); } }");
  Res *script = ResByName("gauge.q7", 0);
  ASSERT_NE(script, nullptr);
  const i32 gaugeType = ResTypeCreate("Gauge", RESTYPE_FLAG_VIRTUAL, gaugeProps, ZeroedAlloc<Gauge>, NULL, ResInitProc,
                                      NULL, NULL, NULL, -1);
  const i32 dialType = ResTypeCreate("Dial", RESTYPE_FLAG_VIRTUAL, dialProps, ZeroedAlloc<Dial>, NULL, ResInitProc, NULL,
                                     NULL, NULL, -1);
  Gauge *gauge = (Gauge *)ResCreateWithPropFileByTypeID(gaugeType, 0, "gauge", NULL);
  Dial *dial = (Dial *)ResCreateWithPropFileByTypeID(dialType, 0, "dial", NULL);
  ASSERT_TRUE(gauge && dial);
  gauge->res.rScriptID = dial->res.rScriptID = script->rID;
  *gauge = {gauge->res, 70000, -32768, -1, 5};
  *dial = {dial->res, 6, 800};
  table[0].handler = RegisterID;
  const i32 read = FunctionFind("ResPropGetInt");

  // The firing's BLOCK_CMD, what it logged, and the instruction limit's line.
  auto fire = [&](Res *r, bool traced, const char *label = "@go") {
    if (traced) codeFlags |= CODE_FLAG_DEBUG_INTERP;
    const size_t boot = game.Read("boot.log").size(), debug = game.Read("debug.log").size(),
                 error = game.Read("error.log").size(), snoop = game.Read("q7snoop.log").size();
    const int cmd = ResParseEvent(r, label, CODE_EVENT_ALWAYS);
    codeFlags &= ~(u32)CODE_FLAG_DEBUG_INTERP;
    std::string limit = game.Read("q7snoop.log").substr(snoop);
    const size_t at = limit.rfind("In ");
    limit = at == std::string::npos ? "" : limit.substr(at, limit.find('\n', at) - at);
    return std::to_string(cmd) + "\n" + game.Read("boot.log").substr(boot) + game.Read("debug.log").substr(debug) +
           game.Read("error.log").substr(error) + limit;
  };
  auto same = [&](Res *r, const std::string &what, const char *label = "@go") {
    const std::string fast = fire(r, false, label), traced = fire(r, true, label);
    EXPECT_EQ(fast, traced) << what;
    return fast;
  };
  EXPECT_NE(same(&gauge->res, "a gauge").find("bt!: go 70000 -32768001 700000 800 0 0 0\n"), std::string::npos)
      << fire(&gauge->res, false);
  EXPECT_NE(same(&dial->res, "a dial, whose names lie elsewhere").find("bt!: go 800 0 800 800 0 0 0\n"),
            std::string::npos);
  same(&gauge->res, "the gauge again");
  EXPECT_NE(same(&gauge->res, "reads into typed locals", "@typed").find("bt!: typed 7 text 70000 1\n"),
            std::string::npos)
      << fire(&gauge->res, false, "@typed");
  // The gauges' "Wide" moved: a later entry of the same name hides the first.
  movedWide.propNameHash = ResPropNameHash("Wide");
  ResTypeAddPropHash(gaugeType, &movedWide);
  EXPECT_NE(same(&gauge->res, "a property moved").find("bt!: go 5 "), std::string::npos);
  // The built-in's handler replaced in the table the block was checked for.
  table[read].handler = StandInRead;
  EXPECT_NE(same(&gauge->res, "another handler").find("bt!: go 4242 4246242 "), std::string::npos);
  table[read].handler = FnResPropGetInt;
  // Arguments filtered: SELF is given as 0.
  registerID = gauge->res.rID;
  same(&gauge->res, "SELF filtered");
  registerID = -1;
  // Every outermost run starts with an empty registry.
  EXPECT_NE(same(&gauge->res, "SELF as it is").find("bt!: go 5 "), std::string::npos);
  // Every limit that stops a loop of reads inside or between them, once fast mode
  // has run some rounds of it.
  for (i32 limit = 200; limit <= 260; limit++) {
    InterpInit(limit);
    same(&gauge->res, "limit " + std::to_string(limit), "@loop");
  }
}

}  // namespace
