// Resource, property and script-defined type built-ins, through real start-up scripts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "fn_fixture.h"

namespace {

// A type with one property of each kind, a child type below it and one resource of each.
const char *kCrateTypes =
    "    resid c, big, back;\n"
    "    ResTypeStart(\"\", \"Crate\");\n"
    "    ResTypeAddProp(\"Weight\", 1, 2);\n"
    "    ResTypeAddProp(\"label\", 2, 2);\n"
    "    ResTypeAddProp(\"link\", 5, 2);\n"
    "    ResTypeAddProp(\"sid\", 4, 2);\n"
    "    ResTypeAddProp(\"open\", 6, 2);\n"
    "    ResTypeAddExt(\"crt\");\n"
    "    ResTypeEnd();\n"
    "    ResTypeStart(\"crate\", \"BigCrate\");\n"
    "    ResTypeAddProp(\"size\", 1, 2);\n"
    "    ResTypeEnd();\n"
    "    c = ResCreate(\"Crate\", \"box1\");\n"
    "    big = ResCreate(\"BigCrate\", \"big1\");\n";

// The rows run as one script and build on each other: weight must be read as 0 before it is set to
// 42. Names are stored in lower case but looked up as given, so "Weight" fails and yields 0 even
// while weight holds 42. The child big sets size to 9 and the inherited weight to 5, and 9 * 100 +
// 5 = 905 shows that the two do not overlap; the 42 in c has to survive that.
TEST(FnResBuiltins, ScriptTypesCreateFindAndCarryProperties) {
  // A failed read gives a value that fits its kind: 0 for an int, -1 for a resource id, an empty
  // string for text. A failed set gives 0. Since 0 is also a normal weight, a script cannot tell a
  // failed int read from a stored 0 by the result alone. In the last two rows the fallback is used
  // only when the name is not found: box1 exists, so it wins over RES_INVALID.
  FnExpectCases(FnRunCases(
      {
          {'i', "ResValid(c)", "1"},
          {'i', "ResValid(RES_INVALID)", "0"},
          {'s', "ResName(c)", "box1"},
          {'s', "ResName(RES_INVALID)", ""},
          {'i', "ResByName(\"box1\") == c", "1"},
          {'i', "ResActive(c)", "1"},
          {'i', "ResActive(RES_INVALID)", "0"},
          // defaults; "Weight" was stored lower-cased
          {'i', "ResPropGetInt(c, \"weight\")", "0"},
          {'i', "ResPropGetResID(c, \"link\")", "-1"},
          {'i', "ResPropGetInt(c, \"sid\")", "-1"},
          {'s', "ResPropGetStr(c, \"label\")", ""},
          {'i', "ResPropSetInt(c, \"weight\", 42)", "1"},
          {'i', "ResPropGetInt(c, \"weight\")", "42"},
          {'i', "ResPropSetStr(c, \"label\", \"fragile\")", "1"},
          {'s', "ResPropGetStr(c, \"label\")", "fragile"},
          {'i', "ResPropSetResID(c, \"link\", big)", "1"},
          {'i', "ResPropGetResID(c, \"link\") == big", "1"},
          // the child keeps its parent's properties apart from its own
          {'i', "ResPropSetInt(big, \"size\", 9)", "1"},
          {'i', "ResPropSetInt(big, \"weight\", 5)", "1"},
          {'i', "ResPropGetInt(big, \"size\") * 100 + ResPropGetInt(big, \"weight\")", "905"},
          {'i', "ResPropGetInt(c, \"weight\")", "42"},
          // failures: unknown property, and ids that are not live
          {'i', "ResPropGetInt(c, \"Weight\")", "0"},
          {'i', "ResPropSetInt(c, \"nope\", 1)", "0"},
          {'i', "ResPropGetResID(c, \"nope\")", "-1"},
          {'s', "ResPropGetStr(c, \"nope\")", ""},
          {'i', "ResPropGetInt(RES_INVALID, \"weight\")", "0"},
          {'i', "ResPropSetInt(RES_INVALID, \"weight\", 1)", "0"},
          {'i', "ResPropGetResID(RES_INVALID, \"link\")", "-1"},
          {'i', "ResPropSetStr(RES_INVALID, \"label\", \"x\")", "0"},
          {'i', "ResPropSetResID(RES_INVALID, \"link\", c)", "0"},
          {'i', "AddGamePath(\"extra\")", "-1"},
          {'i', "ResByNameFallbackID(\"missing.zzz\", big) == big", "1"},
          {'i', "ResByNameFallbackID(\"box1\", RES_INVALID) == c", "1"},
      },
      kCrateTypes));
}

// Failures on a live resource go to the debug log with the function, the script and event, the
// resource's name and the property. An invalid id gives no such line.
TEST(FnResBuiltins, PropertyFailuresAreLoggedWithRunAndResource) {
  E2EGame game({{"autoexec.q7", std::string("{\n  @BOOT\n  {\n") + kCrateTypes +
                                    "    ResPropGetInt(c, \"nope\");\n"
                                    "    ResPropSetStr(c, \"gone\", \"x\");\n"
                                    "    ResPropGetStr(c, \"nope\");\n"
                                    "    ResPropGetInt(RES_INVALID, \"silent\");\n"
                                    "  }\n}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
  // A missing property is not fatal, so the engine still quits normally.
  EXPECT_EQ(r.status, 0);
  std::string dbg = game.Read("debug.log");
  // The line for ResPropGetStr carries the name ResPropGetResStr, so a search of the log for the
  // built-in's own name would miss it.
  for (const char *line : {"dbg: ResPropGetInt: autoexec.q7@boot box1 cant get property nope\n",
                           "dbg: ResPropSetStr: autoexec.q7@boot box1 cant set property gone\n",
                           "dbg: ResPropGetResStr: autoexec.q7@boot box1 cant get property nope\n"})
    EXPECT_NE(dbg.find(line), std::string::npos) << line << dbg << game.Read("boot.log") << game.Read("error.log");
  // The name "silent" is used only with RES_INVALID, so finding it anywhere would mean that the
  // invalid id was logged.
  EXPECT_EQ(dbg.find("silent"), std::string::npos) << dbg;
}

// The order of the rows is the test: the first sets both properties (1 + 1 = 2), the next writes
// them to saved.p, and only after that can box3 and box4 read them back, one through ResLoadAs and
// one through ResCreateWithPropFile. An absent property file makes ResLoadAs return 0 without
// stopping the engine. ResSaveAsAbs is given a plain relative name, and the file must still be
// found under that name by a later load.
TEST(FnResBuiltins, SaveLoadAndCreateFromPropertyFile) {
  FnExpectCases(FnRunCases(
      {
          {'i', "ResPropSetInt(c, \"weight\", 42) + ResPropSetStr(c, \"label\", \"glass\")", "2"},
          {'i', "ResSaveAs(c, \"saved.p\")", "1"},
          {'i', "ResSaveAs(RES_INVALID, \"never.p\")", "0"},
          {'i', "ResSaveAsAbs(RES_INVALID, \"never.p\")", "0"},
          {'i', "ResLoadAs(\"Crate\", \"box3\", \"saved.p\")", "1"},
          {'i', "ResPropGetInt(ResByName(\"box3\"), \"weight\")", "42"},
          {'s', "ResPropGetStr(ResByName(\"box3\"), \"label\")", "glass"},
          {'i', "ResLoadAs(\"Crate\", \"box5\", \"absent.p\")", "0"},
          {'i', "ResPropGetInt(ResCreateWithPropFile(\"Crate\", \"box4\", \"saved.p\"), \"weight\")",
           "42"},
          {'i', "ResSaveAsAbs(c, \"abs.p\")", "1"},
          {'i', "ResPropGetInt(ResCreateWithPropFile(\"Crate\", \"box6\", \"abs.p\"), \"weight\")",
           "42"},
      },
      kCrateTypes));
}

// The setup reopens Crate as "CRATE" while c already exists. Naming just weight and link is
// accepted, although the type has five properties, and so is a last argument of 0 where the first
// definition had 2. What may not differ is a property's name or its kind, as the fatal cases
// further down show. The resource c has to keep working through all this: 3 goes in and 3 comes
// back.
TEST(FnResBuiltins, RedefinitionComparesAndChangesNothing) {
  FnExpectCases(FnRunCases(
      {
          {'i', "ResPropSetInt(c, \"weight\", 3)", "1"},
          {'i', "ResPropGetInt(ResCreate(\"crate\", \"box2\"), \"open\")", "0"},
          {'i', "ResPropGetInt(c, \"weight\")", "3"},
      },
      std::string(kCrateTypes) +
          "    ResTypeStart(\"\", \"CRATE\");\n"
          "    ResTypeAddProp(\"weight\", 1, 0);\n"
          "    ResTypeAddProp(\"link\", 5, 0);\n"
          "    ResTypeEnd();\n"));
}

// Q7 that adds n int properties "p0".."p<n-1>" to the open type.
std::string AddProps(int n) {
  // The loop runs inside the script, so over a thousand properties need only a line of text. A
  // ResTypeStart must come before it, and the text declares its own i, so the scripts that use it
  // declare no other.
  return "    int i; i = 0;\n    while (i < " + std::to_string(n) +
         ") { ResTypeAddProp(StrCat(\"p\", IntToStr(i)), 1, 0); i++; }\n";
}

// The largest count that works; the last fatal case below asks for one more and stops the engine.
TEST(FnResBuiltins, ElevenHundredSixtyEightPropertiesFit) {
  // Setting the first and the last property and reading 8 * 10 + 1 = 81 shows that the ends of the
  // range do not share storage.
  FnExpectCases(FnRunCases(
      {
          {'i', "ResPropSetInt(w, \"p1167\", 8) + ResPropSetInt(w, \"p0\", 1)", "2"},
          {'i', "ResPropGetInt(w, \"p1167\") * 10 + ResPropGetInt(w, \"p0\")", "81"},
      },
      "    resid w;\n    ResTypeStart(\"\", \"Wide\");\n" + AddProps(1168) +
          "    ResTypeEnd();\n    w = ResCreate(\"Wide\", \"\");\n"));
}

// One script that must stop the engine, with the error it must leave. An empty message means that
// only the exit status and the missing "after" are checked.
struct FatalCase {
  std::string script;   // body of @BOOT
  std::string message;  // the error.log line after the "err: " prefix
};

// A fatal error ends the process, so each case gets a game of its own. The cases cover unknown
// types and names, calls made out of order (a second ResTypeStart, or adding or ending with no
// type open), bad kinds, and reopened types that do not match. In the last group, x changes from
// kind 1 to kind 2, or y was never part of A.
TEST(FnResBuiltins, DefinitionErrorsAndUnknownNamesStopTheEngine) {
  // Sixty-four letters is already too long for a property name.
  const std::string longName(64, 'n');
  const std::vector<FatalCase> cases = {
      {"ResCreate(\"NoSuchType\", \"x\");", "FnResCreate: no type 'NoSuchType'.\n"},
      {"ResCreateWithPropFile(\"NoSuchType\", \"x\", \"x.p\");", "FnResCreate: no type 'NoSuchType'.\n"},
      {"ResByName(\"missing.crt\");", ""},
      {"ResTypeStart(\"\", \"A\"); ResTypeStart(\"\", \"B\");",
       "FnResTypeStart: previous resource type 'A' was not ended.\n"},
      {"ResTypeStart(\"Nope\", \"A\");", "FnResTypeStart: No parent type of name 'Nope' exists.\n"},
      {"ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"x\", 3, 0);",
       "FnResTypeAddProp: Invalid property type '3' in type 'A'.\n"},
      {"ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"x\", 7, 0);",
       "FnResTypeAddProp: Invalid property type '7' in type 'A'.\n"},
      {"ResTypeAddProp(\"x\", 1, 0);",
       "FnResTypeAddProp: Trying to add prop x and no resource type is open - call ResTypeStart() first\n"},
      {"ResTypeEnd();", "FnResTypeEnd: no type started!\n"},
      {"ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"" + longName + "\", 1, 0);",
       "FnResTypeAddProp: property name exceeded maximum length in type 'A'.\n"},
      {"ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"x\", 1, 0); ResTypeEnd();"
       " ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"x\", 2, 0);",
       "FnResTypeAddProp: property name 'x' does not match existing definition for res type 'A'.\n"},
      {"ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"x\", 1, 0); ResTypeEnd();"
       " ResTypeStart(\"\", \"A\"); ResTypeAddProp(\"y\", 1, 0);",
       "FnResTypeAddProp: property name 'y' does not match existing definition for res type 'A'.\n"},
      {"ResTypeStart(\"\", \"A\");\n" + AddProps(1169),
       "FnResTypeAddProp: maximum properties (1169) exceeded in type 'A'. _rtPropCurrentEntry = 1169.\n"},
  };
  for (const FatalCase &c : cases) {
    // The "after" line follows the failing call, so it shows up only if the script was allowed to
    // go on.
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    " + c.script + "\n    LogStr(0, \"after\\n\");\n  }\n}\n"}});
    E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
    EXPECT_EQ(r.status, 314 & 0xff) << c.script;
    EXPECT_EQ(game.Read("boot.log").find("after"), std::string::npos) << c.script;
    if (c.message.empty()) continue;
    std::string err = game.Read("error.log");
    // Both lines are searched as one string, so the error must come directly after the line that
    // names the script and event.
    EXPECT_NE(err.find("err: In autoexec.q7@boot:\nerr: " + c.message), std::string::npos)
        << c.script << "\n" << err;
  }
}

}  // namespace

namespace {

// A name the game asked for with a fallback gives the fallback, for every type that reads a
// file, when neither the file nor a valid cache of it is there; the readers used to stop the
// engine first. A file that is there but broken still stops it.
TEST(FnResBuiltins, AFallbackStandsInForAnyMissingFileAndABrokenFileStillStops) {
  // A cache of an image whose source is gone, made by a run of the engine.
  E2EGame maker({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"cached.pcx\");\n  }\n}\n"},
                 {"cached.pcx", E2EMakePcx8(4, 4)}});
  // The rest of the test depends on the cache this run leaves behind, so a failure here ends the
  // test at once.
  ASSERT_EQ(maker.Run({"!wait boot.log startup complete", "quit"}).status, 0) << maker.Read("error.log");
  const std::string cache = maker.Read("cached.im1");
  // This also guards the write to stale[0] below, which needs at least one byte.
  ASSERT_FALSE(cache.empty());
  std::string stale = cache;
  stale[0] = 5;  // a cache of another version is no cache
  // Neither cached.pcx nor stale.pcx exists in this game, only the .im1 file of each. So
  // cached.pcx must load from its cache alone, and stale.pcx, whose cache differs in just the
  // first byte, must give the fallback. Asking for nothere.pcx a second time would find a
  // half-made resource if the first failure had left one.
  FnRun run = FnRunCases(
      {
          {'i', "ResByNameFallbackID(\"nothere.pcx\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"gfx/nothere.bmp\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"nothere.jpg\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"stale.pcx\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"cached.pcx\", RES_INVALID) != RES_INVALID", "1"},
          {'i', "ResByNameFallbackID(\"nothere.wav\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"nothere.csv\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"nothere.q7\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"nothere.anm\", RES_INVALID)", "-1"},
          {'i', "ResByNameFallbackID(\"nothere.tf\", RES_INVALID)", "-1"},
          // Nothing of a failed load stays behind to be found.
          {'i', "ResByNameFallbackID(\"nothere.pcx\", RES_INVALID)", "-1"},
      },
      "", {{"cached.im1", cache}, {"stale.im1", stale}, {"q7.ini", ""}});
  FnExpectCases(run);
  // A missing file that has a fallback is an expected case, so it must not write any error either.
  EXPECT_EQ(run.errorLog, "");

