// The tile-map and particle views in the running engine: a layer file puts them on
// the 640 x 480 display, "nextframe" advances them and a frame draws them; the
// pixels, the labels the actors hear and the values the built-ins give are read back.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "gui/gui.h"
#include "media/blit.h"
#include "media/input.h"
#include "media/video.h"
#include "res/resprop.h"
#include "world/guiparticle.h"
#include "world/guitilemap.h"
#include "world/particle.h"

namespace {

// Logs the mouse, draw and animate labels with the resource they run for (labels
// ignore case: an actor's "@DRAW" is "@draw").
const char kLogAll[] =
    "{\n"
    "  @draw { LogStr(0, \"draw %s\\n\", ResName(SELF)); }\n"
    "  @animate { LogStr(0, \"animate %s\\n\", ResName(SELF)); }\n"
    "  @mouseenter { LogStr(0, \"enter %s\\n\", ResName(SELF)); }\n"
    "  @mouseleave { LogStr(0, \"leave %s\\n\", ResName(SELF)); }\n"
    "  @mousedown { LogStr(0, \"down %s\\n\", ResName(SELF)); }\n"
    "  @activate { LogStr(0, \"activate %s\\n\", ResName(SELF)); }\n"
    "  @cases\n"
    "  {\n"
    "    resid m;\n"
    "    m = ResByName(\"small.tm\");\n"
    "    LogStr(0, \"col %i %i %i\\n\", GuiTileMapGetCol(SELF, 24, 0), GuiTileMapGetCol(SELF, 23, 0),\n"
    "           GuiTileMapGetCol(SELF, 16, 0));\n"
    "    LogStr(0, \"col %i %i %i\\n\", GuiTileMapGetCol(SELF, 15, 0), GuiTileMapGetCol(SELF, 32, 0),\n"
    "           GuiTileMapGetCol(SELF, 2000, 0));\n"
    "    LogStr(0, \"row %i %i %i\\n\", GuiTileMapGetRow(SELF, 0, 12), GuiTileMapGetRow(SELF, 0, 11),\n"
    "           GuiTileMapGetRow(SELF, 0, 20));\n"
    "    LogStr(0, \"not a view %i %i\\n\", GuiTileMapGetRow(RES_INVALID, 0, 99), GuiTileMapGetCol(m, 99, 0));\n"
    "    LogStr(0, \"through the view %i %i\\n\", TileMapGetTileNumberByRowCol(SELF, 0, 1),\n"
    "           ResPropGetResID(SELF, \"TileMapID\") == m);\n"
    "    ResPropSetInt(m, \"TileWidth\", 0);\n"
    "    ResPropSetInt(m, \"TileHeight\", 0);\n"
    "    LogStr(0, \"size 0 %i %i\\n\", GuiTileMapGetCol(SELF, -100, 0), GuiTileMapGetRow(SELF, 0, 1000));\n"
    "  }\n"
    "}\n";

// A map of 16 x 12 cells of 8 pixels (128 x 96, larger than the view), its first two
// rows set, and three actors: low (layer 0, moving right), high (layer 2, over low's
// corner) and far (in a quarter of the map that the view does not meet).
const char kMap[] =
    "{\n"
    "  TileCountX = 16; TileCountY = 12;\n"
    "  TileSet = { \"red.pcx\", \"blue.pcx\" };\n"
    "  TileArray = { 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,\n"
    "                1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };\n"
    "  ActorList = {\n"
    "    Actor(high) { ZOrder = 2; MX = 3000; MY = 3000; AnimationID = \"yellow.pcx\"; ScriptID = \"log.q7\"; },\n"
    "    Actor(low) { MX = 2000; MY = 2000; VelMX = 1000; AnimationID = \"green.pcx\"; ScriptID = \"log.q7\"; },\n"
    "    Actor(far) { MX = 100000; MY = 80000; AnimationID = \"green.pcx\"; ScriptID = \"log.q7\"; }\n"
    "  };\n"
    "}\n";

// A strip of ten cells whose images are drawn 6 pixels left of their cells.
const char kStrip[] =
    "{\n"
    "  TileCountX = 10; TileCountY = 1;\n"
    "  TileSet = { \"sr.pcx\", \"sb.pcx\" };\n"
    "  TileArray = { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 };\n"
    "}\n";

// The map view at (20, 10), 40 x 30, map origin at (24, 12); the strip view at
// (100, 100), 20 x 8; a particle view at (100, 50), 13 x 30.
const char kLayer[] =
    "{\n"
    "  ChildID = {\n"
    "    GuiTileMap(\"view\") { X = 20; Y = 10; Width = 40; Height = 30; TileMapID = \"small.tm\";\n"
    "                         ScrollX = 4; ScrollY = 2; ScriptID = \"log.q7\"; },\n"
    "    GuiTileMap(\"strip\") { X = 100; Y = 100; Width = 20; Height = 8; TileMapID = \"strip.tm\"; },\n"
    "    GuiParticleSystem(\"sparks\") { X = 100; Y = 50; Width = 13; Height = 30; ScriptID = \"log.q7\"; }\n"
    "  };\n"
    "}\n";

// A point emitter at (10, 20): two particles a tick, moving a pixel right per tick,
// living 2 ticks, drawn as a red 4 x 4 square; the death box starts empty.
const char kBoot[] =
    "{\n"
    "  @BOOT\n"
    "  {\n"
    "    resid ps, layer;\n"
    "    layer = ResByName(\"world.gl\");\n"
    "    ps = ResCreate(\"ParticleSystem\", \"fx\");\n"
    "    ResPropSetInt(ps, \"EmitterType\", 1);\n"
    "    ResPropSetInt(ps, \"EmitterX\", 10);\n"
    "    ResPropSetInt(ps, \"EmitterY\", 20);\n"
    "    ResPropSetInt(ps, \"BirthRate\", 2);\n"
    "    ResPropSetInt(ps, \"VelMX\", 1000);\n"
    "    ResPropSetInt(ps, \"Life\", 2);\n"
    "    ResPropSetInt(ps, \"DeathMinX\", 1000);\n"
    "    ResPropSetInt(ps, \"DeathMinY\", 1000);\n"
    "    ResPropSetResID(ps, \"AnimationID\", ResByName(\"dot.pcx\"));\n"
    "    ResPropSetResID(GuiChildByName(layer, \"sparks\"), \"ParticleSystemID\", ps);\n"
    "  }\n"
    "}\n";

class WorldViewTest : public EngineTest {
 protected:
  void StartWorld() {
    Start({{"autoexec.q7", kBoot},
           {"world.gl.p", kLayer},
           {"small.tm.p", kMap},
           {"strip.tm.p", kStrip},
           {"log.q7", kLogAll},
           {"red.pcx", E2ESolidPcx8(8, 8, 0xFF0000)},
           {"blue.pcx", E2ESolidPcx8(8, 8, 0x0000FF)},
           {"sr.pcx", E2ESolidPcx8(8, 8, 0xFF0000)},
           {"sr.pcx.p", "{ OffsetX = -6; }\n"},
           {"sb.pcx", E2ESolidPcx8(8, 8, 0x0000FF)},
           {"sb.pcx.p", "{ OffsetX = -6; }\n"},
           {"green.pcx", E2ESolidPcx8(4, 4, 0x00FF00)},
           {"yellow.pcx", E2ESolidPcx8(4, 4, 0xFFFF00)},
           {"dot.pcx", E2ESolidPcx8(4, 4, 0xFF0000)}});
    // Only the frame loop's idle pass moves the clock; guis loaded later than its
    // time are neither animated nor drawn.
    systemTime = SystemEngineTime() + 1000;
  }
  // The display pixel at (x, y) and a colour as the display holds it.
  static u32 Px(int x, int y) {
    VideoSurface *d = VideoGetPrimary();
    const u8 *p = (const u8 *)VideoLock(d);
    u16 v = 0;
    if (p) memcpy(&v, p + (size_t)y * d->vsPitch + 2 * (size_t)x, 2);
    VideoUnlock(d);
    return v;
  }
  static u32 C(u32 rgb) { return VideoColorToPixel(rgb) & 0xFFFF; }
  // Paints the display white, so that what a frame leaves alone can be told apart.
  static void Paint() {
    VideoSurface *d = VideoGetPrimary();
    VideoDrawRect(d, 0, 0, d->vsWidth - 1, d->vsHeight - 1, 0xFFFFFF, 0xFFFFFF, 0);
  }
  static void Mouse(i32 code, u32 flags, i32 x, i32 y) {
    InputEvent e = {INPUT_TYPE_MOUSE, code, flags, x, y};
    GuiInputHandler(&e);
  }
  static std::vector<std::string> Only(const std::vector<std::string> &lines, const std::string &word) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
      if (l.find(word) != std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(WorldViewTest, AMapViewDrawsBandsVisibleCellsAndItsActorsByLayer) {
  StartWorld();
  ASSERT_NE(VideoGetPrimary()->vsBytesPerPixel, 0);
  ASSERT_EQ(VideoGetPrimary()->vsBytesPerPixel, 2);
  CommandExec("nextframe");  // low moves one pixel right: map (3, 2)
  Frame();
  EXPECT_EQ(Only(Logged(""), "world.gl/view"),
            (std::vector<std::string>{"animate world.gl/view", "draw world.gl/view"}))
      << Read("error.log");
  // The walk visits every actor, last first; far is not drawn, low (layer 0) is drawn
  // before high (layer 2), though listed after it, and the view's own "@draw" comes last.
  EXPECT_EQ(Only(Logged("animate "), "small.tm/"),
            (std::vector<std::string>{"animate small.tm/far", "animate small.tm/low",
                                      "animate small.tm/high"}));
  std::vector<std::string> draws = Logged("draw ");
  draws.erase(draws.end() - 2, draws.end());  // the particle view's two, drawn after
  EXPECT_EQ(draws, (std::vector<std::string>{"draw small.tm/low", "draw small.tm/high",
                                             "draw world.gl/view"}));
  const struct {
    int x, y;
    u32 rgb;
    const char *what;
  } pixels[] = {
      {20, 10, 0x000000, "band above and left of the map"},
      {23, 30, 0x000000, "left band"},
      {40, 11, 0x000000, "band above"},
      {24, 12, 0xFF0000, "cell (0, 0)"},
      {39, 19, 0x0000FF, "cell (1, 0)"},
      {25, 21, 0x0000FF, "cell (0, 1)"},
      {44, 21, 0x0000FF, "cell (2, 1)"},
      {27, 14, 0x00FF00, "low, one pixel on"},
      {26, 14, 0xFF0000, "cell (0, 0) where low was"},
      {30, 17, 0xFFFF00, "high over low: layer 2 is drawn after layer 0"},
      {59, 19, 0xFF0000, "the widget's last column: cell (4, 0)"},
  };
  for (const auto &p : pixels) EXPECT_EQ(Px(p.x, p.y), C(p.rgb)) << p.what;
  Paint();
  Frame();
  // Nothing outside the widget, whatever the bands and cells reach.
  for (const auto &xy : std::vector<std::pair<int, int>>{{19, 10}, {20, 9}, {60, 39}, {59, 40}})
    EXPECT_EQ(Px(xy.first, xy.second), C(0xFFFFFF)) << xy.first << "," << xy.second;
  // The strip's cells are drawn 6 pixels left of their places: the last two columns
  // of the view come from cell 3, whose own place lies beyond the view.
  EXPECT_EQ(Px(100, 100), C(0xFF0000));
  EXPECT_EQ(Px(117, 100), C(0xFF0000));
  EXPECT_EQ(Px(118, 100), C(0x0000FF));
  EXPECT_EQ(Px(119, 107), C(0x0000FF));
  EXPECT_EQ(Px(120, 100), C(0xFFFFFF));
}

TEST_F(WorldViewTest, TheViewFollowsThePointerOverItsActorsAndPassesClicksOn) {
  StartWorld();
  Frame();
  Mouse(INPUT_MOUSEMOTION, 0, 26, 14);  // low
  Mouse(INPUT_MOUSEMOTION, 0, 30, 18);  // high
  Mouse(INPUT_MOUSEMOTION, 0, 29, 18);  // high again: nothing
  Mouse(INPUT_MOUSEMOTION, 0, 50, 35);  // bare map
  Mouse(INPUT_MOUSEMOTION, 0, 26, 14);
  Mouse(INPUT_MOUSE1, INPUT_FLAG_DOWN, 26, 14);
  const std::vector<std::string> want = {
      // The view follows its actors during the hit test, before the router tells the
      // view itself that the pointer came in.
      "enter small.tm/low",  "enter world.gl/view", "leave small.tm/low",    "enter small.tm/high",
      "leave small.tm/high", "enter small.tm/low",  "down small.tm/low",     "down world.gl/view",
      "activate small.tm/low", "activate world.gl/view"};
  std::vector<std::string> got;
  for (const std::string &l : Logged(""))
    for (const char *kind : {"enter ", "leave ", "down ", "activate "})
      if (l.rfind(kind, 0) == 0) got.push_back(l);
  EXPECT_EQ(got, want) << Read("error.log");
}

TEST_F(WorldViewTest, PixelsToCellsRoundDownAndFailToZero) {
  StartWorld();
  Frame();  // places the view on the display
  CommandExec("resparseevent world.gl/view @cases");
  EXPECT_EQ(Logged("col "), (std::vector<std::string>{"col 0 -1 -1", "col -2 1 247"}));
  EXPECT_EQ(Logged("row "), (std::vector<std::string>{"row 0 -1 1"}));
  EXPECT_EQ(Logged("not a view "), (std::vector<std::string>{"not a view 0 0"}));
  EXPECT_EQ(Logged("through the view "), (std::vector<std::string>{"through the view 1 1"}));
  EXPECT_EQ(Logged("size 0 "), (std::vector<std::string>{"size 0 0 0"})) << Read("error.log");
  Frame();  // a map without a cell size still draws
}

TEST_F(WorldViewTest, AParticleViewAdvancesItsSystemEachTickAndDrawsItClipped) {
  StartWorld();
  ParticleSystem *ps = Named<ParticleSystem>("fx", ParticleSystemTypeID());
  ASSERT_NE(ps, nullptr);
  // Two births a tick, each living through three steps.
  const struct {
    i32 num, tick;
  } ticks[] = {{2, 1}, {4, 2}, {6, 3}, {6, 4}, {6, 5}};
  for (const auto &t : ticks) {
    CommandExec("nextframe");
    i32 num = -1;
    ASSERT_TRUE(ResPropGetInt(&ps->res, "SystemNum", &num));
    EXPECT_EQ(num, t.num) << t.tick;
    EXPECT_EQ(ps->psTick, t.tick);
  }
  // The first pair died at x 14 in the fourth update, the second in the fifth at x 14.
  i32 box[4] = {};
  const char *names[] = {"DeathMinX", "DeathMinY", "DeathMaxX", "DeathMaxY"};
  for (int i = 0; i < 4; i++) ResPropGetInt(&ps->res, names[i], &box[i]);
  EXPECT_EQ(std::vector<i32>(box, box + 4), (std::vector<i32>{14, 20, 14, 20}));
  EXPECT_EQ(Only(Logged("animate"), "sparks").size(), 5u);
  Paint();
  Frame();
  // "@draw" runs before the particles and again after them.
  EXPECT_EQ(Only(Logged("draw "), "sparks"),
            (std::vector<std::string>{"draw world.gl/sparks", "draw world.gl/sparks"}));
  // The newest pair sits at (11, 20), the others at 12 and 13, from the widget's corner
  // (100, 50). The clip reaches one pixel past the widget's right edge (x 113).
  EXPECT_EQ(Px(111, 70), C(0xFF0000));
  EXPECT_EQ(Px(113, 73), C(0xFF0000));
  EXPECT_EQ(Px(114, 70), C(0xFFFFFF));
  EXPECT_EQ(Px(110, 70), C(0xFFFFFF));
  // Without a system the view neither advances nor draws anything, nor runs "@animate".
  ResPropSetResID(&Named<Gui>("world.gl/sparks", GuiParticleSystemTypeID())->res, "ParticleSystemID", -1);
  CommandExec("nextframe");
  EXPECT_EQ(ps->psTick, 5);
  EXPECT_EQ(Only(Logged("animate"), "sparks").size(), 5u);
}

}  // namespace
