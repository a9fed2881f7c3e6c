// The resource system's console commands, typed on a console over a live
// resource manager; the script-side ones through the real engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/system.h"
#include "console_fixture.h"
#include "e2e.h"
#include "res/rescmds.h"
#include "res_fixture.h"
#include "scriptlib/function.h"

namespace {

// Declared apart from the definition so that BRUME_PRINTF can mark argument 1 as the format and
// argument 2 as the first value to go with it.
std::string Format(const char *format, ...) BRUME_PRINTF(1, 2);
// Builds expected text with the printf rules. The result is cut at 1023 characters, so an expected
// string longer than that has to be joined from several calls.
std::string Format(const char *format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  return buffer;
}

// The listings print addresses with %08X, which has room for 32 bits. On a 64-bit build the upper
// half is dropped here so that the expected text matches.
u32 Low32(const void *p) { return (u32)(uintptr_t)p; }

class ResCmdsTest : public ResConsoleTest {
 protected:
  // RES_LOAD_FIND_ONLY keeps a lookup from loading anything, so a null result means that no live
  // resource has the name.
  static Thing *Find(const char *name) { return (Thing *)ResByName(name, RES_LOAD_FIND_ONLY); }
};

// The argument is a prefix that ignores case: "re" keeps six commands and "FL" finds flist. "?"
// gives the same kind of listing as cmdlist, ended by the same count line.
TEST_F(ResCmdsTest, CmdListShowsTheResourceCommandsInNameOrder) {
  EXPECT_EQ(Run("cmdlist re"),
            "reslist\nresloadas\nresparseevent\nrespropset\nressaveas\nrestypelist\n" +
                CommandTableCountLine());
  EXPECT_EQ(Run("? FL"), "flist\n" + CommandTableCountLine());
}

TEST_F(ResCmdsTest, StatByNameAndByIdListsEveryPropertyUpTheTypeChain) {
  // The Label property holds a string id, and stat prints the text behind it, so a string table
  // has to be selected before "greeting" is added.
  StrTableCreateSelect("test");
  i32 greeting = StrTableAdd("greeting");
  Thing *other = Make("other");
  Thing *box = Make("box");
  box->count = -3;
  box->on = 0;
  box->label = greeting;
  box->other = other->res.rID;
  ResPropCopyStr(&box->res, "Text", "hi there");
  // Thing's own properties come first in table order, then ID and ScriptID from the parent type
  // Res. Text reports the size of its buffer, not of its content: the 8 characters of "hi there"
  // sit in 256 bytes.
  std::string want =
      "Stat'ing resource:\n" +
      Format("ID:%d box (0x%08X) Type:%d - Thing\n", box->res.rID, Low32(box), thingType) +
      "INT       Count                = -3\n"
      "INT       Small                = 0\n"
      "INT       Mid                  = 0\n"
      "BOOL      On                   = 0\n" +
      Format("STR       Text                 = 0x%08X: \"hi there\" 256 bytes\n", Low32(box->text)) +
      Format("STRID     Label                = ID: %d \"greeting\"\n", greeting) +
      Format("RESID     Other                = ID: %d \"other\"\n", other->res.rID) +
      Format("RESID     ID                   = ID: %d \"box\"\n", box->res.rID) +
      "RESID     ScriptID             = ID: -1 \"\"\n";
  EXPECT_EQ(Run("stat box"), want);
  EXPECT_EQ(Run("stat " + std::to_string(box->res.rID)), want);

  // A RESID whose resource is gone, a string never set.
  other->res.rID += RES_ID_SLOTS;
  Thing *bare = Make("bare");
  std::string bareStat = Run("stat bare");
  EXPECT_NE(bareStat.find("STR       Text                 = 0x00000000: \"\" 0 bytes\n"),
            std::string::npos) << bareStat;
  // box->other still holds the id that other had before it was raised by RES_ID_SLOTS. Both ids
  // fall in one slot but differ in generation (0 against RES_ID_SLOTS), so the lookup by the old
  // id finds nothing.
  bare->other = box->other;
  EXPECT_NE(Run("stat bare").find("RESID     Other                = ID: " +
                                  std::to_string(bare->other) + " \"<RELEASED>\"\n"),
            std::string::npos);

  // Not found: only the heading on the console, the refusal in the debug log.
  EXPECT_EQ(Run("stat 99999"), "Stat'ing resource:\n");
  // box has id 1 here, so reading only the leading digit of "1x" would list box. An argument
  // counts as an id only when the whole of it is a number.
  EXPECT_EQ(Run("stat 1x"), "Stat'ing resource:\n");
  EXPECT_EQ(Run("stat nosuch"), "Stat'ing resource:\n");
  std::string debug = ReadFile("debug.log");
  for (const char *text : {"99999", "1x", "nosuch"})
    EXPECT_NE(debug.find(std::string("dbg: Unable to locate ") + text + " - resource not found\n"),
              std::string::npos) << text;

  // A resource whose type is not registered gets its header line only.
  i32 type = bare->res.rTypeID;
  // 999 belongs to no registered type, so there is no name to print and no property table to walk.
  bare->res.rTypeID = 999;
  EXPECT_EQ(Run("stat bare"), "Stat'ing resource:\n" + Format("ID:%d bare (0x%08X) Type:999 - ???\n",
                                                              bare->res.rID, Low32(bare)));
  // The real type goes back so that nothing later, TearDown included, meets the unregistered one.
  bare->res.rTypeID = type;
}

TEST_F(ResCmdsTest, StatOfAnUnreadablePropertyStopsTheEngine) {
  // A 3-byte INT placed just behind the Res header, unlike the 1, 2 and 4 byte fields of Thing.
  // Static storage keeps the table alive until TearDown has shut the type system down.
  static ResProp props[] = {
      ResPropInt("Odd", (ResPropAt{(i32)sizeof(Res), 3}), 0, 0),
      ResPropEnd(),
  };
  i32 odd = ResTypeCreate("Odd", RESTYPE_FLAG_VIRTUAL, props, ThingAlloc, NULL, ThingInit, NULL,
                          NULL, NULL, -1);
  ResCreateWithPropFileByTypeID(odd, 0, "weird", NULL);
  // Creating the resource succeeds; only reading the property back is fatal. The command runs in a
  // child process that shares the working directory, so the parent can read the error.log it
  // leaves.
  EXPECT_EXIT(CommandExec("stat weird"), ExitedWith(SYSEXIT_FATAL), "");
  EXPECT_NE(ReadFile("error.log").find("err: unable to retrieve property Odd from weird - corrupt data\n"),
            std::string::npos);
}

TEST_F(ResCmdsTest, ResPropSetByPropertyType) {
  StrTableCreateSelect("test");
  Thing *other = Make("other");
  Thing *box = Make("box");
  struct Case {
    std::string line, console;
  };
  // The rows run in order on the same box, and the checks below look at the state after the last
  // one. An empty console text means that the command accepted the value silently.
  const Case cases[] = {
      {"respropset box Count 42", ""},
      {"respropset box On 0", ""},
      {"respropset box Text \"two words\"", ""},
      {"respropset box Other other", ""},
      {"respropset box Other nosuch", "Can't locate resource: nosuch\n"},
      {"respropset box Nope 1", "Resource box does not have a property called Nope\n"},
      {"respropset box Label 3", "Sorry, I have no idea how to manipulate box.Label\n"},
      {"respropset nosuch Count 1", "Can't locate resource: nosuch\n"},
      {"respropset " + std::to_string(box->res.rID) + " Mid 9", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.line), c.console) << c.line;
  EXPECT_EQ(box->count, 42);
  EXPECT_EQ(box->on, 0);
  EXPECT_STREQ(box->text, "two words");
  // The later row that named "nosuch" was refused without clearing the id set by the row before
  // it.
  EXPECT_EQ(box->other, other->res.rID);
  // Setting a STRID is refused, so the default of -1 is still there.
  EXPECT_EQ(box->label, -1);
  EXPECT_EQ(box->mid, 9);
  // A RESID given by id.
  Run("respropset box Other " + std::to_string(box->res.rID));
  // The digits are taken as an id, and a resource may refer to itself: the value goes from other's
  // id to box's own.
  EXPECT_EQ(box->other, box->res.rID);
}

TEST_F(ResCmdsTest, SaveAsThenLoadAsRoundTrips) {
  Thing *box = Make("box");
  Run("respropset box Count 42");
  Run("respropset box Text saved");
  EXPECT_EQ(Run("ressaveas box saved.p"), "Saving 'box' as 'saved.p'\n");
  ASSERT_NE(ReadFile("saved.p"), "");
  EXPECT_EQ(Run("ressaveas nosuch other.p"), "Can't locate resource: nosuch\n");
  // The resource is looked up before the file is opened for writing, so a refused save leaves no
  // empty file behind.
  EXPECT_NE(access("other.p", F_OK), 0);

  EXPECT_EQ(Run("resloadas Thing copy saved.p"), "");
  Thing *copy = Find("copy");
  ASSERT_NE(copy, nullptr);
  // 42 can only come from the file, as a new Thing starts with a count of 7.
  EXPECT_EQ(copy->count, 42);
  EXPECT_STREQ(copy->text, "saved");
  // Into the resource of that name when it exists, whatever type is named.
  box->count = 1;
  // box->count was set to 1 first, so 42 proves that the file was read into the existing box. The
  // unknown type does no harm because nothing has to be created.
  Run("resloadas NoType box saved.p");
  EXPECT_EQ(box->count, 42);
  // No type, or no file: nothing is made.
  Run("resloadas NoType fresh saved.p");
  Run("resloadas Thing fresh missing.p");
  EXPECT_EQ(Find("fresh"), nullptr);
}

TEST_F(ResCmdsTest, ResListShowsNamesThenIdsWithReleaseMarks) {
  Thing *a = Make("alpha");
  ResMark("level");
  Thing *b = Make("beta");
  Thing *c = Make();
  std::vector<Thing *> named = {a, b};
  // The name section is ordered by the unsigned CRC of the name, not by the alphabet, so the
  // expected rows are sorted by the same hash.
  std::sort(named.begin(), named.end(), [](Thing *x, Thing *y) {
    return ResNameHash(x->res.rName) < ResNameHash(y->res.rName);
  });
  std::string want = "Resources by Name:\n";
  for (Thing *t : named)
    want += Format("%5d 0x%08X [%08x]%s (Type:%d)\n", t->res.rID, Low32(t),
                   ResNameHash(t->res.rName), t->res.rName, thingType);
  want += "\nResources by ID:\n";
  want += Format("%5d 0x%08X alpha (Type:%d)\n", a->res.rID, Low32(a), thingType);
  // A mark is shown between the resources made before it and those made after it, which are the
  // ones that releasing "level" would drop.
  want += "<+---- MARK: level ----+>\n";
  want += Format("%5d 0x%08X beta (Type:%d)\n", b->res.rID, Low32(b), thingType);
  // The unnamed resource is missing from the name section and has an empty name here, hence the
  // two spaces before its type.
  want += Format("%5d 0x%08X  (Type:%d)\n", c->res.rID, Low32(c), thingType);
  want += "\n";
  ASSERT_EQ(a->res.rID, 0);
  EXPECT_EQ(Run("reslist"), want);
}

// Creating and releasing keep the name index unordered inside; what "reslist" shows
// is still every live name in CRC order, and each is still found by its name.
TEST_F(ResCmdsTest, ResListKeepsTheNameOrderThroughCreatesAndReleases) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; i++) {
    if (i == 20) ResMark("half");
    if (i == 30) ResMark("late");
    // 7919 shares no factor with 1000, so the 40 numbers are all different, and they jump about:
    // 0, 919, 838 and so on. A repeated name would clash in the name index.
    names.push_back("thing" + std::to_string(i * 7919 % 1000));
    Make(names.back().c_str());
  }
  Run("reslist");  // sorted here, then disordered again below
  // Drops entries 30 to 39, made after the "late" mark. The loop below reuses the first five
  // places for new names, and the resize then cuts off the five that stay dead.
  ResRelease("late");
  for (int i = 0; i < 5; i++) {
    names[30 + i] = "again" + std::to_string(i);
    Make(names[30 + i].c_str());
  }
  names.resize(35);
  std::vector<Thing *> live;
  for (const std::string &n : names) {
    live.push_back(Find(n.c_str()));
    // Has to stop the test on a null, because the sort below reads the name of each entry.
    ASSERT_NE(live.back(), nullptr) << n;
  }
  std::sort(live.begin(), live.end(), [](Thing *x, Thing *y) {
    return ResNameHash(x->res.rName) < ResNameHash(y->res.rName);
  });
  std::string want = "Resources by Name:\n";
  for (Thing *t : live)
    want += Format("%5d 0x%08X [%08x]%s (Type:%d)\n", t->res.rID, Low32(t),
                   ResNameHash(t->res.rName), t->res.rName, thingType);
  const std::string shown = Run("reslist");
  // Only the name section is compared. If the second heading were missing, find would give npos,
  // the whole text would be kept and the comparison would fail.
  EXPECT_EQ(shown.substr(0, shown.find("\nResources by ID:")), want);
  // "half" was set before entry 20, so this releases entry 25 and also the "again" resources made
  // later, while entry 5 is older than the mark and stays.
  ResRelease("half");
  EXPECT_EQ(Find(names[25].c_str()), nullptr);
  EXPECT_NE(Find(names[5].c_str()), nullptr);
}

