/*
 * Covers the type registry: how types inherit, how file extensions choose them, and how properties
 * are found along the chain of parents. Creating a resource runs the type's alloc, init and loaded
 * steps, and the tests watch the results in the record, in ResEvents and in the logs. Types
 * defined by scripts add a data block below the record and pass the work on to their nearest
 * built-in ancestor. The last two tests check that remembered type ids and properties stay right
 * when the registry changes.
 */
#include "res_fixture.h"

namespace {

TEST_F(ResTest, TypesDeriveFromTypes) {
  i32 base = ResTypeID();
  EXPECT_STREQ(ResTypeGet(base)->rtName, "Res");
  EXPECT_EQ(ResTypeGet(base)->rtParentID, -1);
  EXPECT_EQ(ResTypeGet(thingType)->rtParentID, base);
  i32 sub = ResTypeCreate("SubThing", RESTYPE_FLAG_VIRTUAL, NULL, ThingAlloc, NULL, ThingInit,
                          NULL, NULL, NULL, thingType);
  // A type created with parent -1 normally goes under "Res". One carrying that name itself stays a
  // root, and being a different id it is not a "Res" in the cases below.
  i32 root = ResTypeCreate("res", 0, NULL, ResAllocProc, NULL, NULL, NULL, NULL, NULL, -1);
  struct Case {
    i32 a, b, isA;
  } cases[] = {
      {sub, thingType, 1}, {sub, base, 1}, {thingType, sub, 0}, {sub, sub, 1},
      {-1, base, 0},       {base, -1, 0},  {root, base, 0},     {99, base, 0},
  };
  // A type counts as its own descendant, while ids that name no type, such as -1 and 99, give 0 on
  // either side.
  for (const Case &c : cases) EXPECT_EQ(ResTypeIsA(c.a, c.b), c.isA) << c.a << " " << c.b;
  EXPECT_EQ(ResTypeGet(root)->rtParentID, -1);  // a second root: "Res" compares without case
  EXPECT_EQ(ResTypeFind("subthing"), sub);
  EXPECT_EQ(ResTypeFind("nothing"), -1);

  Res *r = ResCreateWithPropFileByTypeID(sub, 0, "s", NULL);
  EXPECT_EQ(((Thing *)r)->count, 7);  // defaults of the parent's properties too
  EXPECT_TRUE(Logged("boot.log", "bt!: ResTypeCreate: Adding resource SubThing\n"));
}

TEST_F(ResTest, ExtensionsPickTypes) {
  // "pcx" already belongs to the real Image type, registered at start-up.
  i32 sheet = ResTypeCreate("Sheet", 0, NULL, ThingAlloc, NULL, ThingInit, NULL, NULL, NULL, -1);
  ResTypeExtRegister("sht", sheet);
  ResTypeExtRegister("SHT", thingType);  // the first match wins
  // Extensions compare without case and are taken from the last path component, so the dot in
  // "dir.thing/file" does not count.
  EXPECT_EQ(ResTypeByExtension("font/A.SHT"), sheet);
  EXPECT_EQ(ResTypeByExtension("x.thing"), thingType);
  EXPECT_EQ(ResTypeByExtension("nodot"), -1);
  EXPECT_EQ(ResTypeByExtension("dir.thing/file"), -1);
  EXPECT_TRUE(Logged("boot.log", "bt!: ResTypeExtRegister: Registering extension sht\n"));
  // Any registered type loads from a file, virtual or not.
  Res *r = ResByName("pic.sht", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rTypeID, sheet);
  // ResTypeCount() is the first id that names no type, which makes it the smallest value that must
  // be refused.
  EXPECT_EXIT(ResTypeExtRegister("bad", ResTypeCount()), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResTypeExtRegister: type id out of range\n"));
}

TEST_F(ResTest, AnAncestorsPropertyHidesTheSameNameBelowIt) {
  static ResProp upper[] = {
      ResPropInt("Shared", RESPROP_AT(Thing, count), 0, 0),
      ResPropEnd(),
  };
  static ResProp lower[] = {
      ResPropInt("Shared", RESPROP_AT(Thing, small), 0, 0),
      ResPropEnd(),
  };
  i32 a = ResTypeCreate("Upper", RESTYPE_FLAG_VIRTUAL, upper, ThingAlloc, NULL, ResInitProc, NULL,
                        NULL, NULL, -1);
  i32 b = ResTypeCreate("Lower", RESTYPE_FLAG_VIRTUAL, lower, ThingAlloc, NULL, ResInitProc, NULL,
                        NULL, NULL, a);
  Res *r = ResCreateWithPropFileByTypeID(b, 0, NULL, NULL);
  // The property of the topmost type wins, the reverse of what overriding in C++ would suggest:
  // "Shared" on a Lower record means count, not small.
  EXPECT_EQ(ResPropFind(r, "Shared"), &upper[0]);
  // Creating the type fills in the hash of its table entries, even of those that stay hidden.
  EXPECT_EQ(lower[0].propNameHash, ResPropNameHash("Shared"));
  EXPECT_NE(ResPropFind(r, "ScriptID"), nullptr);  // from "Res", two levels up
}

// Counts calls of the LoadedProc, which as a lambda without captures can reach only static data
// such as this.
int loadedCalls = 0;

TEST_F(ResTest, LoadedRunsOnce) {
  i32 t = ResTypeCreate("Counted", RESTYPE_FLAG_VIRTUAL, NULL, ThingAlloc, NULL, ThingInit,
                        [](Res *, u32) { loadedCalls++; }, NULL, NULL, -1);
  Res *r = ResCreateWithPropFileByTypeID(t, 0, "c", NULL);
  EXPECT_EQ(loadedCalls, 1);
  EXPECT_TRUE(r->rFlags & RES_FLAG_LOADED);
  // RES_FLAG_LOADED is set by now, so a repeated call does nothing: no LoadedProc and no event.
  ResTypeLoaded(r, 0);
  EXPECT_EQ(loadedCalls, 1);
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"LOADED c"}));

  // A Script serving other resources runs its LoadedProc but fires no "@LOADED".
  resScriptTypeID = t;
  ResEvents().clear();
  Res *script = ResCreateWithPropFileByTypeID(t, 0, "s.q7", NULL);
  EXPECT_EQ(loadedCalls, 2);
  EXPECT_TRUE(script->rFlags & RES_FLAG_LOADED);
  EXPECT_TRUE(ResEvents().empty());
  resScriptTypeID = -1;
}