  const struct {
    const char *name, *content, *message;
  } broken[] = {
      {"broken.pcx", "not a pcx", "err: ImageRead: broken.pcx - unsupported image format\n"},
      {"broken.wav", "not a wav", "err: SoundAllocProc: broken.wav - unsupported sound format"},
  };
  // A fallback covers absence, not damage: both scripts pass one, and the engine must stop all the
  // same. The sound message is matched without a line end, so more text may follow it.
  for (const auto &b : broken) {
    E2EGame game({{"autoexec.q7", std::string("{\n  @BOOT\n  {\n    ResByNameFallbackID(\"") + b.name +
                                      "\", RES_INVALID);\n    LogStr(0, \"after\\n\");\n  }\n}\n"},
                  {b.name, b.content}});
    E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
    EXPECT_EQ(r.status, 314 & 0xff) << b.name;
    EXPECT_EQ(game.Read("boot.log").find("after"), std::string::npos) << b.name;
    EXPECT_NE(game.Read("error.log").find(b.message), std::string::npos) << b.name << game.Read("error.log");
  }
}

// A script-defined type of its own (no built-in type below it) reads a resource's property
// file when the resource loads, as every other type does; it used to come up with every
// property 0 and never finish its load.
TEST(FnResBuiltins, AScriptTypeOfItsOwnReadsItsPropertyFileWhenLoaded) {
  // No best.sav exists, only best.sav.p. The extension sav leads to the type CKSave, and the
  // property file fills score and holder and attaches save.q7 through ScriptID. Asking for the
  // name again must return the same resource, not a second one.
  FnRun run = FnRunCases(
      {
          {'i', "ResPropGetInt(s, \"score\")", "42"},
          {'s', "ResPropGetStr(s, \"holder\")", "Ann"},
          {'i', "ResByNameFallbackID(\"best.sav\", RES_INVALID) == s", "1"},
      },
      "    resid s;\n"
      "    ResTypeStart(\"\", \"CKSave\");\n"
      "    ResTypeAddProp(\"score\", 1, 2);\n"
      "    ResTypeAddProp(\"holder\", 2, 2);\n"
      "    ResTypeAddExt(\"sav\");\n"
      "    ResTypeEnd();\n"
      "    s = ResByNameFallbackID(\"best.sav\", RES_INVALID);\n",
      {{"best.sav.p", "{ score = 42; holder = \"Ann\"; ScriptID = \"save.q7\"; }\n"},
       {"save.q7", "{\n  @LOADED\n  {\n    LogStr(0, \"loaded\\n\");\n  }\n}\n"}});
  FnExpectCases(run);
  const size_t at = run.bootLog.find("loaded\n");
  EXPECT_NE(at, std::string::npos) << run.bootLog;
  // The load must announce itself exactly once. The search restarts one character past the first
  // hit; had there been no hit, npos + 1 wraps to 0 and the whole log is searched, so only the
  // check above fails.
  EXPECT_EQ(run.bootLog.find("loaded\n", at + 1), std::string::npos) << run.bootLog;
}

}  // namespace