// No resource of type Full is made, so these bodies are never run. They only supply non-null
// pointers, one for each letter in the type listing.
Res *FullAlloc(const char *, i32, u32) { return nullptr; }
void FullFree(Res *) {}
void FullInit(Res *, u32) {}
void FullLoaded(Res *, u32) {}
void FullDraw(Res *, i32, i32, i32, i32) {}
Res *FullCopy(Res *, const char *) { return nullptr; }
int FullRead(Res *, Res *, XFile *) { return 1; }
int FullWrite(Res *, XFile *) { return 1; }

TEST_F(ResCmdsTest, ResTypeListShowsProcedureLettersAndParents) {
  i32 full = ResTypeCreate("Full", 0, NULL, FullAlloc, FullFree, FullInit, FullLoaded, FullDraw,
                           FullCopy, thingType);
  ResTypeSetReadProc(full, FullRead);
  ResTypeSetWriteProc(full, FullWrite);
  i32 bare = ResTypeCreate("Bare", 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, -1);
  ResTypeSetWriteProc(bare, FullWrite);
  std::string list = Run("restypelist");
  ASSERT_EQ(list.rfind("Resource Types by ID:\n", 0), 0u) << list;
  EXPECT_EQ(list.substr(list.size() - 2), "\n\n");
  // The columns stand for alloc, copy, draw, free, init, loaded, read and write, with a dash for a
  // procedure that was not given. Thing passes only alloc, free and init, hence A--FI---. Thing
  // and Bare were created with parent -1, yet both are listed under the root type Res.
  const std::string rows[] = {
      Format("  ID%5d - %-20s A--FI--- derived from ID:%d (Res)\n", thingType, "Thing", ResTypeID()),
      Format("  ID%5d - %-20s ACDFILRW derived from ID:%d (Thing)\n", full, "Full", thingType),
      Format("  ID%5d - %-20s -------W derived from ID:%d (Res)\n", bare, "Bare", ResTypeID()),
  };
  for (const std::string &row : rows) EXPECT_NE(list.find(row), std::string::npos) << row << list;
  // The root has no parent to name.
  EXPECT_NE(list.find(Format("  ID%5d - %-20s ", ResTypeID(), "Res")), std::string::npos);
  EXPECT_NE(list.find(" derived from ID:-1 ()\n"), std::string::npos) << list;
}

