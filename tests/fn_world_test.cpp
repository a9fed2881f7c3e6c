// The tile-map built-ins through real boot scripts, and tile-map files through the
// real engine: a map loaded with its tile set and cells, saved with "ressaveas" and
// read back, and a broken file that ends the engine with its place.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "fn_fixture.h"

namespace {

// Cells are listed row by row, four to a row, and hold zero-based numbers into TileSet. Row 0,
// column 2 is 2, the water tile; row 2, column 3 is the last value, 1. A cell of -1 holds no tile.
// The look-ups below depend on this layout, so a changed cell means changed expectations in
// several tests.
const char *kLevel =
    "{\n"
    "  TileCountX = 4;\n"
    "  TileCountY = 3;\n"
    "  TileSet = { \"tiles/grass.pcx\", \"tiles/rock.t\", \"tiles/water.pcx\" };\n"
    "  TileArray = {\n"
    "    0, 1, 2, -1,\n"
    "    1, 1, 0, 0,\n"
    "    2, -1, -1, 1\n"
    "  };\n"
    "}\n";

// Game files for each run, as pairs of path and content. The three maps share one text, so a
// script can resize one and clear another while the third keeps its loaded cells for comparison.
// Maps and the rock tile are written with a further ".p" that scripts leave out of the resource
// name, while pictures go by their full name. The small picture differs from the others in one
// dimension, so a map of 32 by 32 tiles has something to refuse.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"tiles/grass.pcx", E2EMakePcx8(32, 32)},
    {"tiles/water.pcx", E2EMakePcx8(32, 32)},
    {"tiles/small.pcx", E2EMakePcx8(16, 32)},
    {"tiles/rock.t.p", "{ BackgroundID = \"tiles/water.pcx\"; ForegroundID = \"tiles/grass.pcx\"; }\n"},
    {"maps/level.tm.p", kLevel},
    {"maps/grow.tm.p", kLevel},
    {"maps/clear.tm.p", kLevel},
};

// g is shrunk to 1 x 2 cells and given a tile outside; c is cleared.
const char *kSetup =
    "    resid m, g, c, notMap, grass, small;\n"
    "    m = ResByName(\"maps/level.tm\");\n"
    "    g = ResByName(\"maps/grow.tm\");\n"
    "    c = ResByName(\"maps/clear.tm\");\n"
    "    notMap = ResByName(\"autoexec.q7\");\n"
    "    grass = ResByName(\"tiles/grass.pcx\");\n"
    "    small = ResByName(\"tiles/small.pcx\");\n"
    "    ResPropSetInt(g, \"TileCountX\", 1);\n"
    "    ResPropSetInt(g, \"TileCountY\", 2);\n"
    "    TileMapSetTile(g, 2, 3, 2);\n"
    "    TileMapSetTile(g, 0, 0, -1);\n"
    "    TileMapClear(c);\n"
    "    TileMapClear(notMap);\n"
    "    TileMapClear(RES_INVALID);\n"
    "    TileMapSetTile(notMap, 0, 0, 0);\n"
    "    TileMapSetTile(RES_INVALID, 0, 0, 0);\n";

