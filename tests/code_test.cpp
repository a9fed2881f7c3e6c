#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script_fixture.h"
#include "script/code.h"
#include "script/compile.h"
#include "script/interp.h"
#include "script/property.h"
#include "res/res.h"
#include "res/restype.h"
#include "script/script.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

namespace {

using CodeTest = ScriptTest;

TEST_F(CodeTest, DebugPrintfDropsColourCodes) {
  CodeDebugPrintf(1, nullptr, "^1red^^x^&1az\n");
  CodeDebugPrintf(0, nullptr, "disabled\n");
  CodeDebugPrintf(1, nullptr, "%s", "two\nlines^");
  CodeDebugPrintf(1, nullptr, "%s", "\ncut^&1");
  CodeDebugPrintf(1, nullptr, "%s", "\n100%^ ^");
  EXPECT_EQ(game.Read("q7snoop.log"), "red^xz\ntwo\nlines\ncut\n100%");
}

TEST_F(CodeTest, DebugPrintfCutsLongText) {
  std::string line = std::string(2999, 'a') + "\n";
  std::string text = line + line + line;
  CodeDebugPrintf(1, nullptr, "%s", text.c_str());
  EXPECT_EQ(game.Read("q7snoop.log"), text.substr(0, 8191));
}

TEST_F(CodeTest, EventBits) {
  struct Row {
    const char *label;
    u32 bit;
  } rows[] = {
      {"@snoop", CODE_EVENT_SNOOP},       {"@BOOT", CODE_EVENT_BOOT},
      {"@Loaded", CODE_EVENT_LOADED},     {"@setup", CODE_EVENT_SETUP},
      {"@mousedown", 0x4000},             {"@LOSEFOCUS", 0x20000000},
      {"@unload", 0},                     {"@CHANGED", 0},
      {"mousedown", 0},
  };
  for (const Row &r : rows) EXPECT_EQ(CodeEventBit(r.label), r.bit) << r.label;
  EXPECT_EQ(CodeEventBit(nullptr), 0u);
}

TEST_F(CodeTest, FindLabelWalksTheWholeList) {
  PROPERTY *list = PropertyAdd(nullptr, S("@show"), S("{}"));
  list = PropertyAdd(list, S("@MOUSEDOWN"), S("{}"));
  EXPECT_EQ(CodeFindLabel(list, "@mousedown"), list);
  // Unlike PropertyFind, an element out of order is still found.
  list->pNext->pNext = PropertyNew(nullptr, S("@create"), S("{}"));
  EXPECT_EQ(CodeFindLabel(list, "@CREATE"), list->pNext->pNext);
  EXPECT_EQ(CodeFindLabel(list, nullptr), nullptr);
  EXPECT_EQ(CodeFindLabel(nullptr, "@show"), nullptr);
  // An element whose name has no text is skipped.
  PROPERTY nameless = {nullptr, nullptr, list};
  EXPECT_EQ(CodeFindLabel(&nameless, "@show"), list->pNext);
}

TEST_F(CodeTest, CompiledShape) {
  SSTR *block = SStrNew(const_cast<char *>("<code>\0\3"), 8, 1);
  SSTR *shortBlock = SStrNew(const_cast<char *>("<code>\0"), 7, 1);
  PROPERTY compiled = {S("@create"), block, nullptr};
  PROPERTY source = {S("@create"), S("{ }"), nullptr};
  PROPERTY tooShort = {S("@create"), shortBlock, nullptr};
  PROPERTY data = {S("create"), block, nullptr};
  EXPECT_TRUE(CodeIsCompiled(&compiled));
  EXPECT_FALSE(CodeIsCompiled(&source));
  EXPECT_FALSE(CodeIsCompiled(&tooShort));
  EXPECT_FALSE(CodeIsCompiled(&data));
  EXPECT_FALSE(CodeIsCompiled(nullptr));
}

}  // namespace

