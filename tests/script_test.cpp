#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/log.h"
#include "core/mem.h"
#include "core/xfile.h"
#include "fuzz/fuzz_fatal.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/property.h"
#include "script/script.h"
#include "script/sstr.h"
#include "script_fixture.h"

namespace {

// A Script placed by hand in the id table, read from files of the game directory.
class ScriptFileTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    ScratchInit();
    XFileInit();
    CodeInit();
    // Registered types, so that the fixed type id below names a real one.
    while (ResTypeCount() <= kScriptType)
      ResTypeCreate("Fixture", 0, NULL, ResAllocProc, NULL, NULL, NULL, NULL, NULL, -1);
    savedTable = resIDTable;
    savedType = resScriptTypeID;
    resIDTable = table;
    resScriptTypeID = kScriptType;
    script = (Script *)calloc(1, sizeof(Script));
    script->res = Res{kScriptID, nullptr, scriptName, kScriptType, 0, kScriptID, 0};
    script->scOwnerID = -1;
    table[kScriptID] = &script->res;
  }
  void TearDown() override {
    ScriptFree(&script->res);
    resIDTable = savedTable;
    resScriptTypeID = savedType;
    free(script);
  }
  // Writes text to name and reads it into the Script, which serves itself.
  void Read(const std::string &text, const char *name = "test.q7") {
    game.Write(name, text);
    XFile *xf = nullptr;
    ASSERT_EQ(XFileOpen(&xf, name, XFILE_MODE_READ), XFILE_STATUS_OK);
    ScriptRead(&script->res, &script->res, xf);
    XFileClose(&xf);
  }
  // Label and stored value (source text, or "<code>" for a compiled block) of each element.
  std::string List() {
    std::string out;
    for (PROPERTY *p = script->scPList; p; p = p->pNext)
      out += std::string(p->pName->sText) + "=" + std::string(p->pValue->sText) + "|";
    return out;
  }
  // Each label with its body exactly as read.
  std::string Sources() {
    std::string out;
    for (PROPERTY *p = script->scSource; p; p = p->pNext)
      out += std::string(p->pName->sText) + "=" + std::string(p->pValue->sText) + "|";
    return out;
  }
  static constexpr i32 kScriptID = 1, kScriptType = 3;
  Res *table[RES_ID_SLOTS] = {};
  Res **savedTable = nullptr;
  i32 savedType = -1;
  Script *script = nullptr;
  char scriptName[16] = "test.q7";
  char ownerName[16] = "owner.p";
};

TEST_F(ScriptFileTest, LabelsAreReadAndCompiled) {
  Read("// a comment line\n{\n  @CREATE\n  {\n    BLOCK_CMD = 1;\n  }\n}\nafter } { @x { }");
  EXPECT_EQ(List(), "@create=<code>|");
  EXPECT_TRUE(CodeIsCompiled(script->scPList));
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_CREATE);
  EXPECT_EQ(script->scOwnerID, kScriptID);
  EXPECT_EQ(script->res.rScriptID, kScriptID);
}

TEST_F(ScriptFileTest, BodiesKeepTheirExtentAndFoldLineEnds) {
  struct Row {
    const char *text;
    const char *list;
  } rows[] = {
      // an escaped quote followed by a brace stays inside the string
      {"{ @a { s = \"x\\\"}\"; } }", "@a={ s = \"x\\\"}\"; }|"},
      // a string ending in an apostrophe, and one ending in an escaped backslash
      {"{ @a { s = \"it'\"; t = \"\\\\\"; } }", "@a={ s = \"it'\"; t = \"\\\\\"; }|"},
      // CR LF, LF CR and lone CR become LF; whitespace inside a label is dropped
      {"{\r\n@ab c\r\n{\r\nx;\n\ry;\rz;\r\n}\r\n}", "@abc={\nx;\ny;\nz;\n}|"},
      // labels without "@" are data; a "~" in a body stays
      {"{ data { keep ~ this } @b {} }", "@b={}|data={ keep ~ this }|"},
      // nested braces
      {"{ @n { if (1) { { } } } }", "@n={ if (1) { { } } }|"},
  };
  for (const Row &row : rows) {
    ScriptFree(&script->res);
    Read(row.text);
    EXPECT_EQ(Sources(), row.list) << row.text;
  }
}

