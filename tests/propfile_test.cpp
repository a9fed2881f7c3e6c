/*
 * Tests the text form of resource properties, a braced block of "Name = value;" entries, in both
 * directions. A property table ties each name to a field of a resource struct; the tests use the
 * fixture's Thing and a second type, Gadget, registered before each test. Loading writes the text
 * to disk as the resource's name plus ".p" and then creates the resource, which reads it.
 * Malformed text ends the process, so those cases run as death tests and are judged by the log
 * file left behind. Saving is checked against exact text and by reading the result back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "res_fixture.h"

#include "res/propfile.h"
#include "twins.h"

namespace {

// The tests cast between Res * and Gadget *, so res must stay the first member.
struct Gadget {
  Res res;
  i32 flags;  // "Flags", INT with constants
  i32 mode;   // "Mode", INT, constants only
  i32 link;   // "Link", RESID, may be written inline
  i32 hidden; // "Hidden", INT, not streamed
};

// The entry with a NULL name ends the table. The values are separate bits, so names can be
// combined without overlap.
const ResPropConst kGadgetConsts[] = {{"A", 1}, {"B", 2}, {"Big", 64}, {NULL, 0}};

// The array is static because its address is returned and used after the call. Mode starts at 1,
// which is constant A: a constants-only property can be saved only while its value matches a
// constant.
ResProp *GadgetProps() {
  static ResProp props[] = {
      ResPropInt("Flags", RESPROP_AT(Gadget, flags), 0, RESPROP_FLAG_STREAM).Consts(kGadgetConsts),
      ResPropInt("Mode", RESPROP_AT(Gadget, mode), 1, RESPROP_FLAG_STREAM | RESPROP_FLAG_CONSTS_ONLY)
          .Consts(kGadgetConsts),
      ResPropResID("Link", RESPROP_AT(Gadget, link), RESPROP_FLAG_STREAM | RESPROP_FLAG_ALLOW_EMBED),
      ResPropInt("Hidden", RESPROP_AT(Gadget, hidden), 0, RESPROP_FLAG_ENGINE),
      ResPropEnd(),
  };
  return props;
}

Res *GadgetAlloc(const char *, i32, u32) {
  Gadget *g = (Gadget *)ResDataAlloc(sizeof(Gadget), alignof(Gadget));
  // Clears the Res part as well as the fields, so nothing starts with leftover memory.
  memset(g, 0, sizeof *g);
  return &g->res;
}

bool FileExists(const char *name) { return access(name, F_OK) == 0; }

class PropFileTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    // The base set-up has to run first. Gadgets share the fixture's ThingInit, and the returned id
    // is what tests pass to Load.
    gadgetType = ResTypeCreate("Gadget", RESTYPE_FLAG_VIRTUAL, GadgetProps(), GadgetAlloc, NULL,
                               ThingInit, NULL, NULL, NULL, -1);
  }
  // Reads content as the property file of a new resource of type (Thing by default).
  Res *Load(const std::string &content, const char *name = "t.thing", i32 type = -1) {
    // The file has to exist before the resource is created, since creation is what reads it. A
    // file under the same name from an earlier call is replaced.
    Put(std::string(name) + ".p", content);
    return ResCreateWithPropFileByTypeID(type < 0 ? thingType : type, 0, name, NULL);
  }
  // Characters ResPropReadChar gives for content, up to and including the first '}'.
  std::string Chars(const std::string &content) {
    Put("c.txt", content);
    XFile *f = NULL;
    EXPECT_EQ(XFileOpen(&f, "c.txt", XFILE_MODE_READ), XFILE_STATUS_OK);
    std::string out;
    // Only a '}' outside comments ends the loop. Without one, the reader meets the end of the file
    // and ends the process, which the unclosed comment case relies on.
    for (int c = 0; c != '}';) out += (char)(c = ResPropReadChar(f));
    XFileClose(&f);
    return out;
  }
  i32 gadgetType = -1;
};

TEST_F(PropFileTest, CharacterReaderFoldsLineEndsAndNestsComments) {
  // A line end may be "\r\n", "\r", "\n\r" or "\n", and each comes out as a single '\n'. A block
  // comment vanishes without leaving a space, and a line comment takes its line end with it.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a\r\nb\rc\n\rd\ne}", "a\nb\nc\nd\ne}"},
      {"a/b}", "a/b}"},
      {"a//x}\nb}", "ab}"},                 // the brace is inside the comment
      {"a/*x/*y*/z*/b}", "ab}"},            // nested block comments
      {"a/*x// */\n*/b}", "ab}"},           // "//" hides the "*/" on its line
      {"a//x/*y\n*/z\nb}", "ab}"},          // "/*" inside a line comment opens a block
      {"a/**/b}", "ab}"},
  };
  for (const Case &c : cases) EXPECT_EQ(Chars(c.in), c.out) << c.in;
  EXPECT_EXIT(Chars("  /* never closed }"), ExitedWith(314), "");
  // The death test ran in a child process, whose memory is gone, but the log it wrote to disk can
  // still be read here.
  EXPECT_TRUE(Logged("error.log", "c.txt - Unexpected end of file\n"));
}