namespace {

// A block that only stops: "<code>", a code section holding OP_STOP, an empty
// requirements section and the end tag (the string's NUL).
const char kStopBlock[] = "<code>\0\x03\x0b\x00\x01\x04\x14\x00\x00\x00\x00\x00\x00\x00";
const i32 kStopBlockLength = 20;

// A Script and a resource it serves, placed by hand in the id table.
class EventTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    // Two types of the fixture's own, so that neither derives from the other.
    kScriptType = ResTypeCreate("FixtureScript", 0, NULL, ResAllocProc, NULL, NULL, NULL, NULL,
                                NULL, -1);
    kOwnerType = ResTypeCreate("FixtureOwner", 0, NULL, ResAllocProc, NULL, NULL, NULL, NULL,
                               NULL, -1);
    savedTable = resIDTable;
    savedType = resScriptTypeID;
    resIDTable = table;
    resScriptTypeID = kScriptType;
    script = (Script *)calloc(1, sizeof(Script) + 64);
    Res *s = (Res *)script;
    *s = Res{kScriptID, nullptr, scriptName, kScriptType, 0, kScriptID, 0};
    table[kScriptID] = s;
    owner = Res{kOwnerID, nullptr, ownerName, kOwnerType, 0, kScriptID, 0};
    table[kOwnerID] = &owner;
    // Labels run through the real interpreter once it is there: start the engine's
    // script side, with a settings file so the reader has nothing to report.
    game.Write("q7.ini", "");
    CodeInit();
  }
  void TearDown() override {
    CodeUnInit();
    resIDTable = savedTable;
    resScriptTypeID = savedType;
    free(script);
  }
  // Adds a label holding source text (which never runs) or a compiled block.
  PROPERTY *Label(const std::string &name, bool compiled) {
    SSTR *value = compiled ? SStrNew(const_cast<char *>(kStopBlock), kStopBlockLength, 1)
                           : S("{ broken }");
    script->scPList = PropertyAdd(script->scPList, S(name), value);
    return CodeFindLabel(script->scPList, name.c_str());
  }
  static constexpr i32 kScriptID = 1, kOwnerID = 2;
  i32 kScriptType = -1, kOwnerType = -1;
  Res *table[RES_ID_SLOTS] = {};
  Res **savedTable = nullptr;
  i32 savedType = -1;
  Script *script = nullptr;
  Res owner;
  char scriptName[16] = "gui.q7";
  char ownerName[16] = "button.p";
};

TEST_F(EventTest, MaskGatesTheLabel) {
  Label("@MOUSEDOWN", true);
  script->scEventMask = 0;
  EXPECT_EQ(ResParseEvent(&owner, "@mousedown", CODE_EVENT_MOUSEDOWN), 0);
  EXPECT_EQ(game.Read("error.log"), "");
  // Source that never compiled fails when its bit is set: switched off for this Script.
  Label("@ANIMATE", false);
  script->scEventMask = CODE_EVENT_MOUSEDOWN | CODE_EVENT_ANIMATE;
  EXPECT_EQ(ResParseEvent(&owner, "@mousedown", CODE_EVENT_MOUSEDOWN), 0);
  EXPECT_EQ(game.Read("error.log"), "");
  ResParseEvent(&owner, "@animate", CODE_EVENT_ANIMATE);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_MOUSEDOWN);
  EXPECT_EQ(game.Read("error.log"), "err: Q7 Error in button.p (@animate); code deactivated.\n");
  // Further events of that label do nothing.
  ResParseEvent(&owner, "@animate", CODE_EVENT_ANIMATE);
  EXPECT_EQ(game.Read("error.log"), "err: Q7 Error in button.p (@animate); code deactivated.\n");
}

TEST_F(EventTest, AlwaysRunsWithoutTheMaskAndSwitchesNothingOff) {
  Label("@unload", false);
  Label("@SHOW", false);
  script->scEventMask = CODE_EVENT_SHOW;
  ResParseEvent(&owner, "@unload", CODE_EVENT_ALWAYS);
  ResParseEvent(&owner, "@show", CODE_EVENT_ALWAYS);
  ResParseEvent(&owner, "@unload", CODE_EVENT_ALWAYS);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_SHOW);
  EXPECT_EQ(game.Read("error.log"),
            "err: Q7 Error in button.p (@unload); code deactivated.\n"
            "err: Q7 Error in button.p (@show); code deactivated.\n"
            "err: Q7 Error in button.p (@unload); code deactivated.\n");
  // A label the Script lacks runs nothing, bit or not.
  EXPECT_EQ(ResParseEvent(&owner, "@hide", CODE_EVENT_ALWAYS), 0);
}

