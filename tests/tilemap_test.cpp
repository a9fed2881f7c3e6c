// Tile maps and tiles over the real file layer and resource manager: tile sets and
// their size rule, cells and the used range, the grid properties, the ".tm" value
// syntaxes with their exact fatal messages, and a map written and read back.
#include <unistd.h>

#include <string>
#include <vector>

#include "image_res_fixture.h"
#include "media/animation.h"
#include "res/propfile.h"
#include "res/resprop.h"
#include "res/respool.h"
#include "world/actor.h"
#include "world/quadtree.h"
#include "world/tilemap.h"

namespace {

using imagetest::kPal;
using imagetest::MakePcx8;

typedef std::vector<std::vector<i32>> Grid;

class TileMapTest : public ImageResTest {
 protected:
  void SetUp() override {
    ImageResTest::SetUp();
    QuadTreeInit();
    ActorListInit();
  }
  // Maps give their actor lists back before the tree nodes go.
  void TearDown() override {
    ResReleaseAll();
    ActorListUnInit();
    QuadTreeUnInit();
    ImageResTest::TearDown();
  }
  // A w x h image of one colour.
  static void Pcx(const std::string &name, int w, int h) {
    Put(name, MakePcx8(w, h, std::vector<u8>((size_t)w * h, 1), kPal));
  }
  // Writes "NAME.p" holding props and loads the map NAME.
  static TileMap *Load(const std::string &props, const std::string &name = "m.tm") {
    Put(name + ".p", "{\n" + props + "\n}\n");
    Res *r = ResByName(name.c_str(), 0);
    EXPECT_EQ(r ? r->rTypeID : -1, TileMapTypeID());
    return (TileMap *)r;
  }
  // A map of cols x rows cells of 4 x 2 pixels with the tiles t0.pcx .. t<tiles-1>.pcx.
  static TileMap *Blank(int cols, int rows, int tiles = 3, const std::string &name = "m.tm",
                        const std::string &more = "") {
    std::string set;
    for (int i = 0; i < tiles; i++) {
      std::string tile = "t" + std::to_string(i) + ".pcx";
      Pcx(tile, 4, 2);
      set += std::string(i ? ", " : "") + "\"" + tile + "\"";
    }
    return Load("TileCountX = " + std::to_string(cols) + ";\nTileCountY = " +
                    std::to_string(rows) + ";\nTileSet = { " + set + " };\n" + more,
                name);
  }
  // Tile numbers of the used range, row by row.
  static Grid Cells(TileMap *map) {
    Grid out((size_t)map->TileCountY);
    for (i32 y = 0; y < map->TileCountY; y++)
      for (i32 x = 0; x < map->TileCountX; x++)
        out[y].push_back(TileMapGetTileNumberByRowCol(map, y - map->TileOriginY, x - map->TileOriginX));
    return out;
  }
  static i32 Prop(TileMap *map, const char *name) {
    i32 v = -12345;
    EXPECT_EQ(ResPropGetInt(&map->res, name, &v), 1) << name;
    return v;
  }
  static i32 Id(const char *name) { return ResByName(name, RES_LOAD_FIND_ONLY)->rID; }
  static std::string Range(const TileMap *m) {
    return std::to_string(m->TileStartX) + "," + std::to_string(m->TileStartY) + " " +
           std::to_string(m->TileOriginX) + "," + std::to_string(m->TileOriginY) + " " +
           std::to_string(m->TileCountX) + "," + std::to_string(m->TileCountY);
  }
};

// The first tile gives a map without a cell size its size; every later tile must match
// it, measured through a Tile's background or an Animation's first frame.
TEST_F(TileMapTest, TilesMustMatchTheCellSize) {
  Pcx("big.pcx", 32, 32);
  Pcx("narrow.pcx", 16, 32);
  Pcx("flat.pcx", 32, 16);
  Pcx("anim/walk1.pcx", 32, 32);
  Pcx("anim/walk2.pcx", 8, 8);
  Put("anim/walk.anm", "");
  Put("fg.t.p", "{ ForegroundID = \"big.pcx\"; }");
  Put("bg.t.p", "{ BackgroundID = \"narrow.pcx\"; ForegroundID = \"big.pcx\"; }");
  TileMap *map = Load("TileCountX = 2; TileCountY = 2; TileSet = { \"big.pcx\" };");
  EXPECT_EQ(map->TileWidth, 32);
  EXPECT_EQ(map->TileHeight, 32);
  const struct {
    const char *tile;
    i32 number;
    const char *error;
  } cases[] = {
      {"narrow.pcx", -1, "resource narrow.pcx has mismatched height 16 instead of 32"},
      {"flat.pcx", -1, "resource flat.pcx has mismatched height 16 instead of 32"},
      {"fg.t", -1, "resource fg.t has no width"},
      {"bg.t", -1, "resource bg.t has mismatched height 16 instead of 32"},
      {"anim/walk.anm", 1, nullptr},
      {"big.pcx", 2, nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TileMapAddTile(map, ResByName(c.tile, 0)), c.number) << c.tile;
    if (c.error) {
      EXPECT_TRUE(Logged("error.log", std::string("err: TileMapAddTile: ") + c.error + "\n"))
          << c.tile;
    }
  }
  // Anything that is not a graphic has no size.
  EXPECT_EQ(TileMapAddTile(map, &map->res), -1);
  EXPECT_TRUE(Logged("error.log", "err: TileMapAddTile: resource m.tm has no width\n"));
  EXPECT_EQ(TileMapAddTile(map, nullptr), -1);
  EXPECT_EQ(TileMapAddTile(nullptr, &map->res), -1);
  EXPECT_EQ(Prop(map, "TileCount"), 3);
  // A tile added twice answers with its first number.
  EXPECT_EQ(TileMapGetTileNumberByName(map, "big.pcx"), 0);
  EXPECT_EQ(TileMapGetTileNumberByName(map, "anim/walk.anm"), 1);
  EXPECT_EQ(TileMapGetTileNumberByName(map, "narrow.pcx"), -1);
  EXPECT_EQ(TileMapGetTileNumberByName(map, "never.pcx"), -1);
  EXPECT_EQ(ResByName("never.pcx", RES_LOAD_FIND_ONLY), nullptr);
  EXPECT_EQ(TileMapGetTileNumberByName(map, nullptr), -1);
  TileMapSetTile(map, 1, 1, 2);
  EXPECT_EQ(TileMapGetTileNumberByRowCol(map, 1, 1), 0);
  EXPECT_EQ(TileMapGetTileResID(map, 2), Id("big.pcx"));
  for (i32 n : {-1, 3}) EXPECT_EQ(TileMapGetTileResID(map, n), -1) << n;
}

TEST_F(TileMapTest, CellsTakeTheLayersOfTheirTile) {
  Pcx("back.pcx", 4, 2);
  Pcx("front.pcx", 4, 2);
  Pcx("anim/a1.pcx", 4, 2);
  Put("anim/a.anm", "");
  Put("both.t.p", "{ BackgroundID = \"back.pcx\"; ForegroundID = \"front.pcx\"; }");
  TileMap *map = Load("TileCountX = 3; TileCountY = 2;\n"
                      "TileSet = { \"both.t\", \"front.pcx\", \"anim/a.anm\" };");
  TileMapSetTile(map, 0, 0, 0);
  TileMapSetTile(map, 0, 1, 1);
  TileMapSetTile(map, 1, 2, 2);
  auto layers = [&](i32 ax, i32 ay) {
    size_t cell = TileMapCell(map, ax, ay);
    return std::vector<i32>{map->tmBackgroundArray[cell], map->tmForegroundArray[cell],
                            map->tmTileArray[cell]};
  };
  EXPECT_EQ(layers(0, 0), (std::vector<i32>{Id("back.pcx"), Id("front.pcx"), Id("both.t")}));
  EXPECT_EQ(layers(1, 0), (std::vector<i32>{Id("front.pcx"), -1, Id("front.pcx")}));
  // An animated cell is kept but never played, and says so on the way in and out.
  EXPECT_EQ(layers(2, 1), (std::vector<i32>{Id("anim/a.anm"), -1, Id("anim/a.anm")}));
  EXPECT_TRUE(Logged("error.log", "err: Aragh, nobody has coded this yet, go bug somebody....\n"));
  // Numbers outside the set empty the cell and leave the range; cells outside the grid
  // change nothing.
  for (i32 n : {-1, 3}) {
    TileMapSetTile(map, 0, 0, 0);
    TileMapSetTile(map, 0, 0, n);
    EXPECT_EQ(layers(0, 0), (std::vector<i32>{-1, -1, -1})) << n;
  }
  for (auto rc : std::vector<std::pair<i32, i32>>{{-1, 0}, {0, -1}, {2, 0}, {0, 3}, {INT32_MAX, 0}})
    TileMapSetTile(map, rc.first, rc.second, 1);
  EXPECT_EQ(Cells(map), (Grid{{-1, 1, -1}, {-1, -1, 2}}));
  EXPECT_EQ(Range(map), "0,0 0,0 3,2");
  for (auto rc : std::vector<std::pair<i32, i32>>{{-1, 0}, {0, 3}, {INT32_MIN, INT32_MIN}})
    EXPECT_EQ(TileMapGetTileNumberByRowCol(map, rc.first, rc.second), -1);
  TileMapClear(map);
  EXPECT_EQ(Cells(map), (Grid{{-1, -1, -1}, {-1, -1, -1}}));
  EXPECT_EQ(layers(1, 0), (std::vector<i32>{-1, -1, -1}));
  EXPECT_EQ(Range(map), "0,0 0,0 3,2");
  EXPECT_EQ(Prop(map, "TileCount"), 3);
}

// The used range shrunk by a script grows back to take in a placed tile, keeping map
// cell (0, 0) where it was, with a debug line per step.
TEST_F(TileMapTest, PlacingATileGrowsAShrunkUsedRange) {
  const struct {
    std::vector<std::pair<const char *, i32>> props;
    i32 row, col;
    std::string range;  // start, origin, size after
    std::vector<std::string> lines;
  } cases[] = {
      {{{"TileCountX", 0}}, 0, 0, "0,0 0,0 1,10", {"right column(s), start=0,0, origin=0,0, size 1,10"}},
      {{{"TileStartX", 5}, {"TileCountX", 2}, {"TileStartY", 4}, {"TileCountY", 1}},
       -1, -3, "2,3 3,1 5,2",
       {"left column(s), start=2,4, origin=3,0, size 5,1", "top row(s), start=2,3, origin=3,1, size 5,2"}},
      {{{"TileStartX", 2}, {"TileCountX", 1}, {"TileStartY", 2}, {"TileCountY", 1}},
       7, 6, "2,2 0,0 7,8",
       {"right column(s), start=2,2, origin=0,0, size 7,1", "bottom row(s), start=2,2, origin=0,0, size 7,8"}},
  };
  int k = 0;
  for (const auto &c : cases) {
    TileMap *map = Blank(10, 10, 1, "grow" + std::to_string(k++) + ".tm");
    for (const auto &p : c.props) ResPropSetInt(&map->res, p.first, p.second);
    unlink("debug.log");
    TileMapSetTile(map, c.row, c.col, 0);
    EXPECT_EQ(Range(map), c.range) << c.range;
    EXPECT_EQ(TileMapGetTileNumberByRowCol(map, c.row, c.col), 0) << c.range;
    std::string want;
    for (const auto &line : c.lines) want += "dbg: TileMapSetTile: Adding " + line + "\n";
    std::string log = ReadFile("debug.log");
    EXPECT_NE(log.find(want), std::string::npos) << log;
    // Emptying never shrinks, and an empty number grows nothing.
    TileMapSetTile(map, c.row, c.col, -1);
    TileMapSetTile(map, 9 - map->TileStartY - map->TileOriginY, 9 - map->TileStartX - map->TileOriginX, 1);
    EXPECT_EQ(Range(map), c.range);
  }
}

// Once the grid exists its allocation is fixed and the used range stays inside it, so
// nothing can make the writer, a view or a placed tile reach outside the arrays.
TEST_F(TileMapTest, GridPropertiesStayInsideTheAllocation) {
  const struct {
    const char *prop;
    i32 value;
    int ok;
    std::string range;  // start, origin, size after
  } cases[] = {
      {"AllocCountX", 10, 1, "0,0 0,0 10,6"},
      {"AllocCountX", 11, 0, "0,0 0,0 10,6"},
      {"AllocCountY", -1, 0, "0,0 0,0 10,6"},
      {"TileCountX", 50, 1, "0,0 0,0 10,6"},
      {"TileCountY", -4, 1, "0,0 0,0 10,0"},
      {"TileStartX", 7, 1, "7,0 0,0 3,6"},
      {"TileStartX", 20, 1, "10,0 0,0 0,6"},
      {"TileStartY", -3, 1, "0,0 0,0 10,6"},
      {"TileStartY", 6, 1, "0,6 0,0 10,0"},
  };
  int k = 0;
  for (const auto &c : cases) {
    TileMap *map = Blank(10, 6, 1, "clamp" + std::to_string(k++) + ".tm");
    EXPECT_EQ(ResPropSetInt(&map->res, c.prop, c.value), c.ok) << c.prop << " " << c.value;
    EXPECT_EQ(Range(map), c.range) << c.prop << " " << c.value;
    EXPECT_EQ(map->AllocCountX * 100 + map->AllocCountY, 1006);
    TileMapSetTile(map, 5, 9, 0);
    ASSERT_EQ(ResSaveAs(&map->res, "out.p", 0), 1);
  }
  EXPECT_TRUE(Logged("error.log",
                     "err: TileMapSetGridProp: tilemap clamp1.tm - AllocCountX cannot change once "
                     "the grid exists\n"));
  EXPECT_TRUE(Logged("warning.log",
                     "wrn: TileMapSetGridProp: tilemap clamp3.tm - TileCountX 50 kept inside the "
                     "grid as 10\n"));
  // An origin read before the grid exists is replaced by the allocation.
  TileMap *map = Load("TileOriginX = 4; TileOriginY = -1;\n"
                      "TileCountX = 2; TileCountY = 3; TileWidth = 32; TileHeight = 16;");
  EXPECT_EQ(Range(map), "0,0 0,0 2,3");
  EXPECT_EQ(map->AllocCountX * 100 + map->AllocCountY, 203);
  EXPECT_EQ(Prop(map, "MapWidth"), 64);
  EXPECT_EQ(Prop(map, "MapHeight"), 48);
  TileMap *screen = Load("TileCountX = 20; TileCountY = 15; TileWidth = 32; TileHeight = 16;", "s.tm");
  EXPECT_EQ(Prop(screen, "MapWidth"), 640);
  EXPECT_EQ(Prop(screen, "MapHeight"), 240);
  EXPECT_EQ(Prop(screen, "TileCount"), 0);
}

TEST_F(TileMapTest, MapsWithoutAUsableGridStop) {
  const struct {
    const char *props;
    const char *message;
  } cases[] = {
      {"TileCountY = 1; TileWidth = 1; TileHeight = 1;", "TileMapTileArrayAlloc: TileCountX <= 0!"},
      {"TileCountX = 1; TileCountY = -2; TileWidth = 1; TileHeight = 1;",
       "TileMapTileArrayAlloc: TileCountY <= 0!"},
      {"TileCountX = 1; TileCountY = 1; TileHeight = 1;", "TileMapTileArrayAlloc: TileWidth <= 0!"},
      {"TileCountX = 1; TileCountY = 1; TileWidth = 1;", "TileMapTileArrayAlloc: TileHeight <= 0!"},
      {"TileCountX = 65536; TileCountY = 65536; TileWidth = 1; TileHeight = 1;",
       "TileMapTileArrayAlloc: m.tm - 65536 x 65536 cells are too many!"},
      {"TileCountX = 23171; TileCountY = 23171; TileWidth = 1; TileHeight = 1;",
       "TileMapTileArrayAlloc: m.tm - 23171 x 23171 cells are too many!"},
      // A set that is still empty takes no number at all.
      {"TileCountX = 1; TileCountY = 1; TileWidth = 1; TileHeight = 1;\nTileArray = { 0 };",
       "0 is out of range for tileindex, 0 to -1 expected"},
      {"ActorList = { -1 };\nTileCountX = 1;", "TileMapTileArrayAlloc: TileCountX <= 0!"},
      // A grid made before the counts and sizes were spoiled still gets no actor list.
      {"TileCountX = 2; TileCountY = 1; TileWidth = 1; TileHeight = 1;\nTileArray = { -1 };\n"
       "TileCountX = 0;",
       "TileMapActorListAlloc: TileCountX <= 0!"},
      {"TileCountX = 2; TileCountY = 1; TileWidth = 1; TileHeight = 1;\nTileArray = { -1 };\n"
       "TileHeight = -1;",
       "TileMapActorListAlloc: TileHeight <= 0!"},
  };
  for (const auto &c : cases) {
    unlink("error.log");
    EXPECT_EXIT(Load(c.props), ExitedWith(314), "") << c.props;
    EXPECT_TRUE(Logged("error.log", std::string(c.message) + "\n")) << c.props;
  }
}

TEST_F(TileMapTest, TilesNeedAGraphic) {
  Pcx("a.pcx", 4, 2);
  Put("front.t.p", "{ ForegroundID = \"a.pcx\"; }");
  Put("none.t.p", "{ ForegroundID = -1; }");
  Tile *tile = (Tile *)ResByName("front.t", 0);
  EXPECT_EQ(tile->ForegroundID, Id("a.pcx"));
  EXPECT_EQ(tile->BackgroundID, -1);
  for (const char *name : {"none.t", "missing.t"})
    EXPECT_EXIT(ResByName(name, 0), ExitedWith(666), "") << name;
  EXPECT_TRUE(Logged("error.log",
                     "err: TileInitProc: Tile missing.t - has no graphic elements (fg==bg==-1)\n"));
}

TEST_F(TileMapTest, TileArrayValuesFillTheUsedRangeRowByRow) {
  const struct {
    const char *value;
    Grid cells;
  } cases[] = {
      // -1 empties a cell and a lone minus sign reads as tile 0.
      {"{ 1, -1, - };", {{1, -1, 0}, {-1, -1, -1}}},
      {"{0,1,2,2,1,0};", {{0, 1, 2}, {2, 1, 0}}},
      // Comments stand anywhere, also between a number's digits and its sign.
      {"/*a*/{ -/**/1, 0/* x */2 , // rest\n 1 } /*b*/ ;", {{-1, 2, 1}, {-1, -1, -1}}},
      {"{\n\t 2\r\n,\v1\f};", {{2, 1, -1}, {-1, -1, -1}}},
      // Leading zeros and a minus before zero.
      {"{ 0002, -0 };", {{2, 0, -1}, {-1, -1, -1}}},
  };
  int k = 0;
  for (const auto &c : cases) {
    TileMap *map = Blank(3, 2, 3, "a" + std::to_string(k++) + ".tm", std::string("TileArray = ") + c.value);
    EXPECT_EQ(Cells(map), c.cells) << c.value;
  }
  // Fewer numbers leave the rest of the cells as they were.
  TileMap *map = Load("TileCountX = 2; TileCountY = 2; TileWidth = 4; TileHeight = 2;\n"
                      "TileSet = { \"t0.pcx\", \"t1.pcx\" };\n"
                      "TileArray = { 1, 1, 1, 1 };\nTileArray = { 0, -1 };", "partial.tm");
  EXPECT_EQ(Cells(map), (Grid{{0, -1}, {1, 1}}));
}

// A map's cells read from its file go in as placed one by one: line ends of every kind
// and comments between the numbers, the animation hook's line per animated layer
// entering a cell and per one leaving it when a second TileArray overwrites the first.
TEST_F(TileMapTest, ReadCellsArePlacedAsOneByOne) {
  Pcx("t.pcx", 4, 2);
  Pcx("anim/a1.pcx", 4, 2);
  Put("anim/a.anm", "");
  unlink("error.log");
  TileMap *map = Load("TileCountX = 3; TileCountY = 2;\nTileSet = { \"t.pcx\", \"anim/a.anm\" };\n"
                      "TileArray = { 1,\r\n0,/* 1, */1,// 0\r-1,\n\r 0 /**/, 1 };\n"
                      "TileArray = { 0, 1, 0, 1, 1, 1 };");
  EXPECT_EQ(Cells(map), (Grid{{0, 1, 0}, {1, 1, 1}}));
  EXPECT_EQ(Range(map), "0,0 0,0 3,2");
  std::string log = ReadFile("error.log");
  size_t lines = 0;
  for (size_t at = log.find("Aragh"); at != std::string::npos; at = log.find("Aragh", at + 1)) lines++;
  // Three animated cells in the first array, four in the second, which empties those three.
  EXPECT_EQ(lines, 3u + 4u + 3u) << log;
}

TEST_F(TileMapTest, TileSetNamesAreQuotedWithDoubledQuotes) {
  Pcx("say \"hi\".pcx", 4, 2);
  Pcx("dir/b.pcx", 4, 2);
  TileMap *map = Load("TileCountX = 1; TileCountY = 1;\n"
                      "TileSet = {\"say \"\"hi\"\".pcx\" , /* c */ \"dir//*x*/b.pcx\"\n,\"dir/b.pcx\"};");
  EXPECT_EQ(TileMapTileCount(map), 3);
  EXPECT_EQ(TileMapGetTileResID(map, 0), Id("say \"hi\".pcx"));
  EXPECT_EQ(TileMapGetTileResID(map, 1), Id("dir/b.pcx"));
  EXPECT_EQ(TileMapGetTileResID(map, 2), Id("dir/b.pcx"));
}

TEST_F(TileMapTest, BrokenValuesStopWithTheirPlace) {
  Pcx("t.pcx", 4, 2);
  const std::string head = "TileCountX = 3; TileCountY = 2;\n";
  const std::string set = head + "TileSet = { \"t.pcx\", \"t.pcx\", \"t.pcx\", \"t.pcx\", \"t.pcx\" };\n";
  const struct {
    std::string props;
    int line;
    std::string message;
  } cases[] = {
      {head + "TileSet = \"t.pcx\";", 3, "TileMapReadTileSetProp: %s - TileSet property must start with a '{'"},
      {head + "TileSet = { };", 3, "TileMapReadTileSetProp: %s - quoted string expected '\"'"},
      {head + "TileSet = { t.pcx };", 3, "TileMapReadTileSetProp: %s - quoted string expected '\"'"},
      {head + "TileSet = { \"t.pcx\",\n };", 4, "TileMapReadTileSetProp: %s - quoted string expected '\"'"},
      {head + "TileSet = { \"t.pcx\" \"t.pcx\" };", 3,
       "TileMapReadTileSetProp: %s - expected '}' or ',', got '\"'"},
      {head + "TileSet = { \"t.pcx\" }\n}", 4, "TileMapReadTileSetProp: %s - property must end with a ';'"},
      {head + "TileSet = { \"" + std::string(524, 'x') + "\" };", 3,
       "TileMapReadTileSetProp: %s - tile name longer than 523 characters"},
      {head + "TileSet = { \"m.tm\" };", 3, "TileMapReadTileSetProp: %s - failed to add tile to tilemap aborting"},
      {set + "TileArray = 0;", 4, "TileMapReadTileArrayProp: %s - TileSet property must start with a '{'"},
      {set + "TileArray = { };", 4, "TileMapReadTileArrayProp: %s - [0-9,-] expected, got '}'"},
      {set + "TileArray = { 1,\n x };", 5, "TileMapReadTileArrayProp: %s - [0-9,-] expected, got 'x'"},
      {set + "TileArray = { 1 2 };", 4, "TileMapReadTileArrayProp: %s - expected '}' or ',', got '2'"},
      {set + "TileArray = { - 1 };", 4, "TileMapReadTileArrayProp: %s - expected '}' or ',', got '1'"},
      {set + "TileArray = { 1 }\n}", 5, "TileMapReadTileArrayProp: %s - property must end with a ';'"},
      {set + "TileArray = { 0, 1, 2,\n 3, 4, 0,\n 1 };", 6,
       "TileMapReadTileArrayProp: %s - mapwidth=3*mapheight=2 exceeded"},
      {set + "TileArray = { 0,\n 5 };", 5,
       "TileMapReadTileArrayProp: %s - 5 is out of range for tileindex, 0 to 4 expected"},
      {set + "TileArray = { -2 };", 4,
       "TileMapReadTileArrayProp: %s - -2 is out of range for tileindex, 0 to 4 expected"},
      // Numbers are summed in 32 bits.
      {set + "TileArray = { 4294967301 };", 4,
       "TileMapReadTileArrayProp: %s - 5 is out of range for tileindex, 0 to 4 expected"},
      {set + "TileArray = { 2147483648 };", 4,
       "TileMapReadTileArrayProp: %s - -2147483648 is out of range for tileindex, 0 to 4 expected"},
      {set + "TileArray = { 1", 4, "ResPropReadChar: " + dir_ + "/m.tm.p - Unexpected end of file"},
  };
  for (const auto &c : cases) {
    unlink("error.log");
    EXPECT_EXIT(Load(c.props), ExitedWith(314), "") << c.message;
    std::string where = dir_ + "/m.tm.p:" + std::to_string(c.line);
    std::string want = c.message;
    size_t at = want.find("%s");
    if (at != std::string::npos) want.replace(at, 2, where);
    std::string log = ReadFile("error.log");
    EXPECT_NE(log.find("err: " + want), std::string::npos) << log;
  }
}

// A written map reads back with the same sizes, tile set and used-range cells; the
// layout is one tile name, and one row of numbers, a line.
TEST_F(TileMapTest, WrittenMapsReadBack) {
  Pcx("a.pcx", 4, 2);
  Pcx("q\"b.pcx", 4, 2);
  TileMap *map = Load("TileCountX = 4; TileCountY = 3;\nTileSet = { \"a.pcx\", \"q\"\"b.pcx\", \"a.pcx\" };\n"
                      "TileArray = { 0, 1, 2, -1, 1, 1, 0, 0, -1, -1, -1, 1 };");
  // Shrink to the middle two columns and the last two rows.
  ResPropSetInt(&map->res, "TileStartX", 1);
  ResPropSetInt(&map->res, "TileCountX", 2);
  ResPropSetInt(&map->res, "TileStartY", 1);
  ResPropSetInt(&map->res, "TileCountY", 2);
  ASSERT_EQ(ResSaveAs(&map->res, "saved.tm.p", 0), 1);
  std::string text = ReadFile("saved.tm.p");
  EXPECT_NE(text.find("  TileWidth = 4;\n  TileHeight = 2;\n  TileOriginX = 0;\n  TileOriginY = 0;\n"
                      "  TileCountX = 2;\n  TileCountY = 2;\n"
                      "  TileSet = {\n    \"a.pcx\",\n    \"q\"\"b.pcx\",\n    \"a.pcx\"\n  };\n"
                      "  TileArray = {\n       1,   0,\n      -1,  -1\n  };\n"),
            std::string::npos)
      << text;
  TileMap *copy = (TileMap *)ResByName("saved.tm", 0);
  EXPECT_EQ(Range(copy), "0,0 0,0 2,2");
  EXPECT_EQ(Cells(copy), Cells(map));
  EXPECT_EQ(Cells(copy), (Grid{{1, 0}, {-1, -1}}));
  ASSERT_EQ(TileMapTileCount(copy), 3);
  for (i32 n = 0; n < 3; n++) EXPECT_EQ(TileMapGetTileResID(copy, n), TileMapGetTileResID(map, n));
  // With no columns, or no rows, the values are empty braces.
  ResPropSetInt(&map->res, "TileCountX", 0);
  ASSERT_EQ(ResSaveAs(&map->res, "none.p", 0), 1);
  EXPECT_NE(ReadFile("none.p").find("  TileArray = {\n  };\n"), std::string::npos) << ReadFile("none.p");
  TileMap *empty = Load("TileCountX = 1; TileCountY = 1; TileWidth = 1; TileHeight = 1;", "e.tm");
  ASSERT_EQ(ResSaveAs(&empty->res, "e.p", 0), 1);
  EXPECT_NE(ReadFile("e.p").find("  TileSet = {\n  };\n  TileArray = {\n      -1\n  };\n"), std::string::npos)
      << ReadFile("e.p");
}

// The actor list covers the allocated grid in map pixels, from wherever the origin puts
// map cell (0, 0); a small and a large expected count start the same list.
TEST_F(TileMapTest, TheActorListCoversTheAllocatedGrid) {
  const struct {
    const char *props;
    const char *range, *list;
  } cases[] = {
      {"ExpectActor = 0;", "(0..4, 0..3)", "(0,0) to (128,48)"},
      {"TileOriginX = 1; TileOriginY = -2;", "(-1..3, 2..5)", "(-32,32) to (96,80)"},
  };
  int k = 0;
  for (const auto &c : cases) {
    unlink("debug.log");
    TileMap *map = Load(std::string("TileCountX = 4; TileCountY = 3; TileWidth = 32; TileHeight = 16;\n"
                                    "TileArray = { -1 };\n") + c.props,
                        "list" + std::to_string(k++) + ".tm");
    EXPECT_EQ(map->tmActorList.alIndex.capacityBytes, 4096) << c.props;
    std::string log = ReadFile("debug.log");
    EXPECT_NE(log.find(std::string("dbg: TileMapActorListAlloc: Valid tile range is ") + c.range + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("dbg: ActorListCreate: Creating list for ") + c.list + " TileMap"),
              std::string::npos)
        << log;
  }
}

// Actors come by name or as blocks named after the map; releasing the map leaves none
// of them pointing at its list, and a saved map has no actors.
TEST_F(TileMapTest, ActorListValuesAddActors) {
  Pcx("dot.pcx", 4, 2);
  Put("hero.ac.p", "{ MX = 1000; }");
  Actor *hero = (Actor *)ResByName("hero.ac", 0);
  ResMark("map");
  TileMap *map = Load("TileCountX = 2; TileCountY = 2; TileWidth = 4; TileHeight = 2;\n"
                      "ActorList = { \"hero.ac\";,\n Actor(guard) { MX = 5000; AnimationID = \"dot.pcx\"; } ,"
                      " Actor(\"scout\") { } };");
  ASSERT_EQ(Prop(map, "ActorCount"), 3);
  Actor *guard = (Actor *)ResByName("m.tm/guard", RES_LOAD_FIND_ONLY);
  ASSERT_NE(guard, nullptr);
  EXPECT_EQ(map->tmActorList.alIndex.data[0], hero);
  EXPECT_EQ(map->tmActorList.alIndex.data[1], guard);
  EXPECT_EQ(((Res *)map->tmActorList.alIndex.data[2])->rName, std::string("m.tm/scout"));
  EXPECT_EQ(map->TempActorID, ((Res *)map->tmActorList.alIndex.data[2])->rID);
  EXPECT_EQ(guard->MX, 5000);
  EXPECT_EQ(guard->MaxWidth * 100 + guard->MaxHeight, 402);
  EXPECT_NE(guard->acNode, nullptr);
  EXPECT_EQ(hero->acList, &map->tmActorList);
  ASSERT_EQ(ResSaveAs(&map->res, "saved.p", 0), 1);
  EXPECT_EQ(ReadFile("saved.p").find("ActorList"), std::string::npos) << ReadFile("saved.p");
  EXPECT_TRUE(Logged("warning.log", "wrn: ResPropWriteProperty: resource m.tm, property ActorList, "
                                    "failed to write to property file.\n"));
  ResRelease("map");
  EXPECT_EQ(hero->acList, nullptr);
  EXPECT_EQ(hero->acFlags & ACTOR_FLAG_LISTED, 0u);
}

TEST_F(TileMapTest, BrokenActorListsStopWithTheirPlace) {
  Pcx("dot.pcx", 4, 2);
  Put("a.ac.p", "{ }");
  const std::string head = "TileCountX = 1; TileCountY = 1; TileWidth = 1; TileHeight = 1;\n";
  const struct {
    std::string value;
    int line;
    std::string message;
  } cases[] = {
      {"\"a.ac\";", 3, "ActorList property must start with a '{'"},
      {"{ -1 };", 3, "actor lost in space??"},
      {"{ \"a.ac\";\n \"a.ac\"; };", 4, "unexpected character '\"' when ',' was expected."},
      {"{ \"a.ac\"; }\n}", 4, "unexpected character '}' when ';' expected at end of ActorList."},
      {"{ \"a.ac\";, \"dot.pcx\"; };", 3, "dot.pcx is not an actor."},
      {"{ AnimationPlayer(p) { } };", 3, "m.tm/p is not an actor."},
      // No actor where one belongs: an empty list, or a comma before the closing brace.
      {"{ };", 3, "unable to read actor."},
      {"{\n};", 4, "unable to read actor."},
      {"{ \"a.ac\";, };", 3, "unable to read actor."},
  };
  for (const auto &c : cases) {
    unlink("error.log");
    EXPECT_EXIT(Load(head + "ActorList = " + c.value), ExitedWith(314), "") << c.message;
    std::string want = "err: TileMapReadActorListProp: " + dir_ + "/m.tm.p:" + std::to_string(c.line) +
                       " - " + c.message + "\n";
    EXPECT_TRUE(Logged("error.log", want)) << want << ReadFile("error.log");
  }
}

}  // namespace