TEST_F(ResCmdsTest, SystemWritesTheEngineStatistics) {
  Make("one");
  Make("two");
  Make();
  systemInfo.systemDroppedFrames = 4;
  // No scratch buffer taken yet: the mean depth is 0, not a division by zero.
  EXPECT_NE(Run("system").find("Scratch Buffers      = 0 misses, 0 hits, 0 num, 0.000000 depth, 0 worst depth\n"),
            std::string::npos);
  // Two buffers of very different size make the counters move, so that scratchCount is no longer 0
  // when the expected mean is divided out below.
  ScratchFree(ScratchAlloc(16), 16);
  ScratchFree(ScratchAlloc(1 << 20), 1 << 20);
  std::string got = Run("system");
  // Built after the command has run, from the live counters, so nothing that takes scratch buffers
  // or opens files may come between the two. The unnamed Thing counts among the ids but not among
  // the names.
  std::string want =
      "System Stats:\n"
      "Resources            = 2 named, 3 id's\n" +
      Format("Resource Stack Size  = %d\n", (i32)ResMemoryUsed()) +
      "Dropped Frames       = 4\n" +
      Format("Open Files           = %d (%d handles)\n", XFileGetOpenCount(), XFileGetRecordCount()) +
      Format("Scratch Buffers      = %d misses, %d hits, %d num, %f depth, %d worst depth\n",
             scratchMisses, scratchHits, scratchCount,
             (double)scratchDepthSum / (double)scratchCount, scratchWorstDepth) +
      "Engine Version       = 1.3\n";
  EXPECT_EQ(got, want);
  // The id count wraps with the id table.
  resIDNext = RES_ID_SLOTS + 5;
  // RES_ID_SLOTS + 5 leaves 5 after wrapping, while the named count comes from the name index and
  // stays at 2.
  EXPECT_NE(Run("system").find("Resources            = 2 named, 5 id's\n"), std::string::npos);
}

