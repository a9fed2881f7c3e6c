/*
 * Exercises named properties, whose values sit in a field of the record or are handled by a pair
 * of hooks. Accessors find a property by its exact name and return false when the resource, the
 * name or the kind of value does not fit. String properties need more care, since their buffers
 * come from the pool and have a size of their own. The last part checks the lookups over constant
 * tables, which need no resource and so run without the fixture.
 */
#include "res_fixture.h"

namespace {

TEST_F(ResTest, EveryAccessorSetsAndReadsBack) {
  Thing *t = Make("t");
  Res *r = &t->res;
  struct Case {
    const char *name;
    // The two differ where the field is narrower than the value. Small holds a signed byte, so 300
    // reads back as 300 - 256 = 44 and 0xFF as -1; Mid holds 16 bits, so 70000 gives 70000 - 65536
    // = 4464.
    i32 set, get;
  } ints[] = {
      {"Count", -123456, -123456}, {"Small", 300, 44},  {"Small", 0xFF, -1},
      {"Mid", 0x8000, -32768},     {"Mid", 70000, 4464}, {"On", 1, 1},
      {"Label", 0x30004, 0x30004}, {"Other", 9, 9},     {"ID", 77, 77},
  };
  for (const Case &c : ints) {
    i32 v = 0;
    EXPECT_TRUE(ResPropSetInt(r, c.name, c.set)) << c.name;
    EXPECT_TRUE(ResPropGetInt(r, c.name, &v)) << c.name;
    EXPECT_EQ(v, c.get) << c.name << " " << c.set;
  }
  i32 v = 0;
  EXPECT_TRUE(ResPropSetStrID(r, "Label", 0x10002));
  EXPECT_TRUE(ResPropGetStrID(r, "Label", &v));
  EXPECT_EQ(v, 0x10002);
  EXPECT_EQ(t->label, 0x10002);
  EXPECT_TRUE(ResPropSetResID(r, "Other", 42));
  EXPECT_TRUE(ResPropGetResID(r, "Other", &v));
  EXPECT_EQ(t->other, 42);
  EXPECT_TRUE(ResPropGetResID(r, "ScriptID", &v));
  EXPECT_EQ(v, -1);

  ResStr s = NULL;
  EXPECT_TRUE(ResPropGetStr(r, "Text", &s));
  EXPECT_EQ(s, nullptr);  // no string yet
  EXPECT_TRUE(ResPropCopyStr(r, "Text", "ten chars!"));
  EXPECT_TRUE(ResPropGetStr(r, "Text", &s));
  EXPECT_STREQ(s, "ten chars!");
  // The first copy into an empty property creates the string with at least 256 bytes, leaving room
  // for longer texts later.
  EXPECT_EQ(ResStrSize(s), 256u);
  EXPECT_FALSE(ResPropGetStr(r, "Count", &s));  // an int field holds no string

  // Names match exactly; a missing resource or property changes nothing.
  EXPECT_FALSE(ResPropGetInt(r, "scriptid", &v));
  EXPECT_FALSE(ResPropGetInt(r, "count", &v));
  EXPECT_FALSE(ResPropSetInt(r, "Nope", 1));
  EXPECT_FALSE(ResPropGetInt(NULL, "Count", &v));
  EXPECT_FALSE(ResPropCopyStr(NULL, "Text", "x"));
}

// Acts as a GetProc: it writes the value through out and returns 1 for success. No field stands
// behind it.
int GetSeven(Res *, const char *, void *out) {
  const i32 seven = 7;
  memcpy(out, &seven, sizeof seven);
  return 1;
}

// A computed int read or written as a string is refused: its value is no address.
TEST_F(ResTest, AComputedIntIsNoString) {
  // The table must outlive the call to ResTypeCreate, because the type keeps pointing at these
  // entries; hence static. The entry with the empty name ends it.
  static ResProp props[] = {
      {"Seven", 0, 0, GetSeven, NULL, NULL, NULL, RESPROP_TYPE_INT, NULL, 0, 0, 0},
      {"", 0, 0, NULL, NULL, NULL, NULL, RESPROP_TYPE_NULL, NULL, 0, 0, 0},
  };
  const i32 type = ResTypeCreate("Computed", RESTYPE_FLAG_VIRTUAL, props, ThingAlloc, ThingFree,
                                 ThingInit, NULL, NULL, NULL, -1);
  Res *r = ResCreateWithPropFileByTypeID(type, 0, "c", NULL);
  i32 v = 0;
  EXPECT_TRUE(ResPropGetInt(r, "Seven", &v));
  EXPECT_EQ(v, 7);
  ResStr s = NULL;
  EXPECT_FALSE(ResPropGetStr(r, "Seven", &s));
  // A refused read leaves the caller's variable as it was.
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(ResPropCopyStr(r, "Seven", "text"));
}

TEST_F(ResTest, CopyStrSizesAndCuts) {
  Thing *a = Make(), *b = Make(), *c = Make();
  std::string long300(300, 'L');
  ResPropCopyStr(&a->res, "Text", long300.c_str());
  // Above the 256-byte minimum the new string gets the text length plus one for the terminator,
  // here 301.
  EXPECT_EQ(ResStrSize(a->text), 301u);
  EXPECT_EQ(std::string(a->text), long300);
  // A string that already exists is kept and not enlarged: 16 bytes take 15 characters and the
  // terminator, so the text is cut after "e".
  ResPropSetResStr(&b->res, "Text", ResStrAlloc(16));
  ResPropCopyStr(&b->res, "Text", "0123456789abcdefXYZ");
  EXPECT_STREQ(b->text, "0123456789abcde");
  // A text longer than any pool string gets the largest one, not a fatal stop.
  std::string huge(70000, 'h');
  EXPECT_TRUE(ResPropCopyStr(&c->res, "Text", huge.c_str()));
  EXPECT_EQ(ResStrSize(c->text), 65535u);
  // The largest string has 65535 bytes, which leaves 65534 characters of the 70000.
  EXPECT_EQ(strlen(c->text), 65534u);
}

TEST_F(ResTest, SettingAStringTwiceStopsTheEngine) {
  Thing *t = Make("twice");
  ResPropSetResStr(&t->res, "Text", ResStrAlloc(8));
  // The property already holds a string, and replacing the pointer is a fatal stop with code 666;
  // changing the text goes through ResPropCopyStr instead.
  EXPECT_EXIT(ResPropSetResStr(&t->res, "Text", ResStrAlloc(8)), ExitedWith(666), "");
  EXPECT_TRUE(Logged("error.log", "err: ResPropSetResStr: cant set twice.Text to "));
  // Builds a pointer that is no pool string: the text starts 4 bytes into a raw block, and the
  // bytes before it, where string data is checked, are filled with 0xFF.
  t->text = (ResStr)ResDataAlloc(8, 4) + 4;
  memset(t->text - 4, 0xFF, 4);
  EXPECT_EXIT(ResPropCopyStr(&t->res, "Text", "x"), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResPropCopyStr: twice:Text is not a ResStr - critical failure\n"));
}

// The hooks are plain function pointers made from lambdas without captures, so they share their
// results with the test through these two variables.
i32 hookValue = 0;
std::vector<i32> hookTypes;

TEST_F(ResTest, HooksReplaceTheRawFieldAndTakeDefaults) {
  // RESPROP_NOWHERE gives the properties no place in the record, so each read and write has to go
  // through the hooks.
  static ResProp props[] = {
      ResPropInt("Hooked", RESPROP_NOWHERE, 5, 0)
          .Hooks([](Res *, const char *, void *out) { *(i32 *)out = hookValue; return 1; },
                 [](Res *, const char *, const void *in, i32 type) {
                   hookTypes.push_back(type);
                   // For the string types in does not point at an i32, so the value must not be
                   // read as one.
                   if (type != RESPROP_TYPE_STR && type != RESPROP_TYPE_RESSTRPTR) hookValue = *(const i32 *)in;
                   return 1;
                 }),
      ResPropStr("HookedStr", RESPROP_NOWHERE, 0)
          .Hooks(nullptr, [](Res *, const char *, const void *, i32 type) { hookTypes.push_back(type); return 1; }),
      ResPropEnd(),
  };
  i32 t = ResTypeCreate("Hooks", RESTYPE_FLAG_VIRTUAL, props, ThingAlloc, NULL, ResInitProc, NULL,
                        NULL, NULL, -1);
  Res *r = ResCreateWithPropFileByTypeID(t, 0, NULL, NULL);
  EXPECT_EQ(hookValue, 5);  // the default went through the SetProc
  EXPECT_EQ(r->rID, 0);     // "ID" has no default: it keeps its id
  EXPECT_EQ(r->rScriptID, -1);
  i32 v = 0;
  EXPECT_TRUE(ResPropSetInt(r, "Hooked", 9));
  EXPECT_TRUE(ResPropGetInt(r, "Hooked", &v));
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(ResPropCopyStr(r, "HookedStr", "x"));
  EXPECT_TRUE(ResPropSetResStr(r, "HookedStr", NULL));
  // The first entry comes from the default 5, the second from setting 9. The string property adds
  // one entry for each explicit call and none at creation, and its type tells a copied text from a
  // pointer being set.
  EXPECT_EQ(hookTypes, (std::vector<i32>{RESPROP_TYPE_INT, RESPROP_TYPE_INT, RESPROP_TYPE_STR,
                                         RESPROP_TYPE_RESSTRPTR}));
}

TEST_F(ResTest, PropertyTypeNames) {
  EXPECT_STREQ(ResPropTypeName(RESPROP_TYPE_NULL), "RESPROP_TYPE_NULL");
  EXPECT_STREQ(ResPropTypeName(RESPROP_TYPE_RESSTRPTR), "RESPROP_TYPE_RESSTRPTR");
  EXPECT_STREQ(ResPropTypeName(RESPROP_TYPE_UNDEFINED), "RESPROP_TYPE_UNDEFINED");
  // Values outside the known types, on either side, give a placeholder text instead of reading
  // past the names.
  EXPECT_STREQ(ResPropTypeName(8), "???");
  EXPECT_STREQ(ResPropTypeName(-1), "???");
}

// The entry with the NULL name ends the table. One starting with "!" cannot be found by name or
// prefix but still counts as an index.
const ResPropConst kinds[] = {
    {"HORIZONTAL", 0}, {"VERTICAL", 1}, {"!hidden", 2}, {"VERTEX", 3}, {NULL, 0},
};
// The lookups step through a table by this distance in bytes.
const i32 kStride = sizeof(ResPropConst);

TEST(EnumTest, LookupsOverConstantTables) {
  EXPECT_EQ(EnumLookup("vertical", kinds, kStride), 1);  // a constant name is accepted
  EXPECT_EQ(EnumLookup("diagonal", kinds, kStride), -1); // and a wrong one refused
  EXPECT_EQ(EnumLookup("!hidden", kinds, kStride), -1);
  EXPECT_EQ(EnumLookupPrefix("VERT", kinds, kStride), 1);  // the earlier of two
  EXPECT_EQ(EnumLookupPrefix("verte", kinds, kStride), 3);
  EXPECT_EQ(EnumLookupPrefix("", kinds, kStride), -1);
  EXPECT_EQ(EnumLookupPrefix("!h", kinds, kStride), -1);
  EXPECT_EQ(EnumClampIndex(0, kinds, kStride), 0);
  EXPECT_EQ(EnumClampIndex(2, kinds, kStride), 2);
  // An index past the end becomes the last valid one, here 3, not 0.
  EXPECT_EQ(EnumClampIndex(9, kinds, kStride), 3);
  // A number is read as an index after leading blanks and is clamped, so "12" gives 3; other text
  // is matched by prefix.
  EXPECT_EQ(EnumParse("  1", kinds, kStride), 1);
  EXPECT_EQ(EnumParse("12", kinds, kStride), 3);
  EXPECT_EQ(EnumParse("hor", kinds, kStride), 0);
  char buf[8];
  EXPECT_STREQ(EnumName(buf, sizeof buf, 3, kinds, kStride), "VERTEX");
  EXPECT_STREQ(EnumName(buf, sizeof buf, 7, kinds, kStride), "7");
  // The size includes the terminator, so 5 bytes hold four letters. An index without an entry is
  // printed as a number.
  EXPECT_STREQ(EnumName(buf, 5, 0, kinds, kStride), "HORI");
}

}  // namespace
