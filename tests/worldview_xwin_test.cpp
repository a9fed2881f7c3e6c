// The world views in a real window under Xvfb: a screenshot of a small map with two
// tiles, an actor and a particle view, a click on the actor reaching its script, and
// the picture moved by the view's scroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xwin.h"

namespace {

// The map view at (100, 100), 200 x 100, over a map of 4 x 2 cells of 32 pixels
// (128 x 64): red, blue, red, blue above blue, red, blue, red. The actor is 16 x 16 at
// map (40, 20). The particle view at (400, 100) keeps its particles at (10, 10).
const char kLayer[] =
    "{\n"
    "  ScriptID = \"ui.q7\";\n"
    "  ChildID = {\n"
    "    GuiTileMap(\"view\") { X = 100; Y = 100; Width = 200; Height = 100; TileMapID = \"xw.tm\"; },\n"
    "    GuiParticleSystem(\"fx\") { X = 400; Y = 100; Width = 50; Height = 50; }\n"
    "  };\n"
    "}\n";

const char kMap[] =
    "{\n"
    "  TileCountX = 4; TileCountY = 2;\n"
    "  TileSet = { \"red.pcx\", \"blue.pcx\" };\n"
    "  TileArray = { 0, 1, 0, 1, 1, 0, 1, 0 };\n"
    "  ActorList = { Actor(hero) { MX = 40000; MY = 20000; AnimationID = \"green.pcx\"; ScriptID = \"hero.q7\"; } };\n"
    "}\n";

const char kUi[] =
    "{\n"
    "  @scroll2\n"
    "  {\n"
    "    resid v;\n"
    "    v = GuiChildByName(SELF, \"view\");\n"
    "    ResPropSetInt(v, \"ScrollX\", -32);\n"
    "    ResPropSetInt(v, \"ScrollY\", 16);\n"
    "    LogStr(0, \"scrolled\\n\");\n"
    "  }\n"
    "}\n";

const char kBoot[] =
    "{\n"
    "  @BOOT\n"
    "  {\n"
    "    resid ps, layer;\n"
    "    layer = ResByName(\"ui.gl\");\n"
    "    ps = ResCreate(\"ParticleSystem\", \"fx\");\n"
    "    ResPropSetInt(ps, \"EmitterType\", 1);\n"
    "    ResPropSetInt(ps, \"EmitterX\", 10);\n"
    "    ResPropSetInt(ps, \"EmitterY\", 10);\n"
    "    ResPropSetInt(ps, \"BirthRate\", 1);\n"
    "    ResPropSetInt(ps, \"Life\", 100000);\n"
    "    ResPropSetResID(ps, \"AnimationID\", ResByName(\"yellow.pcx\"));\n"
    "    ResPropSetResID(GuiChildByName(layer, \"fx\"), \"ParticleSystemID\", ps);\n"
    "  }\n"
    "}\n";

struct Spot {
  int x, y;
  uint32_t rgb;
  const char *what;
};

void ExpectSpots(const XWinImage &img, const std::vector<Spot> &spots, const char *shot) {
  ASSERT_EQ(img.width, 640) << shot;
  ASSERT_EQ(img.height, 480) << shot;
  for (const Spot &s : spots)
    EXPECT_TRUE(XWinNear(img.At(s.x, s.y), s.rgb))
        << shot << ": " << s.what << " at " << s.x << "," << s.y << " is " << std::hex << img.At(s.x, s.y);
}

TEST(WorldViewXWin, MapActorAndParticlesInARealWindowShowClickAndScroll) {
  E2EGame game({{"autoexec.q7", kBoot},
                {"ui.gl.p", kLayer},
                {"ui.q7", kUi},
                {"xw.tm.p", kMap},
                {"hero.q7", "{\n  @mousedown { LogStr(0, \"down %s\\n\", ResName(SELF)); }\n}\n"},
                {"red.pcx", E2ESolidPcx8(32, 32, 0xFF0000)},
                {"blue.pcx", E2ESolidPcx8(32, 32, 0x0000FF)},
                {"green.pcx", E2ESolidPcx8(16, 16, 0x00FF00)},
                {"yellow.pcx", E2ESolidPcx8(4, 4, 0xFFFF00)}});
  const std::string actions =
      "sleep 0.5\n"
      "shot before\n"
      "xdotool mousemove --window $w 145 125; sleep 0.3\n"
      "xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.3\n"
      "waitfor boot.log 'down xw.tm/hero'\n"
      "xdotool mousemove --window $w 600 400; sleep 0.3\n"
      "say resparseevent ui.gl @scroll2\n"
      "waitfor boot.log scrolled\n"
      "sleep 0.5\n"
      "shot after\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  EXPECT_NE(game.Read("boot.log").find("bt!: down xw.tm/hero\n"), std::string::npos)
      << game.Read("boot.log") << r.log;
  // Scroll 0: the map's origin is the widget's corner (100, 100).
  ExpectSpots(XWinReadPpm(game.Path("before.ppm")),
              {{100, 100, 0xFF0000, "cell (0, 0)"},
               {163, 131, 0x0000FF, "cell (1, 0)"},
               {101, 133, 0x0000FF, "cell (0, 1)"},
               {227, 163, 0xFF0000, "cell (3, 1)"},
               {140, 120, 0x00FF00, "the actor's corner"},
               {155, 135, 0x00FF00, "the actor's far corner"},
               {156, 120, 0x0000FF, "cell (1, 0) beside the actor"},
               {228, 100, 0x000000, "the band right of the map"},
               {150, 164, 0x000000, "the band below the map"},
               {410, 110, 0xFFFF00, "the particles"},
               {413, 113, 0xFFFF00, "the particles' far corner"},
               {414, 110, 0x000000, "beside the particles"}},
              "before");
  // Scroll (-32, 16): the map's origin moves to (68, 116); what falls left of the
  // widget is cut off and the band above the map fills the top.
  ExpectSpots(XWinReadPpm(game.Path("after.ppm")),
              {{100, 116, 0x0000FF, "cell (1, 0) at the widget's left edge"},
               {99, 120, 0x000000, "cell (0, 0), left of the widget: not drawn"},
               {150, 108, 0x000000, "the band above the map"},
               {132, 116, 0xFF0000, "cell (2, 0)"},
               {100, 148, 0xFF0000, "cell (1, 1)"},
               {108, 136, 0x00FF00, "the actor moved with the map"},
               {124, 136, 0x0000FF, "cell (1, 0) beside the actor"},
               {410, 110, 0xFFFF00, "the particles stay"}},
              "after");
}

}  // namespace