TEST_F(PropFileTest, ReadsEveryValueSyntax) {
  // Adding a string first gives an id to compare with, so the label's id can be shown to be a
  // newer one.
  i32 before = StrTableAdd("first");
  Thing *other = Make("other.thing");
  // The number before Text's colon is the buffer size, 8, not the length. A doubled quote stands
  // for one quote, so a"b is stored. "//" inside a quoted string is text and not a comment, and
  // reading stops at the block's closing brace.
  Thing *t = (Thing *)Load(
      "// header\n"
      "{\n"
      "  Count = 4 | 8;\n"
      "  Small=-3 ;\n"
      "  Mid = #1F;\n"
      "  On = yes;\n"
      "  Text = 8 : \"a\"\"b\";\n"
      "  Label = Mangle( \"hi // there\" );\n"
      "  Other = \"other.thing\";\n"
      "}\n garbage that is never read {{{");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 12);
  EXPECT_EQ(t->small, -3);
  EXPECT_EQ(t->mid, 31);
  EXPECT_EQ(t->on, 1);
  ASSERT_NE(t->text, nullptr);
  EXPECT_STREQ(t->text, "a\"b");
  EXPECT_EQ(ResStrSize(t->text), 8u);
  EXPECT_GT(t->label, before);
  EXPECT_STREQ(StrTableGet(t->label), "hi // there");
  EXPECT_EQ(t->other, other->res.rID);
  EXPECT_TRUE(t->res.rFlags & RES_FLAG_PROPFILE);
  EXPECT_EQ(ResEvents().back(), "LOADED t.thing");

  // Values too large for 32 bits are clamped when decimal, while #FFFFFFFF fills all the bits and
  // gives -1. In the case with the empty bool, On becomes 0 and the second Count has no effect, so
  // the clamped first one remains. The empty block shows the defaults: 7, 1, -1, -1.
  struct Case {
    const char *file;
    i32 count, on, other, label;
  } cases[] = {
      {"{ Count = $1f; On = T; Other = - 1; Label = 42; }", 31, 1, -1, 42},
      {"{ Count = +5; On = 0; Other = -1 ; }", 5, 0, -1, -1},
      {"{ Count = 99999999999; On = ; Count = 2; }", INT32_MAX, 0, -1, -1},  // empty bool swallows
      {"{ Count = -99999999999; On = true; }", INT32_MIN, 1, -1, -1},
      {"{ Count = #FFFFFFFF; }", -1, 1, -1, -1},
      {"{}", 7, 1, -1, -1},
  };
  i32 n = 0;
  for (const Case &c : cases) {
    // Each case gets a name of its own, u0.thing, u1.thing and so on, so it starts from the
    // defaults and not from the values of the case before.
    Thing *u = (Thing *)Load(c.file, ("u" + std::to_string(n++) + ".thing").c_str());
    EXPECT_EQ(u->count, c.count) << c.file;
    EXPECT_EQ(u->on, c.on) << c.file;
    EXPECT_EQ(u->other, c.other) << c.file;
    EXPECT_EQ(u->label, c.label) << c.file;
  }
}

// A layout read again (a menu that comes back) gives its texts the ids they had.
TEST_F(PropFileTest, TextsReadAgainKeepTheirIds) {
  Thing *a = (Thing *)Load("{ Label = \"Play\"; }", "a.thing");
  ASSERT_NE(a, nullptr);
  // Counted after the first load, so an extra slot taken by the second load would show. The bare
  // string and the Mangle form must lead to the same id.
  const i32 slots = StrTableGetSlotCount();
  Thing *b = (Thing *)Load("{ Label = Mangle(\"Play\"); }", "b.thing");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->label, a->label);
  EXPECT_EQ(StrTableGetSlotCount(), slots);
  EXPECT_STREQ(StrTableGet(b->label), "Play");
}