TEST_F(EventTest, ResourcesWithoutAScript) {
  Label("@create", false);
  script->scEventMask = CODE_EVENT_CREATE;
  Res loose = {5, nullptr, ownerName, kOwnerType, 0, -1, 0};
  EXPECT_EQ(ResParseEvent(&loose, "@create", CODE_EVENT_ALWAYS), 0);
  // A stale id, and an id naming a resource that is no Script, count as none.
  loose.rScriptID = kScriptID + RES_ID_SLOTS;
  EXPECT_EQ(ResParseEvent(&loose, "@create", CODE_EVENT_CREATE), 0);
  EXPECT_EQ(ResParseEvent(&loose, "@create", CODE_EVENT_ALWAYS), 0);
  loose.rScriptID = kOwnerID;
  EXPECT_EQ(ResParseEvent(&loose, "@create", CODE_EVENT_ALWAYS), 0);
  EXPECT_EQ(CodeScriptOf(&loose), nullptr);
  EXPECT_EQ(game.Read("error.log"), "");
  EXPECT_EXIT(ResParseEvent(nullptr, "@create", CODE_EVENT_CREATE),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
  EXPECT_NE(game.Read("error.log")
                .find("err: ResParseEvent: Called with r==NULL, label=@create, bit=400\n"),
            std::string::npos);
}

TEST_F(EventTest, RunBootNeedsItsBit) {
  Label("@BOOT", false);
  EXPECT_EQ(CodeRunBoot(&owner), 0);
  EXPECT_EQ(game.Read("error.log"), "");
  script->scEventMask = CODE_EVENT_BOOT | CODE_EVENT_DRAW;
  EXPECT_EQ(CodeRunBoot(&owner), 0);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_DRAW);
  EXPECT_EQ(game.Read("error.log"), "err: Q7 Error in button.p (@BOOT); code deactivated.\n");
}

TEST_F(EventTest, ErrorLineIsCutToItsBuffer) {
  std::string label = "@" + std::string(200, 'x');
  Label(label, false);
  ResParseEvent(&owner, label.c_str(), CODE_EVENT_ALWAYS);
  std::string expected = "err: " + ("Q7 Error in button.p (" + label).substr(0, 127);
  EXPECT_EQ(game.Read("error.log"), expected);
}

TEST_F(EventTest, EventBitsFollowTheLabels) {
  PROPERTY *create = Label("@create", true);
  PROPERTY *show = Label("@show", false);
  PROPERTY *data = Label("%data", false);
  CodeEventSet(&owner, show);
  CodeEventSet(&owner, data);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_SHOW);
  CodeEventMaskRebuild(&owner);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_CREATE);
  CodeEventClear(&owner, create);
  EXPECT_EQ(script->scEventMask, 0u);
  // Labels are found whatever their case.
  CodeEventSet(&owner, Label("@MouseUp", true));
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_MOUSEUP);
}

TEST_F(EventTest, PropertyIntsLiveInTheScriptList) {
  struct Row {
    const char *text;
    i32 value;
  } rows[] = {{" 42x", 42}, {"x", 0}, {"-7", -7}, {"", 0}, {"99999999999", 2147483647},
              {"-99999999999", (i32)0x80000000}};
  for (const Row &row : rows) {
    char name[] = "%count", text[32];
    StrBoundedCopy(text, row.text, sizeof(text));
    script->scPList = PropertySet(script->scPList, name, text);
    EXPECT_EQ(PropertyGetInt(&owner, "%COUNT", 5), row.value) << row.text;
  }
  EXPECT_EQ(PropertyGetInt(&owner, "%missing", 5), 5);
  PropertySetInt(&owner, "%count", -12);
  PropertySetInt(&owner, "%new", 3);
  EXPECT_EQ(PropertyGetInt(&owner, "%count", 0), -12);
  EXPECT_EQ(PropertyGetInt(&owner, "%new", 0), 3);
  Res loose = {5, nullptr, ownerName, kOwnerType, 0, -1, 0};
  PropertySetInt(&loose, "%new", 9);
  EXPECT_EQ(PropertyGetInt(&loose, "%new", 8), 8);
}

}  // namespace

