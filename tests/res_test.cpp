#include <zlib.h>

#include "res_fixture.h"

namespace {

TEST_F(ResTest, LoadByNameThenFindByNameAndID) {
  Res *r = ResByName("a.thing", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rID, 0);
  EXPECT_STREQ(r->rName, "a.thing");
  EXPECT_EQ(r->rTypeID, thingType);
  EXPECT_EQ(r->rScriptID, -1);
  EXPECT_EQ(r->rFlags & RES_FLAG_CREATED, 0u);
  EXPECT_EQ(ResNameHash(r->rName), (u32)crc32(0, (const Bytef *)"a.thing", 7));
  EXPECT_EQ(((Thing *)r)->count, 7);  // the default, applied before InitProc

  EXPECT_EQ(ResByName("a.thing", 0), r);
  EXPECT_EQ(ResByName("a.thing", RES_LOAD_FIND_ONLY), r);
  EXPECT_EQ(ResByName("A.thing", RES_LOAD_FIND_ONLY), nullptr);  // names keep their case
  EXPECT_EQ(ResByID(r->rID), r);
  EXPECT_EQ(ResIDByName("b.thing"), 1);
  EXPECT_EQ(ResByID(-1), nullptr);
  EXPECT_EQ(ResByID(1 + RES_ID_SLOTS), nullptr);  // same slot, other generation
  EXPECT_EQ(ResNameIndex.count, 2);
  // Loading fired "@LOADED" through the stand-in property reader.
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"LOADED a.thing", "LOADED b.thing"}));
}

TEST_F(ResTest, NamesWithoutATypeFailQuietlyOnlyWhenAllowed) {
  u32 used = ResMemoryUsed();
  for (const char *name : {"noext", "x.unknown", ""}) {
    EXPECT_EQ(ResByName(name, RES_LOAD_MAY_FAIL), nullptr) << name;
    EXPECT_EQ(ResMemoryUsed(), used) << name;
  }
  EXPECT_EQ(ResByName("noext", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(resIDNext, 0);
  EXPECT_EXIT(ResByName("noext", 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResAlloc: Unable to load resource \"noext\"\n"));
}

// Every component stays within the file layer's 31 characters; only the whole
// name is long.
TEST_F(ResTest, LongNamesAreCutTo1023Characters) {
  std::string dirs;
  while (dirs.size() < 1016) dirs += "dir/";
  std::string fits = dirs + "x.thing";
  ASSERT_EQ(fits.size(), 1023u);
  Res *r = ResByName((fits + "garbage").c_str(), RES_LOAD_MAY_FAIL);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->rName), fits);
  EXPECT_EQ(ResByName(fits.c_str(), RES_LOAD_FIND_ONLY), r);
  // Cut before its extension, a name has no type left.
  EXPECT_EQ(ResByName((dirs + "dir/dir/x.thing").c_str(), RES_LOAD_MAY_FAIL), nullptr);
}

TEST_F(ResTest, CreatedByTypeIDNamedOrNot) {
  Thing *unnamed = Make();
  Thing *empty = Make("");
  Thing *named = Make("made");
  EXPECT_EQ(unnamed->res.rName, nullptr);
  EXPECT_EQ(empty->res.rName, nullptr);
  EXPECT_EQ(unnamed->res.rFlags & RES_FLAG_CREATED, (u32)RES_FLAG_CREATED);
  EXPECT_EQ(unnamed->res.rLoadTicks, 0u);
  EXPECT_EQ(ResByID(unnamed->res.rID), &unnamed->res);
  EXPECT_EQ(ResByName("made", RES_LOAD_FIND_ONLY), &named->res);
  EXPECT_EQ(ResNameIndex.count, 1);
  EXPECT_EQ(resPoolCurrent->rpAllocIndex.count, 3);

  i32 plain = ResTypeCreate("Plain", 0, NULL, ResAllocProc, NULL, ResInitProc, NULL, NULL, NULL, -1);
  EXPECT_EXIT(ResCreateWithPropFileByTypeID(plain, 0, NULL, NULL), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResTypeAllocByTypeID: Type \"Plain\" is not virtual.\n"));
  EXPECT_EXIT(ResCreateWithPropFileByTypeID(thingType, 0, "p", "missing.p"), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: FnResCreateWithPropFile: Could not open propFile missing.p\n"));
}