TEST_F(ResTest, DuplicateCopiesEveryPropertyButTheID) {
  Thing *t = Make("orig");
  t->count = 3;
  t->small = -2;
  t->label = 0x10002;
  t->other = 5;
  ResPropCopyStr(&t->res, "Text", "hello");
  // The copy is made as a new resource with the name given and an id of its own.
  Thing *d = (Thing *)ResTypeCallCopy(&t->res, "copy");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->res.rName, "copy");
  EXPECT_NE(d->res.rID, t->res.rID);
  EXPECT_EQ(d->count, 3);
  EXPECT_EQ(d->small, -2);
  EXPECT_EQ(d->label, 0x10002);
  EXPECT_EQ(d->other, 5);
  // The text must be a string of its own with the same size. With a shared buffer, a later change
  // to one resource would show in the other.
  ASSERT_NE(d->text, t->text);
  EXPECT_STREQ(d->text, "hello");
  EXPECT_EQ(ResStrSize(d->text), ResStrSize(t->text));
}

// Script-defined properties lie in a block right below the record of the
// nearest built-in ancestor, at negative offsets counted from the record.
ResProp spriteProps[] = {
    ResPropStrID("Tag", (ResPropAt{-4, 4}), RESPROP_FLAG_NO_DEFAULT),
    ResPropResID("Link", (ResPropAt{-8, 4}), 0),
    ResPropStr("Words", (ResPropAt{-16, (i32)sizeof(ResStr)}), 0),
    ResPropEnd(),
};
// A derived script type continues below its parent's block, so Power starts at -20 and Level at
// -24. Its total size is 24, the parent's 16 included.
ResProp heroProps[] = {
    ResPropResID("Power", (ResPropAt{-20, 4}), RESPROP_FLAG_NO_DEFAULT),
    ResPropInt("Level", (ResPropAt{-24, 4}), 0, 0),
    ResPropEnd(),
};

