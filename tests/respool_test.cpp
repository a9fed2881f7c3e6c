/*
 * Drives marks, releases and pools and compares what they report with exact expectations. Make
 * places Thing records in the current pool, and their unload and free steps append to ResEvents,
 * so one vector comparison checks both which resources went and in what order. Messages are read
 * back from log files, and fatal stops run under EXPECT_EXIT, in a child process, so the parent's
 * pools stay as they were. Since creating resources records events too, tests clear the list just
 * before the step they measure.
 */
#include <functional>

#include "res_fixture.h"

namespace {

TEST_F(ResTest, ReleaseUnloadsNewestFirstThenFrees) {
  Thing *kept = Make("kept");
  ResMark("scene");
  u32 used = ResMemoryUsed();
  // The first id of a fresh run is 0, taken here by "kept", so a, b and c get 1, 2 and 3.
  i32 oldest = Make("a")->res.rID;
  Make("b");
  i32 newest = Make("c")->res.rID;
  ResEvents().clear();
  ResRelease("SCENE");  // mark labels compare without case
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"unload c", "unload b", "unload a", "free c",
                                                   "free b", "free a"}));
  EXPECT_EQ(ResMemoryUsed(), used);
  EXPECT_EQ(resPoolCurrent->rpAllocIndex.count, 1);
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 0);
  // RES_LOAD_FIND_ONLY keeps the lookup from loading a missing name from a file, which would hide
  // a failed release.
  for (const char *name : {"a", "b", "c"}) EXPECT_EQ(ResByName(name, RES_LOAD_FIND_ONLY), nullptr);
  for (i32 id = oldest; id <= newest; id++) EXPECT_EQ(ResByID(id), nullptr);
  EXPECT_EQ(ResByName("kept", RES_LOAD_FIND_ONLY), &kept->res);
  // The next id stays in the slot of the oldest released one but is not that id again: 1 becomes 1
  // + RES_ID_SLOTS. An id held from before the release therefore finds nothing instead of the new
  // resource.
  EXPECT_EQ(Make("again")->res.rID, oldest + RES_ID_SLOTS);
  EXPECT_EQ(ResByID(oldest), nullptr);
}

// Pool memory taken inside "@unload" must not land on records still to be unloaded.
TEST_F(ResTest, UnloadMayAllocateWithoutHarmingLaterRecords) {
  ResMark("scene");
  u32 used = ResMemoryUsed();
  Make("first");
  Make("second");
  Make("third");
  resParseEventHook = [](Res *r, const char *label, u32) {
    // If the release gave memory back before the unloads were done, this string would land on the
    // records of "second" and "first" and the x's would overwrite them.
    ResStr s = ResStrAlloc(4096);
    memset(s, 'x', 4095);
    return RecordEvent(r, label, 0);
  };
  ResEvents().clear();
  ResRelease("scene");
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"unload third", "unload second",
                                                   "unload first", "free third", "free second",
                                                   "free first"}));
  // What the hook allocated during the release is given back as well, so usage returns to the
  // level at the mark.
  EXPECT_EQ(ResMemoryUsed(), used);
}

// Marks form a stack, and a release drops the chosen mark together with those above it. ResMark
// returns the index of the mark, whether it was just made or already there.
TEST_F(ResTest, MarksChooseWhereReleaseGoes) {
  EXPECT_EQ(ResMark("one"), 0);
  Make("a");
  EXPECT_EQ(ResMark("two"), 1);
  Make("b");
  u32 used = ResMemoryUsed();
  EXPECT_EQ(ResMark("ONE"), 0);  // an existing label moves nothing
  EXPECT_EQ(ResMemoryUsed(), used);
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 2);

  // NULL picks the newest mark, so "two" goes with b, and the second call takes "one" with a.
  ResRelease(NULL);
  EXPECT_NE(ResByName("a", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(ResByName("b", RES_LOAD_FIND_ONLY), nullptr);
  ResRelease(NULL);
  EXPECT_EQ(ResByName("a", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 0);
  ResRelease(NULL);  // no marks: nothing
  ResRelease("nowhere");

  ResMark("x");
  Make("c");
  ResMark("y");
  Make("d");
  ResRelease("");  // the first mark
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 0);
  EXPECT_EQ(resPoolCurrent->rpAllocIndex.count, 0);
  // With a mark in place, a label released earlier is looked for and reported as unknown; "kept"
  // stays on the stack.
  ResMark("kept");
  ResRelease("x");
  EXPECT_TRUE(Logged("debug.log", "dbg: ResRelease: No such label x\n"));

  ResMark("q");
  ResMark("r");
  // The stack holds kept, q and r; releasing to depth 1 takes r and q and leaves one mark.
  ResReleaseToDepth(1);
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 1);
  // An empty label makes no mark: it clears the stack and returns -1, as ResMarkReset does below.
  EXPECT_EQ(ResMark(""), -1);
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 0);
  ResMark("s");
  EXPECT_EQ(ResMarkReset(), -1);
  EXPECT_EQ(resPoolCurrent->rpMarkDArray.count, 0);
}