// The setup script runs first and the cases then share its maps, so their order matters. The grass
// tile is added to m as number 3, after the cases that expect a tile count of 3 and no resource
// for number 3; the cases that follow see 4 tiles. Looking grass up by name still gives 0, because
// the first match wins.
TEST(FnWorld, TileMapBuiltInsAndTheirFailureResults) {
  // Several cases pack two values into one integer: 4 columns * 100 + 3 rows is 403, and a map
  // width of 4 * 32 = 128 times 1000 plus a height of 3 * 32 = 96 is 128096. The failure results
  // differ by call: a look-up that fails and a refused tile give -1, but adding a tile to
  // something that is no live map gives 0.
  FnRun run = FnRunCases(
      {
          {'i', "ResPropGetInt(m, \"TileCountX\") * 100 + ResPropGetInt(m, \"TileCountY\")", "403"},
          {'i', "ResPropGetInt(m, \"TileWidth\") * 100 + ResPropGetInt(m, \"TileHeight\")", "3232"},
          {'i', "ResPropGetInt(m, \"MapWidth\") * 1000 + ResPropGetInt(m, \"MapHeight\")", "128096"},
          {'i', "ResPropGetInt(m, \"TileCount\")", "3"},
          {'i', "TileMapGetTileNumberByRowCol(m, 0, 0)", "0"},
          {'i', "TileMapGetTileNumberByRowCol(m, 0, 2)", "2"},
          {'i', "TileMapGetTileNumberByRowCol(m, 0, 3)", "-1"},
          {'i', "TileMapGetTileNumberByRowCol(m, 1, 0)", "1"},
          {'i', "TileMapGetTileNumberByRowCol(m, 2, 3)", "1"},
          {'i', "TileMapGetTileNumberByRowCol(m, -1, 0)", "-1"},
          {'i', "TileMapGetTileNumberByRowCol(m, 3, 0)", "-1"},
          {'i', "TileMapGetTileNumberByRowCol(m, 0, 4)", "-1"},
          {'i', "TileMapGetTileNumberByRowCol(notMap, 0, 0)", "-1"},
          {'i', "TileMapGetTileNumberByName(m, \"tiles/rock.t\")", "1"},
          {'i', "TileMapGetTileNumberByName(m, \"tiles/water.pcx\")", "2"},
          {'i', "TileMapGetTileNumberByName(m, \"tiles/small.pcx\")", "-1"},
          {'i', "TileMapGetTileNumberByName(m, \"tiles/never.pcx\")", "-1"},
          {'i', "TileMapGetTileNumberByName(m, NULL)", "-1"},
          {'i', "TileMapGetTileNumberByName(notMap, \"tiles/rock.t\")", "-1"},
          {'i', "TileMapGetTileResID(m, 0) == grass", "1"},
          {'i', "TileMapGetTileResID(m, 3)", "-1"},
          {'i', "TileMapGetTileResID(m, -1)", "-1"},
          {'i', "TileMapGetTileResID(notMap, 0)", "-1"},
          {'i', "TileMapGetTileResID(RES_INVALID, 0)", "-1"},
          // A tile of the wrong size is refused; a tile already there gets a second number.
          {'i', "TileMapAddTile(m, small)", "-1"},
          {'i', "TileMapAddTile(m, RES_INVALID)", "-1"},
          {'i', "TileMapAddTile(m, grass)", "3"},
          {'i', "ResPropGetInt(m, \"TileCount\")", "4"},
          {'i', "TileMapGetTileNumberByName(m, \"tiles/grass.pcx\")", "0"},
          {'i', "TileMapAddTile(notMap, grass)", "0"},
          {'i', "TileMapAddTile(RES_INVALID, grass)", "0"},
          // The shrunk map grew back to take in the tile placed outside it.
          {'i', "ResPropGetInt(g, \"TileCountX\") * 100 + ResPropGetInt(g, \"TileCountY\")", "403"},
          {'i', "TileMapGetTileNumberByRowCol(g, 2, 3)", "2"},
          {'i', "TileMapGetTileNumberByRowCol(g, 0, 0)", "-1"},
          {'i', "TileMapGetTileNumberByRowCol(g, 0, 1)", "1"},
          {'i', "TileMapGetTileNumberByRowCol(c, 0, 0)", "-1"},
          {'i', "TileMapGetTileNumberByRowCol(c, 2, 3)", "-1"},
          {'i', "ResPropGetInt(c, \"TileCount\") * 100 + ResPropGetInt(c, \"TileCountX\")", "304"},
      },
      kSetup, kFiles);
  FnExpectCases(run);
  // Errors raised for a wrong argument are preceded by the script and handler they came from. The
  // refused tile size is reported without such a place.
  for (const char *line : {
           "err: TileMapAddTile: resource tiles/small.pcx has mismatched height 16 instead of 32\n",
           "err: In autoexec.q7@boot:\nerr: FnTileMapClear: tileMap argument is not a tileMap\n",
           "err: In autoexec.q7@boot:\nerr: FnTileMapSetTile: tileMap argument is not a tileMap\n",
           "err: In autoexec.q7@boot:\nerr: FnTileMapAddTile: tileMap argument is not a tileMap\n",
       })
    EXPECT_NE(run.errorLog.find(line), std::string::npos) << line << run.errorLog;
  // Ids that are not live and the look-ups say nothing.
  size_t notMaps = 0;
  // The search restarts one character past each match; without that step it would find the same
  // text forever. Three messages are due: one each from clearing, setting and adding a tile with
  // the script resource passed as the map.
  for (size_t at = 0; (at = run.errorLog.find("is not a tileMap", at)) != std::string::npos; at++) notMaps++;
  EXPECT_EQ(notMaps, 3u) << run.errorLog;
  // The map was cut to 1 column and 2 rows before a tile went to row 2, column 3. It grows in two
  // steps, first to 4 by 2 and then to 4 by 3, and the joined text pins that order. Cell 0,1 of
  // the same map still reads 1 above, its value from the file, so shrinking through the properties
  // did not lose the cells cut off.
  EXPECT_NE(run.debugLog.find("dbg: TileMapSetTile: Adding right column(s), start=0,0, origin=0,0, size 4,2\n"
                              "dbg: TileMapSetTile: Adding bottom row(s), start=0,0, origin=0,0, size 4,3\n"),
            std::string::npos)
      << run.debugLog;
}

