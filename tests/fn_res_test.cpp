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

Res *BoxAlloc(const char *, i32, u32) {
  Box *b = (Box *)ResDataAlloc(sizeof(Box), alignof(Box));
  memset(b, 0, sizeof *b);
  return &b->res;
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
    boxType = ResTypeCreate("Box", RESTYPE_FLAG_VIRTUAL, boxProps, BoxAlloc, NULL, ResInitProc, NULL, NULL,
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
  i32 bellType = ResTypeCreate("Bell", RESTYPE_FLAG_VIRTUAL, bellProps, BoxAlloc, NULL, ResInitProc, NULL, NULL,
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
