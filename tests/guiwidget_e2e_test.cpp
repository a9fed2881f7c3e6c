// Layers with buttons in the real engine under the dummy drivers: the size a layer
// takes from its children or the screen, the layout "ressaveas" writes, and the
// animation constants in the script engine's system-variable table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e.h"
#include "glyph_sheet.h"

namespace {

// The layer gives no Width or Height, so its size has to be worked out from its buttons. The
// second button sets HorizontalAlign and State away from their defaults, CENTER and PLAYING, so
// the saved layout shows that set values are kept and written by name.
const char kMenu[] =
    "{\n"
    "  ScriptID = \"menu.q7\";\n"
    "  ChildID = {\n"
    "    GuiButton(\"ok\") { X = 20; Y = 30; StyleID = \"button.gbs\"; },\n"
    "    GuiButton(\"quit\") { X = 20; Y = 80; StyleID = \"button.gbs\"; HorizontalAlign = LEFT; "
    "State = STOPPED; }\n"
    "  };\n"
    "}\n";

// Both layers run this one script, and the name of SELF in the logged line tells their sizes
// apart.
const char kSizeScript[] =
    "{\n"
    "  @size\n"
    "  {\n"
    "    LogStr(LOG_BOOT, \"size %s %i %i\\n\", ResName(SELF), ResPropGetInt(SELF, \"Width\"),\n"
    "           ResPropGetInt(SELF, \"Height\"));\n"
    "  }\n"
    "}\n";

// Loading both layers at @BOOT means they exist before any test command names them. Neither button
// sets a size, so the 100 x 30 images reached through the style supply it.
E2EGame MenuGame() {
  const GlyphSheet font = MakeGlyphSheet({"abcdef"}, 5);
  return E2EGame({{"font/default_aliased.pcx", font.Pcx()},
                  {"font/default_aliased.tf.p", font.PropFile()},
                  {"autoexec.q7",
                   "{\n  @BOOT\n  {\n    ResByName(\"menu.gl\");\n    ResByName(\"empty.gl\");\n"
                   "  }\n}\n"},
                  {"menu.gl.p", kMenu},
                  {"empty.gl.p", "{ ScriptID = \"menu.q7\"; X = 100; Y = 50; }\n"},
                  {"menu.q7", kSizeScript},
                  {"button.gbs.p", "{ UpID = \"up.pcx\"; DownID = \"down.pcx\"; }\n"},
                  {"up.pcx", E2EMakePcx8(100, 30)},
                  {"down.pcx", E2EMakePcx8(100, 30)}});
}

TEST(GuiWidgetE2E, ALayerTakesItsSizeFromItsChildrenOrTheRestOfTheScreen) {
  E2EGame game = MenuGame();
  // The wait names the layer asked second, so quit is not sent before both requests have had their
  // turn.
  E2EResult r = game.Run({"!wait boot.log startup complete", "!sleep 300",
                          "resparseevent menu.gl @size", "resparseevent empty.gl @size",
                          "!wait boot.log size empty.gl", "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string boot = game.Read("boot.log");
  // The buttons are 100 x 30, at (20, 30) and (20, 80).
  EXPECT_NE(boot.find("bt!: size menu.gl 120 110\n"), std::string::npos) << boot;
  // With no children the layer takes what is left of a 640 x 480 screen from its own corner: 640 -
  // 100 = 540 and 480 - 50 = 430.
  EXPECT_NE(boot.find("bt!: size empty.gl 540 430\n"), std::string::npos) << boot;
}

TEST(GuiWidgetE2E, SavingALayerWritesEveryTypesPropertiesInTableOrder) {
  E2EGame game = MenuGame();
  E2EResult r = game.Run({"!wait boot.log startup complete", "!sleep 300",
                          "ressaveas menu.gl saved.gl.p", "!wait saved.gl.p }", "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string saved = game.Read("saved.gl.p");
  // Sections run from the button's own type down to the base type, and one string compares them
  // all, so a property added or moved in any of these tables changes this text. Values the menu
  // never set are written too: UpID stays -1 because the image comes from the style, while
  // AnimationID and the size show what was taken from it.
  const std::string quit =
      "    GuiButton(\"quit\") {\n"
      "      /* --- GuiButton Props --- */\n"
      "      StyleID = \"button.gbs\";\n"
      "      UpID = -1;\n"
      "      DownID = -1;\n"
      "      SelectedID = -1;\n"
      "      HilightedID = -1;\n"
      "      TextDownOffsetX = 1;\n"
      "      TextDownOffsetY = 1;\n"
      "      /* --- GuiAnimation Props --- */\n"
      "      IgnoreTransparency = false;\n"
      "      TextX = 0;\n"
      "      TextY = 0;\n"
      "      HorizontalPadding = 0;\n"
      "      VerticalPadding = 0;\n"
      "      FontID = -1;\n"
      "      HorizontalAlign = LEFT;\n"
      "      VerticalAlign = MIDDLE;\n"
      "      AnimationID = \"up.pcx\";\n"
      "      Loop = true;\n"
      "      State = STOPPED;\n"
      "      Direction = FORWARD;\n"
      "      /* --- Gui Props --- */\n"
      "      PauseOnEdit = true;\n"
      "      X = 20;\n"
      "      Y = 80;\n"
      "      Width = 100;\n"
      "      Height = 30;\n"
      "      Disabled = false;\n"
      "      ActiveWhileHidden = false;\n"
      "      Hidden = false;\n"
      "      AutoSize = BOTH;\n"
      "      /* --- Res Props --- */\n"
      "      ScriptID = -1;\n"
      "    }\n"
      "  };\n";
  // Position 0 means nothing may come before the layer's own section. Width and Height are the
  // computed 120 and 110.
  EXPECT_EQ(saved.find("{\n  /* --- GuiLayer Props --- */\n  FontID = -1;\n  /* --- Gui Props --- */\n"
                       "  PauseOnEdit = true;\n  X = 0;\n  Y = 0;\n  Width = 120;\n  Height = 110;\n"),
            0u)
      << saved;
  EXPECT_NE(saved.find("  ChildID = {\n    GuiButton(\"ok\") {\n"), std::string::npos) << saved;
  // The closing brace in front ties this button directly behind the first, and the end of the
  // expected text closes the child list, so the saved order is checked as well.
  EXPECT_NE(saved.find("    },\n" + quit), std::string::npos) << saved;
  EXPECT_NE(saved.find("  ScriptID = \"menu.q7\";\n}\n"), std::string::npos) << saved;
}

// Adding a system constant or variable ahead of the locals shifts this number, and the expected
// bytes below must follow.
TEST(GuiWidgetE2E, AnimationConstantsComeBeforeTheVariablesAndTheFirstLocal) {
  // 9 fixed constants, 4 log levels, TRANSPARENT, 159 key names, 7 property
  // constants and 4 animation constants, then BLOCK_CMD and TIME: the first local
  // is variable 186.
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    int i;\n    i = REVERSE + 10 * FORWARD + 100 * STOPPED + "
                 "1000 * PLAYING;\n    LogStr(LOG_BOOT, \"constants %i\\n\", i);\n  }\n}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "disasm autoexec.q7",
                          "!wait q7snoop.log pushl", "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Each constant has its own decimal weight, so one number checks all four: PLAYING 1, STOPPED 0,
  // FORWARD 1 and REVERSE -1 give 1000 + 0 + 10 - 1 = 1009.
  EXPECT_NE(game.Read("boot.log").find("bt!: constants 1009\n"), std::string::npos)
      << game.Read("boot.log");
  const std::string snoop = game.Read("q7snoop.log");
  // Counting from 0, the 186 entries take 0 to 185; 186 is 0xBA, listed low byte first.
  EXPECT_NE(snoop.find(" BA 00       pushl  i\n"), std::string::npos) << snoop;
}

TEST(GuiWidgetE2E, TheDemoMenuLoadsAndItsQuitButtonEndsTheEngine) {
  E2EGame game;
  const std::string copy = "cp -r '" BRUME_SOURCE_DIR "/demo/.' '" + game.dir + "'";
  ASSERT_EQ(system(copy.c_str()), 0) << copy;
  // A boot.log already in the folder could satisfy the waits at once and be read back as this
  // run's output.
  game.Remove("boot.log");
  // No "quit" line: the button's "@activate" ends the run, so the second press of
  // Play comes too late to be heard.
  E2EResult r = game.Run({"!wait boot.log click Quit", "resparseevent menu.gl/play @activate",
                          "!wait boot.log Play pressed", "resparseevent menu.gl/quit @activate",
                          "!sleep 1500", "resparseevent menu.gl/play @activate"},
                         20000);
  // As no quit command is sent, ending before the 20000 limit is what shows that the button
  // stopped the engine.
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string boot = game.Read("boot.log");
  const size_t pressed = boot.find("Play pressed");
  EXPECT_NE(pressed, std::string::npos) << boot;
  // The search resumes one character past the first match, so it finds only a second press. Were
  // the first missing, npos + 1 would wrap to 0 and this check would pass, leaving the failure to
  // the one above.
  EXPECT_EQ(boot.find("Play pressed", pressed + 1), std::string::npos) << boot;
  EXPECT_EQ(boot.find("err:"), std::string::npos) << boot;
}

}  // namespace