namespace {

// Resources made after a mark go with its release; those made before stay.
TEST(FnResBuiltins, ReleaseBackToAMarkDropsLaterResources) {
  // The marks nest: c is older than both, d lies between them and e comes after "inner". Releasing
  // "inner" therefore drops only e (1 1 0), and releasing "level" then drops d (1 0 0). The type
  // Crate was defined before the marks, so it can still be used afterwards. The two UniqueName
  // calls must differ although no resource took the first name in between, and an empty prefix
  // must still give a name that is not empty.
  std::string body = std::string("{\n  @BOOT\n  {\n") + kCrateTypes +
                     "    resid d, e;\n"
                     "    str u, v;\n"
                     "    Mark(\"level\");\n"
                     "    d = ResCreate(\"Crate\", \"temp1\");\n"
                     "    Mark(\"inner\");\n"
                     "    e = ResCreate(\"Crate\", \"temp2\");\n"
                     "    LogStr(0, \"before %i %i %i\\n\", ResValid(c), ResValid(d), ResValid(e));\n"
                     "    Release(\"inner\");\n"
                     "    LogStr(0, \"inner %i %i %i\\n\", ResValid(c), ResValid(d), ResValid(e));\n"
                     "    Release(\"level\");\n"
                     "    LogStr(0, \"level %i %i %i\\n\", ResValid(c), ResValid(d), ResValid(e));\n"
                     "    u = UniqueName(\"box\");\n"
                     "    v = UniqueName(\"box\");\n"
                     "    LogStr(0, \"unique %i %i %i\\n\", StrNCmp(u, \"box\", 3), StrCmp(u, v) != 0,"
                     " ResValid(ResCreate(\"Crate\", u)));\n"
                     "    LogStr(0, \"free %i\\n\", StrCmp(UniqueName(\"\"), \"\") != 0);\n"
                     "  }\n}\n";
  E2EGame game({{"autoexec.q7", body}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  ASSERT_EQ(r.status, 0);
  std::string log = game.Read("boot.log");
  for (const char *line : {"before 1 1 1\n", "inner 1 1 0\n", "level 1 0 0\n", "unique 0 1 1\n",
                           "free 1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

}  // namespace

namespace {

// A script whose own resource goes with the release it calls runs on to its end.
TEST(FnResBuiltins, ReleaseOfTheRunningScriptsOwnResourceLetsTheRunFinish) {
  // The script sub.q7 is loaded after Mark, so the Release in its @go event drops the very
  // resource whose code is running. That code and its local k must last until the event ends, and
  // control must then return to the caller in autoexec.q7.
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    resid s;\n    Mark(\"m\");\n    s = ResByName(\"sub.q7\");\n"
                 "    ResParseEvent(s, \"@go\");\n    LogStr(0, \"after %i\\n\", ResValid(s));\n"
                 "  }\n}\n"},
                {"sub.q7",
                 "{\n  @go\n  {\n    int k;\n    Release(\"m\");\n    k = 7;\n"
                 "    LogStr(0, \"out self %i k %i\\n\", ResValid(SELF), k);\n  }\n}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  ASSERT_EQ(r.status, 0);
  std::string log = game.Read("boot.log");
  // SELF is already invalid here, yet the assignment made after the release still took effect.
  EXPECT_NE(log.find("out self 0 k 7\n"), std::string::npos) << log;
  // The caller's id in s must turn invalid too, instead of still passing as a live resource.
  EXPECT_NE(log.find("after 0\n"), std::string::npos) << log;
}

}  // namespace