TEST_F(ResCmdsTest, FListShowsEveryBuiltInWithItsSignature) {
  std::string list = Run("flist");
  ASSERT_EQ(list.rfind("Listing Q7 functions:\nint    Version             ()\n", 0), 0u) << list;
  // One line for the heading and one for each function, so a signature that was split or left out
  // would change the total.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1 + FUNCTION_COUNT);
  for (const char *row : {
           "void   Trace               (int traceOnOff)\n",
           "str    StrFormatStr        (str formatStr, ... variableList)\n",
           "int    Bound               (int min, int value, int max)\n",
           "void   ResParseEvent       (resid resID, ... eventName)\n",
       })
    EXPECT_NE(list.find(row), std::string::npos) << row;
}

// The script engine's side, through the real engine: a label run by name and by id.
TEST(ResParseEventCommand, RunsTheLabelOfTheResource) {
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n  }\n  @hello\n  {\n    LogStr(0, \"hello ran\\n\");\n  }\n}\n"}});
  // Each call is a full engine run that must end with status 0. The commands wait until start-up
  // is logged, and the pause before quit gives the label time to run. The result is how often its
  // line is in boot.log.
  auto timesRun = [&](const std::vector<std::string> &lines) {
    std::vector<std::string> input = {"!wait boot.log startup complete"};
    input.insert(input.end(), lines.begin(), lines.end());
    input.insert(input.end(), {"!sleep 200", "quit"});
    E2EResult r = game.Run(input);
    EXPECT_EQ(r.status, 0);
    std::string boot = game.Read("boot.log");
    size_t n = 0;
    for (size_t p = boot.find("hello ran\n"); p != std::string::npos; p = boot.find("hello ran\n", p + 1))
      n++;
    return n;
  };
  // Only the first command may run the label. An unknown resource, an unknown label and a missing
  // label have to be ignored without stopping the engine.
  EXPECT_EQ(timesRun({"resparseevent autoexec.q7 @hello", "resparseevent nosuch @hello",
                      "resparseevent autoexec.q7 @nolabel", "resparseevent autoexec.q7"}),
            1u);
  // No console output reaches a test to tell the script's id, so every low id is
  // tried: only the script has the label.
  std::vector<std::string> byID;
  // The script spells the label @hello, so the upper-case form also checks that labels ignore
  // case.
  for (int id = 0; id < 16; id++) byID.push_back("resparseevent " + std::to_string(id) + " @HELLO");
  EXPECT_EQ(timesRun(byID), 1u);
}

}  // namespace