TEST_F(PropFileTest, ConstantsAndTheirWhitespaceRule) {
  // Both '|' and ',' combine constants: 1 | 64 | 2 is 67. No space may surround the separator
  // between names, and "A | B" is an error below, but numbers such as 4 | 8 accept it.
  Gadget *g = (Gadget *)Load("{ Flags = A|Big,B; Mode = B; }", "g.gadget", gadgetType);
  EXPECT_EQ(g->flags, 67);
  EXPECT_EQ(g->mode, 2);
  g = (Gadget *)Load("{ Flags = 4 | 8; }", "h.gadget", gadgetType);
  EXPECT_EQ(g->flags, 12);
}

// An editor's UTF-8 byte-order mark in front of the block stopped the engine.
TEST_F(PropFileTest, AByteOrderMarkBeforeTheBlockIsSkipped) {
  Thing *t = (Thing *)Load("\xEF\xBB\xBF{ Count = 3; }");
  EXPECT_EQ(t->count, 3);
  Put("more.txt", "\xEF\xBB\xBF{ Count = 5; }");
  // The name belongs to a live resource, so that same object is filled again and the pointer t
  // sees the new count.
  EXPECT_EQ(ResLoadAs("Thing", "t.thing", "more.txt"), 1);
  EXPECT_EQ(t->count, 5);
}

TEST_F(PropFileTest, BrokenFilesStopWithLineNumbers) {
  struct Case {
    const char *file;
    i32 type;  // 0 Thing, 1 Gadget
    // '~' marks where the path of the file goes, which is known only at run time.
    const char *message;
  } cases[] = {
      {"x", 0, "ResPropRead: ~:1 - Propertes must begin with a '{'\n"},
      {"{\n Count = 1;\n Nope = 2;\n}", 0, "ResPropRead: ~:3 - Property 'Nope' doesn't exist\n"},
      {"{ Hidden = 1; }", 1, "ResPropRead: ~:1 - Property 'Hidden' isn't streamable\n"},
      {"{ Count 5; }", 0, "ResPropRead: ~:1 - Property 'Count' not followed by an '='\n"},
      {"{ Text = 8:\"12345678\"; }", 0,
       "ResPropReadStr: ~:1 = property Text string too large (size 8)\n"},
      {"{ Text = 0:; }", 0, "ResPropReadStr: ~:1 = property Text string must be enclosed in \"'s\n"},
      {"{ Text = \"abc\" }", 0, "ResPropReadStr: ~:1 = property Text missing ;\n"},
      {"{\n\n Count = #; }", 0, "ResPropReadIntWithConst: ~:3 - Integer conversion error\n"},
      {"{ Count = A; }", 0, "ResPropReadIntWithConst: ~:1 - Integer conversion error\n"},
      {"{ Flags = A | B; }", 1, "ResPropReadIntWithConsts: ~:1 - property 'Flags' must end in ';'\n"},
      {"{ Flags = C; }", 1, "ResPropReadIntWithConsts - ~:1 unknown constant 'C'\n"},
      {"{ Mode = 3; }", 1,
       "ResPropReadInt: ~:1 - direct integer input not allowed for property Mode\n"},
      {"{ Label = Mangel(\"x\"); }", 0, "ResPropReadStrID: ~:1 - Mangle misspelled?\n"},
      {"{ Label = Mangle(\"x\"; }", 0, "ResPropReadStrID: ~:1 - forgot ')' after Mangle call?\n"},
      {"{ Label = x; }", 0, "ResPropReadStrID: ~:1 - Invalid Integer\n"},
      {"{ Other = \"t.thing\" }", 0,
       "ResPropRead: ~:1 - property declaration not terminated by a ';'\n"},
      {"{ Link = Nothing { }; }", 1, "ResPropRead: ~:1 - No ResType by the name of 'Nothing'\n"},
      {"{ Link = Thing x; }", 1, "ResPropRead: ~:1 - ResTypeName no followed by '(' or '{'\n"},
      {"{ Count = 1; // }\n", 0, "ResPropReadChar: ~ - Unexpected end of file\n"},
      {"{ Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa = 1; }", 0,
       "ResPropRead: ~:1 - Property name to large\n"},
  };
  for (const Case &c : cases) {
    std::string message = c.message;
    // Written here as well as in Load, because the file must exist for this process to open it and
    // learn the path that the message will contain.
    Put("b.thing.p", c.file);
    XFile *f = NULL;
    ASSERT_EQ(XFileOpen(&f, "b.thing.p", XFILE_MODE_READ), XFILE_STATUS_OK);
    message.replace(message.find('~'), 1, f->path);
    XFileClose(&f);
    // Load runs in a child process, so its exit leaves this loop free to go on with the next case.
    EXPECT_EXIT(Load(c.file, "b.thing", c.type ? gadgetType : thingType), ExitedWith(314), "")
        << c.file;
    EXPECT_TRUE(Logged("error.log", "err: " + message)) << message;
  }
}