namespace {

TEST_F(EventTest, CompilePropertyLeavesWhatItCannotCompile) {
  PROPERTY data = {S("create"), S("{ }"), nullptr};
  EXPECT_EQ(CodeCompileProperty(&data, 1, nullptr), 1);
  PROPERTY *compiled = Label("@CREATE", true);
  SSTR *block = compiled->pValue;
  EXPECT_EQ(CodeCompileProperty(compiled, 1, nullptr), 0);
  EXPECT_EQ(compiled->pValue, block);
  EXPECT_STREQ(compiled->pName->sText, "@CREATE");
  // A failed compile returns the compiler's code and keeps name and source.
  PROPERTY *broken = Label("@SHOW", false);
  SSTR *source = broken->pValue;
  int c = CodeCompileProperty(broken, 1, nullptr);
  EXPECT_NE(c, 0);
  EXPECT_EQ(broken->pValue, source);
  EXPECT_STREQ(broken->pName->sText, "@SHOW");
  // Decompiling source is nothing to do.
  EXPECT_EQ(CodeDecompileProperty(broken, 1, nullptr), 0);
  i32 total = 0, errors = 0, ok = 0;
  script->scEventMask = CODE_EVENT_SHOW;
  CodeCompileResource(&owner, &total, &errors, &ok, "button.p");
  EXPECT_EQ(total, 2);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_CREATE);
  EXPECT_NE(game.Read("error.log").find("err:   COMPILE ERROR " + std::to_string(c) +
                                        ": button.p [@SHOW     ]\n"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(CodeTest, SettingsComeFromQ7Ini) {
  game.Write("q7.ini", "codeDebugInterp = 1\ncodeSaveComment=0\ncodeMaxInstr 1000\ncodeDebugDecomp=7\n");
  CodeInit();
  EXPECT_EQ(codeFlags, (u32)(CODE_FLAG_DEBUG_INTERP | CODE_FLAG_DEBUG_DECOMP));
  EXPECT_EQ(codeMaxInstr, 1000);
  // The two variables follow every constant, and the blank entry stays last.
  i32 n = CodeSysVarCount();
  EXPECT_STREQ(CodeSysVarTable()[n - 2].cText, "BLOCK_CMD");
  EXPECT_STREQ(CodeSysVarTable()[n - 1].cText, "TIME");
  EXPECT_EQ(CodeSysVarTable()[n].cText[0], 0);
  CodeUnInit();
  EXPECT_NE(game.Read("boot.log").find("bt!: CodeUnInit: UnInitializing\n"), std::string::npos);
}

TEST_F(CodeTest, MissingQ7IniGivesTheDefaults) {
  codeFlags = 0xFF;
  CodeInit();
  EXPECT_EQ(codeFlags, 0u);
  EXPECT_EQ(codeMaxInstr, 524288);
  // The reader reports the missing file once per setting.
  std::string log = game.Read("error.log"), line = "Unable to open INI file q7.ini.\n";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) count++;
  EXPECT_EQ(count, 5u);
}

}  // namespace

namespace {

TEST_F(EventTest, CompiledLabelsAreStoredLowerCaseWithTheirBits) {
  script->scPList = PropertyAdd(script->scPList, S("@CREATE"), S("{\n  BLOCK_CMD = 5;\n}"));
  script->scPList = PropertyAdd(script->scPList, S("@SHOW"), S("{\n  no_such_name = 5;\n}"));
  script->scPList = PropertyAdd(script->scPList, S("%data"), S("{ x }"));
  i32 total = 0, errors = 0, ok = 0;
  CodeCompileResource(&owner, &total, &errors, &ok, "button.p");
  EXPECT_EQ(total, 2);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_CREATE);
  PROPERTY *create = CodeFindLabel(script->scPList, "@create");
  ASSERT_NE(create, nullptr);
  EXPECT_STREQ(create->pName->sText, "@create");
  EXPECT_TRUE(CodeIsCompiled(create));
  // The label that failed keeps its source and its name; "%data" is data, not code.
  PROPERTY *show = CodeFindLabel(script->scPList, "@show");
  EXPECT_STREQ(show->pName->sText, "@SHOW");
  EXPECT_FALSE(CodeIsCompiled(show));
  EXPECT_STREQ(CodeFindLabel(script->scPList, "%data")->pValue->sText, "{ x }");
  // Firing the label that did not compile with its bit does nothing at all.
  EXPECT_EQ(ResParseEvent(&owner, "@show", CODE_EVENT_SHOW), 0);
  EXPECT_EQ(game.Read("error.log").find("Q7 Error"), std::string::npos);
}

}  // namespace