// The block size is set separately, as ResTypeCreate has no argument for it, and must be in place
// before the first resource of the type is made. It covers the parents' bytes too, not just those
// this type adds.
i32 MakeScriptType(const char *name, ResProp *props, i32 userBytes, i32 parent) {
  i32 id = ResTypeCreate(name, RESTYPE_FLAG_VIRTUAL | RESTYPE_FLAG_USER_DEFINED, props,
                         ResTypeUserDefinedAlloc, ResTypeUserDefinedFree, ResTypeUserDefinedInit,
                         ResTypeUserDefinedLoaded, ResTypeUserDefinedDraw, ResTypeUserDefinedCopy,
                         parent);
  ResTypeGet(id)->rtUserDataSize = userBytes;
  return id;
}

TEST_F(ResTest, ScriptDefinedTypesSitOnTheirBuiltInAncestor) {
  i32 sprite = MakeScriptType("Sprite", spriteProps, 16, thingType);
  i32 hero = MakeScriptType("Hero", heroProps, 24, sprite);
  Res *r = ResCreateWithPropFileByTypeID(hero, 0, "h", NULL);
  // The 24-byte block lies in front of the record, yet the record itself must stay aligned for
  // Thing.
  EXPECT_EQ((uintptr_t)r % alignof(Thing), 0u);
  i32 v = 0;
  for (const char *name : {"Tag", "Link", "Power"}) {
    // An id property reads as -1 when nothing was set, with or without RESPROP_FLAG_NO_DEFAULT.
    EXPECT_TRUE(ResPropGetResID(r, name, &v));
    EXPECT_EQ(v, -1) << name;
  }
  EXPECT_TRUE(ResPropSetInt(r, "Level", 12));
  i32 raw;
  // Reads the memory below the record directly, to prove that the accessor used the negative
  // offset.
  memcpy(&raw, (u8 *)r - 24, 4);
  EXPECT_EQ(raw, 12);
  // Init went to Thing's InitProc (defaults of Thing itself included) and the
  // loaded step gave the string property its 4096 bytes.
  EXPECT_EQ(r->rScriptID, -1);
  EXPECT_EQ(((Thing *)r)->count, 7);
  ResStr words = NULL;
  EXPECT_TRUE(ResPropGetStr(r, "Words", &words));
  EXPECT_EQ(ResStrSize(words), 4096u);
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"LOADED h"}));
  // Freeing passes through the script type to Thing's FreeProc, which records the event.
  ResTypeCallFree(r);
  EXPECT_EQ(ResEvents().back(), "free h");
  EXPECT_EQ(ResTypeUserDefinedCopy(r, "x"), nullptr);
  EXPECT_EXIT(ResTypeUserDefinedAlloc("x", 0, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResTypeUserDefinedAlloc: This should never get called.\n"));
  r->rTypeID = 999;
  EXPECT_EXIT(ResTypeUserDefinedInit(r, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResTypeUserDefinedAlloc: r->rTypeID 999 is not valid. "
                                  "This should never happen.\n"));
}

TEST_F(ResTest, RememberedTypeIdsFollowTheRegistry) {
  static const char kThing[] = "Thing";
  // The variable is a hint, not an answer: the id in it is checked against the name, replaced when
  // it does not match, and -1 means nothing is remembered yet.
  i32 held = -1;
  EXPECT_EQ(ResTypeFindCached(&held, kThing), thingType);
  EXPECT_EQ(ResTypeFindCached(&held, kThing), thingType);
  // Another variable holding the id of another type is put right...
  i32 sub = ResTypeCreate("SubThing", RESTYPE_FLAG_VIRTUAL, NULL, ThingAlloc, NULL, ThingInit,
                          NULL, NULL, NULL, thingType);
  i32 other = sub;
  EXPECT_EQ(ResTypeFindCached(&other, kThing), thingType);
  EXPECT_EQ(other, thingType);
  // ...and so is a remembered one that was written over.
  held = sub;
  EXPECT_EQ(ResTypeFindCached(&held, kThing), thingType);
  EXPECT_EQ(ResTypeFindCached(&held, "subthing"), sub);
  // A registry built again gives the type another id, which is found.
  ResUnInit();
  ResTypeUnInit();
  ResTypeInit();
  ResInit(PoolBytes());
  // A new type gets the current count as its id. If that were the held value, Thing could receive
  // it again and the stale hint would happen to be right, so a filler type takes that id first.
  if (ResTypeCount() == held)
    ResTypeCreate("First", RESTYPE_FLAG_VIRTUAL, NULL, ThingAlloc, NULL, ThingInit, NULL, NULL,
                  NULL, -1);
  // The fixture's thingType still has the id from the old registry and must follow the new one.
  thingType = ResTypeCreate("Thing", RESTYPE_FLAG_VIRTUAL, ThingProps(), ThingAlloc, ThingFree,
                            ThingInit, NULL, NULL, NULL, -1);
  ASSERT_NE(thingType, held);
  EXPECT_EQ(ResTypeFindCached(&held, kThing), thingType);
  i32 none = thingType;
  // A valid id in the variable must not be returned for a name that no type has.
  EXPECT_EQ(ResTypeFindCached(&none, "NoSuchType"), -1);
}

TEST_F(ResTest, RememberedPropertiesFollowTheirNamesAndTypes) {
  Res *r = &Make()->res;
  const ResProp *props = ThingProps();
  // One buffer, several names: each its own property, or none.
  char name[64];
  const struct {
    const char *text;
    const ResProp *want;
  } cases[] = {{"Count", &props[0]}, {"Small", &props[1]}, {"count", nullptr},
               {"Smal", nullptr},    {"Count", &props[0]}, {"Other", &props[6]}};
  // The second round asks again once answers may be remembered, misses included.
  for (int round = 0; round < 2; round++)
    for (const auto &c : cases) {
      strcpy(name, c.text);
      EXPECT_EQ(ResPropFind(r, name), c.want) << c.text;
    }
  // The same name on a type below that hides it, and a property added late.
  static ResProp lower[] = {
      ResPropInt("Small", RESPROP_AT(Thing, count), 0, 0),
      ResPropEnd(),
  };
  i32 below = ResTypeCreate("Below", RESTYPE_FLAG_VIRTUAL, lower, ThingAlloc, NULL, ThingInit,
                            NULL, NULL, NULL, thingType);
  Res *b = ResCreateWithPropFileByTypeID(below, 0, NULL, NULL);
  strcpy(name, "Small");
  EXPECT_EQ(ResPropFind(b, name), &props[1]);
  EXPECT_EQ(ResPropFind(r, name), &props[1]);
  static ResProp late = ResPropInt("Late", RESPROP_AT(Thing, mid), 0, 0);
  // Creating a type would fill in this hash, but this property is in no type's table, so it is set
  // by hand before being added.
  late.propNameHash = ResPropNameHash("Late");
  strcpy(name, "Late");
  // Asked before the property exists, so that the miss can be remembered; adding the property must
  // then make the same question succeed.
  EXPECT_EQ(ResPropFind(r, name), nullptr);
  ResTypeAddPropHash(thingType, &late);
  EXPECT_EQ(ResPropFind(r, name), &late);
  // Below was created earlier and does not gain a property added to its parent afterwards.
  EXPECT_EQ(ResPropFind(b, name), nullptr);
  // Names too long to be remembered are found all the same.
  std::string longName(40, 'x');
  strcpy(name, longName.c_str());
  EXPECT_EQ(ResPropFind(r, name), nullptr);
  // Shortens the name to 39 characters in the same buffer, still a miss; going back to "Count"
  // must find its property again.
  name[39] = 0;
  EXPECT_EQ(ResPropFind(r, name), nullptr);
  strcpy(name, "Count");
  EXPECT_EQ(ResPropFind(r, name), &props[0]);
}

}  // namespace