TEST_F(PropFileTest, EmbeddedResourcesAreMadeOrReused) {
  // The block after the type and name is read into the new resource, and Link receives that
  // resource's id. Reading then goes on with the outer block, as the check on Flags shows.
  Gadget *g = (Gadget *)Load("{ Link = Thing(\"kid\") { Count = 3; }; Flags = 1; }", "g.gadget",
                             gadgetType);
  Thing *kid = (Thing *)ResByName("kid", RES_LOAD_FIND_ONLY);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(g->link, kid->res.rID);
  EXPECT_EQ(kid->count, 3);
  EXPECT_EQ(kid->res.rFlags & (RES_FLAG_EMBEDDED | RES_FLAG_PROPFILE),
            (u32)(RES_FLAG_EMBEDDED | RES_FLAG_PROPFILE));
  EXPECT_EQ(g->flags, 1);
  // A live name is filled again, not made anew; an unnamed block makes an unnamed resource.
  Gadget *h = (Gadget *)Load("{ Link = Thing (kid) { Small = 2; } }", "h.gadget", gadgetType);
  EXPECT_EQ(h->link, kid->res.rID);
  EXPECT_EQ(kid->small, 2);
  // Without a name, the resource can be reached only through the id stored in Link.
  Gadget *i = (Gadget *)Load("{ Link = Thing{ Count = 9; } }", "i.gadget", gadgetType);
  Thing *anon = (Thing *)ResByID(i->link);
  ASSERT_NE(anon, nullptr);
  EXPECT_EQ(anon->res.rName, nullptr);
  EXPECT_EQ(anon->count, 9);
}

TEST_F(PropFileTest, WritesTheLayoutAndReadsItBack) {
  i32 label = StrTableAdd("a // b /* c");
  Thing *t = Make("w.thing");
  t->count = 12;
  t->small = -2;
  t->on = 0;
  t->label = label;
  ASSERT_TRUE(ResPropCopyStr(&t->res, "Text", "say \"hi\""));
  ASSERT_EQ(ResSaveAs(&t->res, "out.p", 0), 1);
  // The type's own properties come first and the common Res ones after them. Text shows its size,
  // 256, and not its length of 8, and its quotes are doubled. The comment marks in the label are
  // written unchanged, since the reader keeps them inside quotes.
  const std::string expected =
      "{\n"
      "  /* --- Thing Props --- */\n"
      "  Count = 12;\n"
      "  Small = -2;\n"
      "  Mid = 0;\n"
      "  On = false;\n"
      "  Text = 256:\"say \"\"hi\"\"\";\n"
      "  Label = Mangle(\"a // b /* c\");\n"
      "  Other = -1;\n"
      "  /* --- Res Props --- */\n"
      "  ScriptID = -1;\n"
      "}\n";
  EXPECT_EQ(ReadFile("out.p"), expected);
  // No temporary file may remain beside the output after a successful save.
  EXPECT_FALSE(TwinLeft("out.p.tmp"));

  ASSERT_EQ(ResLoadAs("Thing", "back", "out.p"), 1);
  Thing *b = (Thing *)ResByName("back", RES_LOAD_FIND_ONLY);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 12);
  EXPECT_EQ(b->small, -2);
  EXPECT_EQ(b->on, 0);
  EXPECT_STREQ(b->text, "say \"hi\"");
  EXPECT_STREQ(StrTableGet(b->label), "a // b /* c");
  // An unknown type or a missing file is reported by returning 0, unlike broken text, which ends
  // the process.
  EXPECT_EQ(ResLoadAs("NoSuchType", "fresh", "out.p"), 0);
  EXPECT_EQ(ResLoadAs("Thing", "back", "missing.p"), 0);

  // A string property without a string writes its empty form, which does not read back.
  Thing *e = Make("e.thing");
  ASSERT_EQ(ResSaveAs(&e->res, "e.p", 0), 1);
  // This is the same "0:;" that the reader rejects above for lacking quotes.
  EXPECT_NE(ReadFile("e.p").find("  Text = 0:;\n"), std::string::npos);
}