namespace {

// A label fired from a script finds its element again without a look-up by
// name; whatever changes the list between two firings, the element it runs must
// be the one the look-up by name gives.
class LabelCacheTest : public EventTest {
 public:
  // A compiled label whose run hands back blockCmd, linked after prev (at the head without one).
  PROPERTY *Compiled(PROPERTY *prev, const char *name, int blockCmd) {
    SSTR *source = S("{\n  BLOCK_CMD = " + std::to_string(blockCmd) + ";\n}");
    PROPERTY *p = PropertyNew(prev ? prev->pNext : script->scPList, S(name), source);
    (prev ? prev->pNext : script->scPList) = p;
    EXPECT_EQ(CodeCompileProperty(p, 1, nullptr), 0);
    return p;
  }
  // Fires "@go" held as a string, and checks it against the firing by name.
  int Fire() {
    int cached = CodeParseEvent(&owner, go, CODE_EVENT_ALWAYS);
    EXPECT_EQ(cached, ResParseEvent(&owner, "@go", CODE_EVENT_ALWAYS));
    return cached;
  }
  void SetUp() override {
    EventTest::SetUp();
    go = S("@go");
  }
  SSTR *go = nullptr;
};

TEST_F(LabelCacheTest, ChangesBetweenFiringsFindTheLabelByName) {
  EXPECT_EQ(Fire(), 0);
  PROPERTY *head = Compiled(nullptr, "@a", 9);
  PROPERTY *first = Compiled(head, "@GO", 1);
  EXPECT_EQ(Fire(), 1);
  // A new element with the same name in front of it, the head staying as it was.
  PROPERTY *second = Compiled(head, "@Go", 2);
  EXPECT_EQ(Fire(), 2);
  PropertyRename(second, S("@gone"));
  EXPECT_EQ(Fire(), 1);
  script->scPList = PropertyFree(script->scPList, first);
  EXPECT_EQ(Fire(), 0);
  // A change of case only, as decompiling makes, keeps the label.
  PROPERTY *again = Compiled(head, "@go", 3);
  EXPECT_EQ(Fire(), 3);
  EXPECT_EQ(CodeDecompileProperty(again, 1, nullptr), 0);
  EXPECT_STREQ(again->pName->sText, "@GO");
  EXPECT_EQ(CodeCompileProperty(again, 1, nullptr), 0);
  EXPECT_EQ(Fire(), 3);
  // Reloaded: every element freed and the list made anew, where the new
  // elements may take the freed ones' addresses.
  while (script->scPList) script->scPList = PropertyFree(script->scPList, script->scPList);
  Compiled(Compiled(nullptr, "@a", 9), "@go", 4);
  EXPECT_EQ(Fire(), 4);
  EXPECT_EQ(game.Read("error.log"), "");
}

// The same changes with "@go" fired by a script, as the loop runs such an event
// in place: each firing runs what the look-up by name gives at that moment.
TEST_F(LabelCacheTest, AnEventFiredByAScriptRunsWhatTheListHoldsThen) {
  auto logs = [&](PROPERTY *prev, const char *name, int n) {
    SSTR *source = S("{\n  LogStr(0, \"go " + std::to_string(n) + "\\n\");\n}");
    PROPERTY *p = PropertyNew(prev ? prev->pNext : script->scPList, S(name), source);
    (prev ? prev->pNext : script->scPList) = p;
    EXPECT_EQ(CodeCompileProperty(p, 1, nullptr), 0);
    return p;
  };
  SSTR *caller = nullptr;
  ASSERT_EQ(Compile(S("{\n  ResParseEvent(SELF, \"@go\");\n}"), &caller, 1, nullptr), 0);
  size_t seen = game.Read("boot.log").size();
  auto fire = [&]() {
    EXPECT_EQ(Interp("@caller", caller, &owner, nullptr), 0);
    std::string boot = game.Read("boot.log"), added = boot.substr(seen);
    seen = boot.size();
    return added;
  };
  fire();  // no "@go" yet; the library starts and says so
  EXPECT_EQ(fire(), "");
  PROPERTY *head = logs(nullptr, "@a", 9);
  PROPERTY *first = logs(head, "@GO", 1);
  EXPECT_EQ(fire(), "bt!: go 1\n");
  EXPECT_EQ(fire(), "bt!: go 1\n");
  PROPERTY *second = logs(head, "@Go", 2);
  EXPECT_EQ(fire(), "bt!: go 2\n");
  PropertyRename(second, S("@gone"));
  EXPECT_EQ(fire(), "bt!: go 1\n");
  // The element's block replaced in place, with no change to the list.
  EXPECT_EQ(CodeDecompileProperty(first, 1, nullptr), 0);
  SStrFree(first->pValue);
  first->pValue = S("{\n  LogStr(0, \"go 5\\n\");\n}");
  EXPECT_EQ(CodeCompileProperty(first, 1, nullptr), 0);
  EXPECT_EQ(fire(), "bt!: go 5\n");
  // A newer resource in the Script's id slot hides it.
  Res newer = Res{kScriptID + RES_ID_SLOTS, nullptr, scriptName, kOwnerType, 0, -1, 0};
  table[kScriptID] = &newer;
  EXPECT_EQ(fire(), "");
  table[kScriptID] = (Res *)script;
  EXPECT_EQ(fire(), "bt!: go 5\n");
  // The resource served by another Script, then by none.
  owner.rScriptID = kOwnerID;
  EXPECT_EQ(fire(), "");
  owner.rScriptID = kScriptID;
  script->scPList = PropertyFree(script->scPList, first);
  EXPECT_EQ(fire(), "");
  while (script->scPList) script->scPList = PropertyFree(script->scPList, script->scPList);
  logs(logs(nullptr, "@a", 9), "@go", 4);
  EXPECT_EQ(fire(), "bt!: go 4\n");
  EXPECT_EQ(game.Read("error.log"), "");
  SStrFree(caller);
}

TEST_F(LabelCacheTest, ALabelStringMadeAgainIsLookedUpAgain) {
  Compiled(nullptr, "@go", 1);
  // A string of the label's own, which nothing else holds.
  SSTR *label = S("@Go");
  EXPECT_EQ(CodeParseEvent(&owner, label, CODE_EVENT_ALWAYS), 1);
  SStrFree(label);
  // New strings until one takes the freed header: it names no label.
  SSTR *other = nullptr;
  for (int i = 0; i < 100000 && other != label; i++) other = S("@no" + std::to_string(i));
  ASSERT_EQ(other, label);
  EXPECT_EQ(CodeParseEvent(&owner, other, CODE_EVENT_ALWAYS), 0);
}

// The same with the label handed to a script's event call by a built-in.
SSTR *givenLabel = nullptr;
void GiveLabel(InterpCell *result, InterpVar *) { result->icValue = (uintptr_t)givenLabel; }

TEST_F(LabelCacheTest, ALabelStringMadeAgainIsLookedUpAgainWhenAScriptFiresIt) {
  PROPERTY *p = PropertyNew(script->scPList, S("@go"), S("{\n  LogStr(0, \"went\\n\");\n}"));
  script->scPList = p;
  ASSERT_EQ(CodeCompileProperty(p, 1, nullptr), 0);
  // IntToStr hands over the label.
  const InterpFunction *saved = interpLibrary.functions;
  std::vector<InterpFunction> table(saved, saved + interpLibrary.functionCount);
  for (i32 i = 0; i < interpLibrary.functionCount; i++)
    if (strcmp(FunctionTable[i].name, "IntToStr") == 0) table[i].handler = GiveLabel;
  interpLibrary.functions = table.data();
  SSTR *caller = nullptr;
  ASSERT_EQ(Compile(S("{\n  ResParseEvent(SELF, IntToStr(0));\n}"), &caller, 1, nullptr), 0);
  auto went = [&]() {
    const size_t before = game.Read("boot.log").size();
    EXPECT_EQ(Interp("@caller", caller, &owner, nullptr), 0);
    return game.Read("boot.log").substr(before).find("went") != std::string::npos;
  };
  SSTR *label = S("@Go");
  givenLabel = label;
  EXPECT_TRUE(went());
  EXPECT_TRUE(went());
  SStrFree(label);
  SSTR *other = nullptr;
  for (int i = 0; i < 100000 && other != label; i++) other = S("@no" + std::to_string(i));
  ASSERT_EQ(other, label);
  givenLabel = other;
  EXPECT_FALSE(went());
  interpLibrary.functions = saved;
  SStrFree(caller);
}

// Frees the fixture's list of labels, blocks and all, under the runs of them.
Script *freedScript = nullptr;
void FreeLabels(InterpCell *, InterpVar *) {
  while (freedScript->scPList) freedScript->scPList = PropertyFree(freedScript->scPList, freedScript->scPList);
}

// A label's block stays while a run of it lasts, when its element goes under it:
// the label fired from a script, the same label fired by itself, and another one
// nested in them, each running on after the list is gone.
TEST_F(LabelCacheTest, ARunKeepsItsBlockWhenTheListLetsGoOfIt) {
  auto add = [&](const char *name, const char *body) {
    PROPERTY *p = PropertyNew(script->scPList, S(name), S(body));
    script->scPList = p;
    ASSERT_EQ(CodeCompileProperty(p, 1, nullptr), 0);
  };
  add("@go", "{\n  int n;\n  n = ParamInt(0);\n  if (n > 0) ResParseEvent(SELF, \"@go\", n - 1);\n"
             "  else ResParseEvent(SELF, \"@other\");\n  LogStr(0, \"go %i\\n\", n);\n}");
  add("@other", "{\n  Version();\n  LogStr(0, \"other\\n\");\n}");
  const InterpFunction *saved = interpLibrary.functions;
  std::vector<InterpFunction> table(saved, saved + interpLibrary.functionCount);
  table[FunctionFind("Version")].handler = FreeLabels;
  interpLibrary.functions = table.data();
  freedScript = script;
  SSTR *caller = nullptr;
  ASSERT_EQ(Compile(S("{\n  ResParseEvent(SELF, \"@go\", 2);\n}"), &caller, 1, nullptr), 0);
  const size_t before = game.Read("boot.log").size();
  EXPECT_EQ(Interp("@caller", caller, &owner, nullptr), 0);
  EXPECT_EQ(script->scPList, nullptr);
  EXPECT_EQ(game.Read("boot.log").substr(before), "bt!: other\nbt!: go 0\nbt!: go 1\nbt!: go 2\n");
  EXPECT_EQ(game.Read("error.log"), "");
  interpLibrary.functions = saved;
  SStrFree(caller);
}

// A chain of events fired by scripts with an argument, from a loop: untraced,
// the calls after the first at each call site begin their runs in place; traced,
// every call goes through the built-in. Both must stop at the same instruction,
// with the same lines logged on the way and the same limit message.
TEST_F(LabelCacheTest, AChainFiredFromALoopStopsWhereItsTracedRunStops) {
  PROPERTY *p = PropertyNew(nullptr, S("@go"),
                            S("{\n  int n, k;\n  n = ParamInt(0);\n  if (n > 0) ResParseEvent(SELF, \"@go\", n - 1);\n"
                              "  else ResParseEvent(SELF, \"@end\", \"x\");\n  while (k < 8) k++;\n"
                              "  LogStr(0, \"%i\\n\", n);\n}"));
  p->pNext = PropertyNew(nullptr, S("@end"), S("{\n  LogStr(0, \"%s\\n\", ParamStr(0));\n}"));
  script->scPList = p;
  ASSERT_EQ(CodeCompileProperty(p, 1, nullptr), 0);
  ASSERT_EQ(CodeCompileProperty(p->pNext, 1, nullptr), 0);
  SSTR *caller = nullptr;
  ASSERT_EQ(Compile(S("{\n  int i;\n  while (i < 6) {\n    i++;\n    ResParseEvent(SELF, \"@go\", 3);\n"
                      "    BLOCK_CMD = i;\n  }\n}"),
                    &caller, 1, nullptr),
            0);
  struct Outcome {
    i32 cmd;
    std::string boot, limitLines;
  };
  auto run = [&](i32 limit, bool trace) {
    codeFlags = trace ? codeFlags | CODE_FLAG_DEBUG_INTERP : codeFlags & ~(u32)CODE_FLAG_DEBUG_INTERP;
    InterpInit(limit);
    game.Write("boot.log", "");
    game.Write("q7snoop.log", "");
    Outcome o{-1, "", ""};
    Interp("@caller", caller, &owner, &o.cmd);
    o.boot = game.Read("boot.log");
    const std::string log = game.Read("q7snoop.log");
    // Every run the limit stops names itself and where it stopped.
    for (size_t at = log.find("\ninterp: Max instruction limit"); at != std::string::npos;
         at = log.find("\ninterp: Max instruction limit", at + 1)) {
      const size_t from = log.rfind('\n', at - 1) + 1;
      o.limitLines += log.substr(from, at - from) + "\n";
    }
    return o;
  };
  // A nested run starts its own count, and its caller goes on from the count it
  // left: the limits below stop runs at every depth, or let the loop end.
  i32 stopped = 0;
  for (i32 limit = 1; limit <= 400; limit++) {
    const Outcome plain = run(limit, false), traced = run(limit, true);
    EXPECT_EQ(plain.cmd, traced.cmd) << "limit " << limit;
    EXPECT_EQ(plain.boot, traced.boot) << "limit " << limit;
    EXPECT_EQ(plain.limitLines, traced.limitLines) << "limit " << limit;
    stopped += plain.limitLines != "";
  }
  EXPECT_GT(stopped, 200);
  EXPECT_EQ(run(400, false).cmd, 6);
  EXPECT_EQ(game.Read("error.log"), "");
  SStrFree(caller);
}

TEST_F(LabelCacheTest, AFailingLabelLogsAtEveryFiringUntilItCompiles) {
  script->scPList = PropertyAdd(script->scPList, S("@GO"), S("{\n  BLOCK_CMD = 6;\n}"));
  EXPECT_EQ(Fire(), 0);
  const std::string line = "err: Q7 Error in button.p (@go); code deactivated.\n";
  EXPECT_EQ(game.Read("error.log"), line + line);
  // Fired with a bit, it fails once and is switched off for that bit.
  script->scEventMask = CODE_EVENT_SHOW | CODE_EVENT_HIDE;
  EXPECT_EQ(CodeParseEvent(&owner, go, CODE_EVENT_SHOW), 0);
  EXPECT_EQ(CodeParseEvent(&owner, go, CODE_EVENT_SHOW), 0);
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_HIDE);
  EXPECT_EQ(game.Read("error.log"), line + line + line);
  EXPECT_EQ(CodeCompileProperty(script->scPList, 1, nullptr), 0);
  EXPECT_EQ(Fire(), 6);
  EXPECT_EQ(game.Read("error.log"), line + line + line);
}

}  // namespace