// "plumless" and "buckeroo" share one CRC-32: to the index they are one name.
TEST_F(ResTest, EqualNameHashesKeepTheFirstResource) {
  ASSERT_EQ(crc32(0, (const Bytef *)"plumless", 8), crc32(0, (const Bytef *)"buckeroo", 8));
  Thing *first = Make("plumless");
  Thing *second = Make("buckeroo");
  EXPECT_TRUE(Logged("error.log", "Duplicate index on IndexInsert: ResNameIndex"));
  EXPECT_EQ(ResByName("buckeroo", RES_LOAD_FIND_ONLY), &first->res);
  EXPECT_EQ(ResByID(second->res.rID), &second->res);
}

TEST_F(ResTest, PoolStrings) {
  ResStr s = ResStrAlloc(16);
  EXPECT_EQ(ResStrSize(s), 16u);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(ResStrSize(NULL), 0u);
  EXPECT_EXIT(ResStrAlloc(0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResStrAlloc: Can not have a ResStr with a negative size\n"));
}

TEST_F(ResTest, IteratorSlotsForgetReleasedResources) {
  Thing *kept = Make("kept");
  ResMark("scene");
  Thing *gone = Make("gone");
  Res **a = ResIteratorAlloc();
  Res **b = ResIteratorAlloc();
  EXPECT_EQ(*a, nullptr);
  *a = &kept->res;
  *b = &gone->res;
  // Many slots at once must not move the ones already handed out.
  std::vector<Res **> more;
  for (int i = 0; i < 500; i++) more.push_back(ResIteratorAlloc());
  for (Res **s : more) ResIteratorFree(s);
  ResRelease("scene");
  EXPECT_EQ(*a, &kept->res);
  EXPECT_EQ(*b, nullptr);
  ResIteratorFree(a);
  ResIteratorFree(b);
}

TEST_F(ResTest, PointerValidNamesThePool) {
  Thing *t = Make("t");
  EXPECT_EQ(ResPointerValid(t), resPoolCurrent);
  int outside = 0;
  EXPECT_EXIT(ResPointerValid(&outside), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResPointerValid: Illegal pointer "));
}

TEST_F(ResTest, SaveAllSavesWithoutStopping) {
  Thing *t = Make("t");
  t->res.rFlags |= RES_FLAG_PROPFILE;
  EXPECT_EQ(ResSaveAll(), 1);
}

TEST_F(ResTest, MoreThan16384ResourcesShareSlots) {
  Thing *first = Make("first");
  for (int i = 1; i < RES_ID_SLOTS; i++) Make();
  Thing *newer = Make("newer");
  EXPECT_EQ(newer->res.rID, RES_ID_SLOTS);
  EXPECT_EQ(ResByID(first->res.rID), nullptr);  // its slot's head is the newer one
  EXPECT_EQ(ResByName("first", RES_LOAD_FIND_ONLY), &first->res);
  EXPECT_EQ(ResByID(RES_ID_SLOTS), &newer->res);
}

// An alias file serves names that are no file the layer can open, such as a
// resource a script made.
TEST_F(ResTest, AliasFilesLeadToOtherResources) {
  Thing *made = Make("made");
  Put("x.thing.a", "made\r\n");
  EXPECT_EQ(ResByName("x.thing", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(ResByName("x.thing", 0), &made->res);
  EXPECT_EQ(ResByName("x.thing", RES_LOAD_FIND_ONLY), nullptr);  // only an alias
  ASSERT_EQ(ResAliasIndex.count, 1);
  EXPECT_STREQ(((ResAlias *)ResAliasIndex.data[0])->target, "made");
  remove("x.thing.a");  // later lookups go through the alias index
  EXPECT_EQ(ResByName("x.thing", RES_LOAD_MAY_FAIL), &made->res);
  // A target that is not a resource yet is loaded under its own name.
  Put("y.thing.a", "real.thing\n");
  Res *r = ResByName("y.thing", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->rName, "real.thing");
}

TEST_F(ResTest, AliasTargetsThatCannotLoadStopTheEngine) {
  Put("gone.thing.a", "missing.nothing\n");
  EXPECT_EXIT(ResByName("gone.thing", RES_LOAD_MAY_FAIL), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResAlloc: Unable to load resource \"missing.nothing\"\n"));
  // Aliases naming each other end at a bound instead of exhausting the stack.
  Put("p.thing.a", "q.thing\n");
  Put("q.thing.a", "p.thing\n");
  EXPECT_EXIT(ResByName("p.thing", 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "thing' is longer than 32, giving up\n"));
}

}  // namespace