// Actors join a map from its file and through the built-ins, move, and hear a
// broadcast last first.
TEST(FnWorld, ActorBuiltInsOnAMap) {
  // The map has no tile set, so it states its tile size itself. Its actor list takes both forms: a
  // reference to an actor file, and an actor defined in place, whose resource name becomes the
  // map's name followed by "/guard". All actors use one script that logs the receiver's name,
  // which makes the order of a broadcast visible.
  std::vector<std::pair<std::string, std::string>> files = {
      {"greet.q7", "{\n  @hello\n  {\n    LogStr(0, \"hello %s\\n\", ResName(SELF));\n  }\n}\n"},
      {"actors/hero.ac.p", "{ MX = 1000; ScriptID = \"greet.q7\"; }\n"},
      {"maps/actors.tm.p",
       "{\n  TileCountX = 4; TileCountY = 3; TileWidth = 32; TileHeight = 32;\n"
       "  ActorList = { \"actors/hero.ac\";, Actor(guard) { MX = 5000; ScriptID = \"greet.q7\"; } };\n}\n"},
  };
  // The count of 3 is hero, guard and extra: adding extra a second time does not list it twice.
  // Its position is packed as 1500 * 10000 - 2500 = 14997500, so a negative coordinate is covered
  // too.
  FnRun run = FnRunCases(
      {
          {'i', "ResPropGetInt(m, \"ActorCount\")", "3"},
          {'i', "ResPropGetInt(ResByName(\"maps/actors.tm/guard\"), \"MX\")", "5000"},
          {'i', "ResPropGetInt(hero, \"MX\")", "1000"},
          {'i', "ResPropGetInt(a, \"MX\") * 10000 + ResPropGetInt(a, \"MY\")", "14997500"},
      },
      "    resid m, a, hero, notMap;\n"
      "    m = ResByName(\"maps/actors.tm\");\n"
      "    hero = ResByName(\"actors/hero.ac\");\n"
      "    notMap = ResByName(\"autoexec.q7\");\n"
      "    a = ResCreate(\"Actor\", \"extra\");\n"
      "    ResPropSetResID(a, \"ScriptID\", ResByName(\"greet.q7\"));\n"
      "    ActorAddToTileMap(a, m);\n"
      "    ActorAddToTileMap(a, m);\n"
      "    ActorAddToTileMap(notMap, m);\n"
      "    ActorAddToTileMap(a, notMap);\n"
      "    ActorAddToTileMap(RES_INVALID, m);\n"
      "    ActorAddToTileMap(notMap, RES_INVALID);\n"
      "    ActorSetMXMY(a, 1500, -2500);\n"
      "    ActorSetMXMY(notMap, 1, 1);\n"
      "    ActorMoveToFront(a);\n"
      "    ActorBroadcastEvent(m, \"@hello\");\n"
      "    ActorBroadcastEvent(notMap, \"@hello\");\n"
      "    ActorBroadcastEvent(m, NULL);\n",
      files);
  FnExpectCases(run);
  // The actors stand in the map as hero, guard, extra, so the broadcast runs backwards through
  // that list. One search string holds all three lines, which also rules out other output between
  // them.
  EXPECT_NE(run.bootLog.find("bt!: hello extra\nbt!: hello maps/actors.tm/guard\nbt!: hello actors/hero.ac\n"),
            std::string::npos)
      << run.bootLog;
  // Starting one character into the hero's greeting skips that match. A later one would mean that
  // the broadcast to a resource that is no map, or the one with a NULL event, had reached an
  // actor.
  EXPECT_EQ(run.bootLog.find("hello", run.bootLog.find("hello actors/hero.ac") + 1), std::string::npos);
  const std::string in = "err: In autoexec.q7@boot:\nerr: ";
  for (const char *line : {"FnActorAddToTileMap: actor argument is not an actor\n",
                           "FnActorAddToTileMap: tileMap argument is not a tileMap\n",
                           "FnActorMoveToFront: This function is defunct\n",
                           "FnActorBroadcastEvent: tileMap argument is not a tileMap\n"})
    EXPECT_NE(run.errorLog.find(in + line), std::string::npos) << line << run.errorLog;
  // First and last match being the same means a single message, as the loop above has already
  // found one. It belongs to adding the script resource to a live map; the calls with RES_INVALID
  // and the move of a resource that is no actor must not add another.
  EXPECT_EQ(run.errorLog.find("not an actor"), run.errorLog.rfind("not an actor")) << run.errorLog;
}