TEST_F(ResTest, ScriptsServingOthersGetNoUnload) {
  i32 scriptType = ResTypeCreate("Script", RESTYPE_FLAG_VIRTUAL, NULL, ThingAlloc, NULL,
                                 ResInitProc, NULL, NULL, NULL, -1);
  // Naming this type as the script type is what makes the release treat its records as scripts.
  // The variable is global, so the test must set it back to -1 at the end.
  resScriptTypeID = scriptType;
  ResMark("scene");
  Res *serving = ResCreateWithPropFileByTypeID(scriptType, 0, "serving", NULL);
  Res *own = ResCreateWithPropFileByTypeID(scriptType, 0, "own", NULL);
  // A script whose rScriptID is its own id gets its "unload" event; "serving" keeps a different
  // value and goes silently. The type has no FreeProc, so no "free" events are expected either.
  own->rScriptID = own->rID;
  ResEvents().clear();
  ResRelease("scene");
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"unload own"}));
  EXPECT_EQ(ResByID(serving->rID), nullptr);
  resScriptTypeID = -1;
}

TEST_F(ResTest, DataAllocAlignsAndCounts) {
  ResDataAlloc(8, 8);
  ResDataAlloc(4, 0);
  // After an aligned block of 8 and an unaligned one of 4, the pool pointer stands 4 past a
  // multiple of 8.
  ASSERT_EQ((uintptr_t)resPoolCurrent->cur % 8, 4u);
  u32 before = ResMemoryUsed(), allocs = resStatTotalAllocs;
  void *p = ResDataAlloc(10, 8);
  EXPECT_EQ((uintptr_t)p % 8, 0u);
  // Reaching the next multiple of 8 costs 4 bytes, and the 10 asked for are rounded up to 16, so
  // usage grows by 20. This one call raises the allocation count by two.
  EXPECT_EQ(ResMemoryUsed() - before, 4u + 16u);
  EXPECT_EQ(resStatTotalAllocs - allocs, 2u);
  EXPECT_EXIT(ResDataAlloc(0, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResDataAlloc: Called with size <= 0\n"));
  EXPECT_EXIT(ResDataAlloc(PoolBytes(), 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResDataAlloc: Resource data pool 'Main'(0) exhausted!\n"));
}

// The line before the pool's names what ran it out: the size, and the resource loading.
TEST_F(ResTest, AnExhaustedPoolNamesTheResourceBeingLoaded) {
  // Fills the pool until exactly 16 bytes are left, so that each case below runs out on its next
  // larger request.
  u32 free = (u32)PoolBytes() - ResMemoryUsed() - 16;
  ResDataAlloc((i32)free, 0);
  struct Case {
    std::function<void()> run;
    std::string line;
  };
  char asked[128];
  snprintf(asked, sizeof asked, "err: ResDataAlloc: 64 bytes asked, with 16 of the pool's %d bytes free\n", PoolBytes());
  const Case cases[] = {
      {[] { ResDataAlloc(64, 0); }, asked},
      {[] { ResByName("fonts/big.thing", 0); }, "bytes for \"fonts/big.thing\", with "},
      {[] {
         { ResLoading done("done.thing"); }
         ResLoading outer("outer.thing");
         ResLoading inner("inner.thing");
         ResDataAlloc(64, 0);
       },
       "bytes for \"inner.thing\""},
  };
  for (const Case &c : cases) {
    // Each case needs an empty log, or a line left by the previous child could satisfy the search.
    remove("error.log");
    EXPECT_EXIT(c.run(), ExitedWith(314), "");
    std::string log = ReadFile("error.log");
    size_t cause = log.find(c.line), pool = log.find("err: ResDataAlloc: Resource data pool 'Main'(0) exhausted!\n");
    EXPECT_NE(cause, std::string::npos) << log;
    EXPECT_LT(cause, pool) << log;
  }
}

TEST_F(ResTest, PoolsByName) {
  i32 main = resPoolCurrent->id;
  // Pool names compare without case, so this finds the existing pool, returns its id and keeps its
  // size, with a warning about the 99.
  EXPECT_EQ(ResPoolAlloc("main", 99), main);
  EXPECT_TRUE(Logged("warning.log", "wrn: ResPoolAlloc: pool 'main' already exists with size " +
                                        std::to_string(PoolBytes()) +
                                        " which does not match newly requested size 99.\n"));
  EXPECT_EQ(resPoolCurrent->size, PoolBytes());
  i32 editor = ResPoolAlloc("EditorProperties", 524288);
  EXPECT_EQ(resPoolCurrent->id, main);  // making a pool does not switch to it
  EXPECT_EQ(ResPoolFind("editorproperties"), editor);
  EXPECT_EQ(ResPoolFind("none"), -1);
  EXPECT_TRUE(Logged("warning.log", "wrn: ResPoolSet: WARNING search for 'none' failed.\n"));
  // ResPoolSet returns the id of the pool that was current before, which lets a caller switch
  // back.
  EXPECT_EQ(ResPoolSet(editor), main);
  EXPECT_EQ(ResPoolSet(main), editor);
  EXPECT_EXIT(ResPoolSet(42), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResPoolSet: ERROR Attempt to set the current pool to NULL!\n"));
}

TEST_F(ResTest, FreeingAPoolReleasesItsResourcesFirst) {
  i32 main = resPoolCurrent->id;
  i32 editor = ResPoolAlloc("EditorProperties", 524288);
  ResPoolSet(editor);
  i32 id = Make("widget")->res.rID;
  ResPoolSet(main);
  Thing *kept = Make("kept");
  ResEvents().clear();
  // The freed pool is not the current one: its widget must go through unload and free, while
  // "kept" in the main pool stays reachable.
  ResPoolFree(editor);
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"unload widget", "free widget"}));
  EXPECT_EQ(ResByName("widget", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(ResByID(id), nullptr);
  EXPECT_EQ(resPoolCurrent->id, main);
  EXPECT_EQ(ResPoolFind("EditorProperties"), -1);
  EXPECT_EQ(ResByName("kept", RES_LOAD_FIND_ONLY), &kept->res);
}

// Resources in a pool that is not current must go too, and the current pool must be the same
// afterwards.
TEST_F(ResTest, ReleaseAllEmptiesEveryPool) {
  i32 main = resPoolCurrent->id;
  ResPoolSet(ResPoolAlloc("second", 65536));
  Make("s");
  ResPoolSet(main);
  Make("m");
  ResReleaseAll();
  EXPECT_EQ(ResNameIndex.count, 0);
  EXPECT_EQ(resPoolCurrent->id, main);
  EXPECT_EQ(ResMemoryUsed(), 0u);
}

// Resources of another pool can sit in front of a released one in its id slot.
TEST_F(ResTest, ReleaseUnlinksFromTheMiddleOfASlot) {
  i32 main = resPoolCurrent->id;
  ResMark("scene");
  Thing *old = Make("old");
  ASSERT_EQ(old->res.rID, 0);
  ResPoolSet(ResPoolAlloc("other", 3 << 20));
  // Ids equal modulo RES_ID_SLOTS share a slot, with newer ones in front. Slot 0 thus chains 2 *
  // RES_ID_SLOTS, RES_ID_SLOTS and then 0, the old resource, which has to be unlinked without
  // losing the two before it.
  for (int i = 1; i <= 2 * RES_ID_SLOTS; i++) Make();
  ASSERT_EQ(resIDTable[0]->rHashNext->rHashNext, &old->res);
  ResPoolSet(main);
  ResRelease("scene");
  EXPECT_EQ(resIDTable[0]->rHashNext->rHashNext, nullptr);
  EXPECT_EQ(resIDTable[0]->rID, 2 * RES_ID_SLOTS);
}

TEST_F(ResTest, ReleasingAnUnindexedNameReportsItAndGoesOn) {
  Make("plumless");
  ResMark("scene");
  Thing *twin = Make("buckeroo");  // same CRC-32: refused by the name index
  i32 id = twin->res.rID;
  ResRelease("scene");
  // The index never took the second name, so deleting it fails with a message. The record must
  // still leave the id table, and the entry of "plumless" must survive although its hash is the
  // same.
  EXPECT_TRUE(Logged("error.log", "err: IndexDelete (ResNameIndex): element not found"));
  EXPECT_EQ(ResByID(id), nullptr);
  EXPECT_NE(ResByName("plumless", RES_LOAD_FIND_ONLY), nullptr);
}

// A FreeProc receives just the resource, so the pool it should free is passed through this
// variable. Set it before an owner is released.
i32 poolFreedByOwner = -1;
void FreeThingAndPool(Res *r) {
  ThingFree(r);
  ResPoolFree(poolFreedByOwner);
}

// A FreeProc that frees a pool during a release: the pool goes when the release is
// over, its resources unloaded and freed, and ids go on from where the release left them.
TEST_F(ResTest, APoolFreedDuringAReleaseGoesWhenTheReleaseIsOver) {
  const i32 ownerType = ResTypeCreate("PoolOwner", RESTYPE_FLAG_VIRTUAL, ThingProps(), ThingAlloc,
                                      FreeThingAndPool, ThingInit, NULL, NULL, NULL, -1);
  const i32 main = resPoolCurrent->id;
  poolFreedByOwner = ResPoolAlloc("other", 1 << 20);
  ResPoolSet(poolFreedByOwner);
  const i32 widget = Make("widget")->res.rID;
  ResPoolSet(main);
  ResMark("scene");
  const i32 owner = ResCreateWithPropFileByTypeID(ownerType, 0, "owner", NULL)->rID;
  Make("later");
  ResEvents().clear();
  ResRelease("scene");
  // The widget's events come last: the pool is freed from inside "free owner", yet its content
  // waits until the scene's own records are done.
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"unload later", "unload owner", "free later",
                                                   "free owner", "unload widget", "free widget"}));
  EXPECT_EQ(ResPoolFind("other"), -1);
  EXPECT_EQ(ResByID(widget), nullptr);
  EXPECT_EQ(resPoolCurrent->id, main);
  // Widget, owner and later had ids 0, 1 and 2, so the next id is 1 + RES_ID_SLOTS; the delayed
  // freeing of the widget does not disturb that.
  EXPECT_EQ(Make("again")->res.rID, owner + RES_ID_SLOTS);
  EXPECT_EQ(ReadFile("error.log"), "");
}

// At shutdown every resource gives back what it holds, newest pool and resource first,
// but runs no "@unload" (the script engine has stopped by then): also one whose id a
// script changed, and with a FreeProc that frees a pool, each resource once.
TEST_F(ResTest, UninitFreesEveryResourceOnceNewestFirstWithoutUnload) {
  const i32 ownerType = ResTypeCreate("PoolOwner", RESTYPE_FLAG_VIRTUAL, ThingProps(), ThingAlloc,
                                      FreeThingAndPool, ThingInit, NULL, NULL, NULL, -1);
  Make("a");
  ResCreateWithPropFileByTypeID(ownerType, 0, "owner", NULL);
  // From here the stored id no longer matches the slot the record was filed under, so a walk that
  // relied on ids would miss it.
  EXPECT_TRUE(ResPropSetInt(&Make("renumbered")->res, "ID", 77));
  poolFreedByOwner = ResPoolAlloc("other", 1 << 20);
  ResPoolSet(poolFreedByOwner);
  Make("c");
  ResEvents().clear();
  ResUnInit();
  // The owner's FreeProc asks for the pool of "c" to be freed when "c" has already been handled,
  // and "free c" must still appear once.
  EXPECT_EQ(ResEvents(), (std::vector<std::string>{"free c", "free renumbered", "free owner", "free a"}));
  ResInit(PoolBytes());  // the fixture uninitialises again
}

TEST_F(ResTest, UninitLogsTheStatistics) {
  Make("a");
  ResUnInit();
  std::string boot = ReadFile("boot.log");
  EXPECT_NE(boot.find("bt!: ResUnInit: Total number of allocations "), std::string::npos);
  EXPECT_NE(boot.find("bt!: ResUnInit: UnInitializing Resource Manager\n"), std::string::npos);
  EXPECT_EQ(ResByID(0), nullptr);
  ResUnInit();  // a second uninit has nothing left to free
  ResInit(PoolBytes());  // the fixture uninitialises again
}

}  // namespace