TEST_F(PropFileTest, InlineTargetsAndConstantNames) {
  Gadget *g = (Gadget *)Load("{ Link = Thing(\"kid\") { Count = 3; }; Flags = 2; }", "g.gadget",
                             gadgetType);
  g->res.rFlags |= RES_FLAG_SCRIPT_CREATED;
  ASSERT_EQ(ResSaveAs(&g->res, "g.out", 0), 1);
  // The linked resource is written in place, indented one level deeper. Its label is still -1 and
  // gets no line at all, whereas the missing Text is written as "0:;". Flags 2 and Mode 1 come out
  // as the names B and A.
  EXPECT_EQ(ReadFile("g.out"),
            "{\n"
            "  /* --- Gadget Props --- */\n"
            "  Flags = B;\n"
            "  Mode = A;\n"
            "  Link = Thing(\"kid\") {\n"
            "    /* --- Thing Props --- */\n"
            "    Count = 3;\n"
            "    Small = 0;\n"
            "    Mid = 0;\n"
            "    On = true;\n"
            "    Text = 0:;\n"
            "    Other = -1;\n"
            "    /* --- Res Props --- */\n"
            "    ScriptID = -1;\n"
            "  };\n"
            "  /* --- Res Props --- */\n"
            "  ScriptID = -1;\n"
            "}\n");
  // A constants-only value that matches no constant fails the save and keeps the old file.
  g->mode = 5;
  EXPECT_EQ(ResSaveAs(&g->res, "g.out", 0), 0);
  EXPECT_TRUE(Logged("error.log",
                     "ResPropWriteIntWithConsts: value dosn't match a constanst. Resource "
                     "g.gadget, property Mode\n"));
  // The earlier output is still whole, with Mode = A from the first save, and the failed attempt
  // leaves no temporary file.
  EXPECT_NE(ReadFile("g.out").find("Mode = A;"), std::string::npos);
  EXPECT_FALSE(TwinLeft("g.out.tmp"));
  // A reference cycle through inline blocks is written by name the second time round.
  Thing *kid = (Thing *)ResByID(g->link);
  // Mode has to match a constant again, or this save would fail for the same reason as the last
  // one.
  g->mode = 1;
  // Now g links to kid and kid refers back to g, so writing every target inline would not end.
  kid->other = g->res.rID;
  EXPECT_EQ(ResSaveAs(&g->res, "cycle.p", 0), 1);
}

TEST_F(PropFileTest, SaveChoosesTheOutputBesideTheFileRead) {
  Put("a.thing", "");
  Thing *t = (Thing *)Load("{ Count = 5; }", "a.thing");
  ASSERT_EQ(ResPropSave(&t->res), 1);
  EXPECT_EQ(ReadFile("a.thing.p"), "{ Count = 5; }");  // never written over
  EXPECT_NE(ReadFile("a.thing.p.new").find("  Count = 5;\n"), std::string::npos);

  Put("b.thing", "");
  Thing *b = Make("b.thing");
  ASSERT_EQ(ResPropSave(&b->res), 1);  // no property file: nothing to do
  EXPECT_FALSE(FileExists("b.thing.p.new"));
  // The flag alone makes the save go ahead. This test writes no b.thing.p, and the output still
  // gets the ".new" name.
  b->res.rFlags |= RES_FLAG_PROPFILE;
  ASSERT_EQ(ResPropSave(&b->res), 1);
  EXPECT_TRUE(FileExists("b.thing.p.new"));

  // ".new" breaking the 31-character rule is refused, not fatal.
  const char *longName = "abcdefghijklmnopqrstu.thing";  // 27 characters, 33 with ".p.new"
  Put(longName, "");
  Thing *l = Make(longName);
  l->res.rFlags |= RES_FLAG_PROPFILE;
  EXPECT_EQ(ResPropSave(&l->res), 0);
  EXPECT_TRUE(Logged("error.log", "file name longer than 31 characters\n"));
  // One resource that cannot be saved is enough for the whole call to return 0, though the other
  // two could be saved above.
  EXPECT_EQ(ResSaveAll(), 0);
}

}  // namespace