// "ressaveas" writes the map in its own syntax, and the written file loads as the same map.
TEST(FnWorld, ASavedMapReadsBackAsTheSameMap) {
  // The script changes cell 0,3 from -1 to 1 before the save, so the written file must show the
  // map as it stands in memory and not the text it was loaded from.
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    resid m;\n    m = ResByName(\"maps/level.tm\");\n"
                                "    TileMapSetTile(m, 0, 3, 1);\n  }\n}\n"}});
  for (const auto &f : kFiles) game.Write(f.first, f.second);
  // The wait holds the save back until boot.log reports that startup is complete; without it the
  // command could run before the script has changed the map.
  E2EResult r = game.Run({"!wait boot.log startup complete", "ressaveas maps/level.tm maps/copy.tm.p", "quit"});
  ASSERT_EQ(r.status, 0) << game.Read("error.log");
  std::string text = game.Read("maps/copy.tm.p");
  // Cell numbers are right-aligned in four columns, one map row to a line, and the fourth number
  // of the first row is the changed 1.
  EXPECT_NE(text.find("  TileCountX = 4;\n  TileCountY = 3;\n"
                      "  TileSet = {\n    \"tiles/grass.pcx\",\n    \"tiles/rock.t\",\n    \"tiles/water.pcx\"\n  };\n"
                      "  TileArray = {\n       0,   1,   2,   1,\n       1,   1,   0,   0,\n"
                      "       2,  -1,  -1,   1\n  };\n"),
            std::string::npos)
      << text;

  // Every cell of both maps: the original's number times ten plus the copy's.
  const int cells[3][4] = {{0, 1, 2, 1}, {1, 1, 0, 0}, {2, -1, -1, 1}};
  std::vector<FnCase> cases;
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 4; col++) {
      std::string at = std::to_string(row) + ", " + std::to_string(col);
      // Equal cells give 10 * n + n = 11 * n: tile 2 gives 22 and an empty cell -11. With numbers
      // from -1 to 2 no other pair of cells gives the same sum, so one integer checks both maps.
      cases.push_back({'i',
                       "TileMapGetTileNumberByRowCol(m, " + at + ") * 10 + TileMapGetTileNumberByRowCol(k, " + at + ")",
                       std::to_string(11 * cells[row][col])});
    }
  // 3 tiles * 100 + a width of 4 * 32 = 128 gives 428.
  cases.push_back({'i', "ResPropGetInt(k, \"TileCount\") * 100 + ResPropGetInt(k, \"MapWidth\")", "428"});
  std::vector<std::pair<std::string, std::string>> files = kFiles;
  files.push_back({"maps/copy.tm.p", text});
  // This is a fresh run in which the level is loaded from its unchanged file, so the script has to
  // repeat the edit before the two maps can agree.
  FnExpectCases(FnRunCases(cases,
                           "    resid m, k;\n    m = ResByName(\"maps/level.tm\");\n"
                           "    TileMapSetTile(m, 0, 3, 1);\n    k = ResByName(\"maps/copy.tm\");\n",
                           files));
}

TEST(FnWorld, ATileNumberOutsideTheSetEndsTheEngineWithItsPlace) {
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"maps/bad.tm\");\n    LogStr(0, \"after\\n\");\n  }\n}\n"}});
  for (const auto &f : kFiles) game.Write(f.first, f.second);
  game.Write("maps/bad.tm.p",
             "{\n  TileCountX = 2; TileCountY = 2;\n  TileSet = { \"tiles/grass.pcx\" };\n"
             "  TileArray = { 0, 0,\n    0, 1 };\n}\n");
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  // An exit status keeps only the low eight bits, so 314 arrives as 314 - 256 = 58.
  EXPECT_EQ(r.status, 314 & 255);
  std::string err = game.Read("error.log");
  // The set holds one tile, which leaves 0 as the only tile number in range. The offending 1
  // stands on the fifth line of the file, and the message must name that line.
  EXPECT_NE(err.find("err: TileMapReadTileArrayProp: " + game.Path("maps/bad.tm.p") +
                     ":5 - 1 is out of range for tileindex, 0 to 0 expected\n"),
            std::string::npos)
      << err;
  // The engine ends inside the resource look-up, so the script never reaches its next statement.
  EXPECT_EQ(game.Read("boot.log").find("after"), std::string::npos);
}

}  // namespace