// The fuzz builds end a fatal stop by unwinding back to the target; a read that stops
// gives back the scratch buffer it read the bodies into.
TEST_F(ScriptFileTest, AFatalStopThatUnwindsOutOfAReadGivesItsBufferBack) {
  const SystemHooks saved = systemHooks;
  FuzzFatalInstall();
  i32 before = 0;
  for (int run = 0; run < 8; run++) {
    ScriptFree(&script->res);
    EXPECT_TRUE(FuzzFatalRun([&] { Read("{ @a { x;"); }));
    XFileCloseAll();  // as the fuzz targets' reset does
    if (run == 0) before = memAllocatedBytes;
    EXPECT_EQ(memAllocatedBytes, before) << run;
  }
  systemHooks = saved;
}

TEST_F(ScriptFileTest, ReadErrorsAreFatal) {
  const char *ends[] = {"no brace", "{ @a", "{ @a { x;", "{ @a { \"}", "{ @a {} "};
  for (const char *text : ends)
    EXPECT_EXIT(Read(text), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "") << text;
  game.Remove("error.log");
  EXPECT_EXIT(Read("{ @a {"), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_NE(game.Read("error.log").find("err: ScriptRead: test.q7 test.q7 - Unexpected end of file\n"),
            std::string::npos);
  game.Remove("error.log");
  std::string big = "{ @a {" + std::string(SCRIPT_BODY_BYTES, ' ') + "} }";
  EXPECT_EXIT(Read(big), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_NE(game.Read("error.log").find("err: ScriptRead: test.q7 - Maximum script length exceeded\n"),
            std::string::npos);
  // The largest body that fits is read.
  std::string fits = "{ @a {" + std::string(SCRIPT_BODY_BYTES - 3, ' ') + "} }";
  Read(fits);
  EXPECT_EQ(script->scSource->pValue->sLen, (u32)SCRIPT_BODY_BYTES - 1);
}

TEST_F(ScriptFileTest, OverlongLabelIsSkippedWithAnError) {
  std::string label = "@" + std::string(SCRIPT_LABEL_MAX, 'x');
  Read("{ " + label + " { BLOCK_CMD = 1; } @" + std::string(SCRIPT_LABEL_MAX - 1, 'y') + " {} }");
  EXPECT_EQ(Sources(), "@" + std::string(SCRIPT_LABEL_MAX - 1, 'y') + "={}|");
  EXPECT_NE(game.Read("error.log").find("ScriptRead: test.q7 - Maximum label length of 1023 exceeded"),
            std::string::npos);
}

TEST_F(ScriptFileTest, FailedLabelsStaySourceAndAreLogged) {
  Read("{ @create { 5; } @draw { BLOCK_CMD = 2; } }");
  EXPECT_EQ(List(), "@create={ 5; }|@draw=<code>|");
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_DRAW);
  EXPECT_NE(game.Read("error.log").find("  COMPILE ERROR 1: test.q7 [@create   ]\n"), std::string::npos);
}

TEST_F(ScriptFileTest, WriteGivesBackTheSourceAndCompilesAgain) {
  Read("{ @create { BLOCK_CMD = 1; }\n  @draw {\n  BLOCK_CMD = 2;\n} }");
  XFile *xf = nullptr;
  ASSERT_EQ(XFileOpen(&xf, "out.q7", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  EXPECT_EQ(ScriptWrite(&script->res, xf), 1);
  XFileClose(&xf);
  // The labels are written decompiled, their names in upper case, and compiled again.
  EXPECT_EQ(game.Read("out.q7"), "{\n@CREATE\n{\n  BLOCK_CMD=1;\n}\n@DRAW\n{\n  BLOCK_CMD=2;\n}\n}");
  EXPECT_EQ(List(), "@create=<code>|@draw=<code>|");
  EXPECT_EQ(script->scEventMask, (u32)(CODE_EVENT_CREATE | CODE_EVENT_DRAW));
  // Without an owner nothing is written.
  script->scOwnerID = -1;
  ASSERT_EQ(XFileOpen(&xf, "none.q7", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  EXPECT_EQ(ScriptWrite(&script->res, xf), 0);
  XFileClose(&xf);
  EXPECT_EQ(game.Read("none.q7"), "");
}

TEST_F(ScriptFileTest, ManyLabelsAreWrittenInListOrder) {
  // 30 labels read out of order in both cases, then a second "@e05", which goes
  // in front of the first; an entry without "@" stays as it is.
  std::string text = "{\n note { data }\n";
  for (int k = 0; k < 30; k++) {
    int i = k * 7 % 30;
    char label[8];
    snprintf(label, sizeof label, i % 2 ? "@e%02d" : "@E%02d", i);
    text += std::string(label) + " { BLOCK_CMD = " + std::to_string(i) + "; }\n";
  }
  Read(text + "@e05 { BLOCK_CMD = 99; }\n}");
  std::string want = "{";
  for (int i = 0; i < 30; i++) {
    char label[8];
    snprintf(label, sizeof label, "@E%02d", i);
    if (i == 5) want += "\n@E05\n{\n  BLOCK_CMD=99;\n}";
    want += "\n" + std::string(label) + "\n{\n  BLOCK_CMD=" + std::to_string(i) + ";\n}";
  }
  want += "\nnote\n{ data }\n}";
  XFile *xf = nullptr;
  ASSERT_EQ(XFileOpen(&xf, "out.q7", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  EXPECT_EQ(ScriptWrite(&script->res, xf), 1);
  XFileClose(&xf);
  EXPECT_EQ(game.Read("out.q7"), want);
}

TEST_F(ScriptFileTest, EmbeddedScriptServesItsOwner) {
  Res owner{2, nullptr, ownerName, 4, 0, kScriptID, 0};
  table[2] = &owner;
  game.Write("embed.txt", "{ @setup { BLOCK_CMD = 3; } }");
  XFile *xf = nullptr;
  ASSERT_EQ(XFileOpen(&xf, "embed.txt", XFILE_MODE_READ), XFILE_STATUS_OK);
  ScriptRead(&script->res, &owner, xf);
  XFileClose(&xf);
  EXPECT_EQ(script->scOwnerID, 2);
  EXPECT_EQ(script->res.rScriptID, -1);
  EXPECT_EQ(List(), "@setup=<code>|");
  EXPECT_EQ(script->scEventMask, (u32)CODE_EVENT_SETUP);
}

}  // namespace

namespace {

// Script files loaded by name through the registered type.
class ScriptTypeTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    ScratchInit();
    XFileInit();
    CodeInit();
    ResTypeInit();
    ResInit(4 << 20);
    resParseEventHook = ResParseEvent;
  }
  // In the order of the engine's shutdown.
  void TearDown() override {
    CodeUnInit();
    XFileUnInit();
    ResUnInit();
    ScratchUnInit();
  }
};

TEST_F(ScriptTypeTest, ScriptFilesLoadByNameAndServeThemselves) {
  EXPECT_EQ(ResTypeByExtension("boot.q7"), ScriptTypeID());
  EXPECT_STREQ(ResTypeGet(ScriptTypeID())->rtName, "Script");
  EXPECT_EQ(ResTypeGetReadProc(ScriptTypeID()), (ResTypeReadProc)ScriptRead);
  game.Write("boot.q7", "{ @BOOT { BLOCK_CMD = 4; } @create { 5; } }");
  Res *r = ResByName("boot.q7", 0);
  ASSERT_NE(r, nullptr);
  Script *s = (Script *)r;
  EXPECT_EQ(r->rScriptID, r->rID);
  EXPECT_EQ(s->scOwnerID, r->rID);
  EXPECT_EQ(s->scEventMask, (u32)CODE_EVENT_BOOT);
  EXPECT_TRUE(CodeIsCompiled(CodeFindLabel(s->scPList, "@boot")));
  EXPECT_NE(game.Read("error.log").find("  COMPILE ERROR 1: boot.q7 [@create   ]\n"), std::string::npos);
}

TEST_F(ScriptTypeTest, MissingScriptFileIsFatal) {
  EXPECT_EXIT(ResCreateWithPropFileByTypeID(ScriptTypeID(), 0, "missing.q7", NULL),
              ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xff), "");
  EXPECT_NE(game.Read("error.log").find("ScriptInitProc: missing.q7 - XFile error "), std::string::npos);
}

}  // namespace
