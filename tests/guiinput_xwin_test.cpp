// Text inputs and radio groups in a real window under Xvfb: typing into two fields
// with the focus moved by clicks, a click placing the cursor, INSERT switching to
// overwrite, the editing keys at both ends of a text, a full field refusing a
// character while the engine goes on, "ressaveas" writing what was typed, and a
// radio group showing the second child of exactly the group clicked.
#include <gtest/gtest.h>

#include <string>

#include "glyph_sheet.h"
#include "xwin.h"

namespace {

const unsigned kOff = 0xC00000, kOn = 0x00C000;

// Which button a shown pixel belongs to; the display's colour depth rounds the channels.
std::string Look(unsigned rgb) {
  const unsigned red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF;
  return red > 0x80 && green < 0x40 ? "off" : green > 0x80 && red < 0x40 ? "on" : "other";
}

std::string Field(const char *name, int y, const std::string &extra = "") {
  return std::string("    GuiTextinput(\"") + name + "\") { X = 20; Y = " + std::to_string(y) +
         "; Width = 200; Height = 20; " + extra + "},\n";
}

std::string Group(const char *name, int y) {
  return std::string("    GuiButtonGroup(\"") + name + "\") { X = 300; Y = " + std::to_string(y) +
         "; RadioGroupID = 3; ChildID = { GuiButton(\"off\") { UpID = \"off.pcx\"; }, "
         "GuiButton(\"on\") { UpID = \"on.pcx\"; } }; }";
}

std::string Solid(int w, int h, unsigned rgb) {
  return E2EPcx8(w, h, std::vector<unsigned char>((size_t)w * h, 1), {0xFF00FF, rgb});
}

E2EGame InputGame() {
  GlyphSheet sheet = MakeGlyphSheet({"abcdefghijklmnopqrstuvwxyz"}, 8, std::vector<int>(26, 6));
  const std::string full(4095, 'a');
  const std::string layer = "{\n  ChildID = {\n" + Field("name", 20) + Field("town", 60) +
                            Field("full", 100, "InputText = 4096:\"" + full + "\"; ") +
                            Group("r1", 20) + ",\n" + Group("r2", 60) + ",\n" + Group("r3", 100) +
                            "\n  };\n}\n";
  return E2EGame({{"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"ui.gl\");\n  }\n}\n"},
                  {"ui.gl.p", layer},
                  {"font/default_aliased.pcx", sheet.Pcx()},
                  {"font/default_aliased.tf.p", sheet.PropFile()},
                  {"insert_cursor.pcx", Solid(2, 8, 0x0000C0)},
                  {"overwrite_cursor.pcx", Solid(2, 8, 0x00C0C0)},
                  {"off.pcx", Solid(40, 20, kOff)},
                  {"on.pcx", Solid(40, 20, kOn)}});
}

// The display is a 640x480 fullscreen mode centred on the harness's 1024x768 screen.
std::string ClickAt(int x, int y) {
  return "xdotool mousemove " + std::to_string(192 + x) + " " + std::to_string(144 + y) +
         "; sleep 0.3; xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.3\n";
}

std::string Keys(const std::string &keys) { return "xdotool key --delay 150 " + keys + "\n"; }

TEST(GuiInputXWin, TypingEditingAndRadioGroupsInARealWindow) {
  E2EGame game = InputGame();
  // Padding 4 and glyphs 6 wide: a click 8 pixels into the text puts the cursor after
  // the second character.
  const std::string actions =
      ClickAt(30, 30) + Keys("a b c") + ClickAt(30, 70) + Keys("w x y z") +
      ClickAt(20 + 4 + 8, 30) + Keys("q Insert r Insert") +
      // town, cursor at the end of "wxyz": DELETE there removes the last character,
      // RIGHT stays, BACKSPACE removes; at the start BACKSPACE does nothing, DELETE
      // removes the first character.
      ClickAt(210, 70) + Keys("Delete Right BackSpace Left Left Left BackSpace Delete k") +
      ClickAt(210, 110) + Keys("b") + ClickAt(310, 110) + "shot radio\n"
      "say ressaveas ui.gl saved.gl.p\n"
      "waitfor saved.gl.p '}'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const std::string saved = game.Read("saved.gl.p");
  EXPECT_NE(saved.find("InputText = 4096:\"abqr\";"), std::string::npos) << saved;
  EXPECT_NE(saved.find("InputText = 4096:\"kx\";"), std::string::npos) << saved;
  EXPECT_NE(saved.find("InputText = 4096:\"" + std::string(4095, 'a') + "\";"),
            std::string::npos);
  XWinImage img = XWinReadPpm(game.Path("radio.ppm"));
  ASSERT_EQ(img.width, 640) << r.log;
  // Created, r1 showed its second child; the click moved the selection to r3.
  EXPECT_EQ(Look(img.At(310, 30)), "off");
  EXPECT_EQ(Look(img.At(310, 70)), "off");
  EXPECT_EQ(Look(img.At(310, 110)), "on");
}

TEST(GuiInputXWin, TwoLayersKeepTheirOwnFocusInARealWindow) {
  GlyphSheet sheet = MakeGlyphSheet({"abcdefghijklmnopqrstuvwxyz"}, 8, std::vector<int>(26, 6));
  auto layer = [](int y) {
    const std::string field = Field("field", y);
    return "{\n  ChildID = {\n" + field.substr(0, field.size() - 2) + "\n  };\n}\n";
  };
  // The second layer is made after a release mark, so dropping it leaves the first.
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    ResByName(\"one.gl\");\n    Mark(\"two\");\n"
                 "    ResByName(\"two.gl\");\n  }\n  @drop\n  {\n    Release(\"two\");\n"
                 "    LogStr(0, \"dropped\\n\");\n  }\n}\n"},
                {"one.gl.p", layer(20)},
                {"two.gl.p", layer(100)},
                {"font/default_aliased.pcx", sheet.Pcx()},
                {"font/default_aliased.tf.p", sheet.PropFile()},
                {"insert_cursor.pcx", Solid(2, 8, 0x0000C0)},
                {"overwrite_cursor.pcx", Solid(2, 8, 0x00C0C0)}});
  // Typed into the first layer's field, then the second's; with the second layer gone,
  // the first is active again with its own field focused.
  const std::string actions = ClickAt(30, 30) + Keys("a") + ClickAt(30, 110) + Keys("b") +
                              "say ressaveas two.gl two_saved.gl.p\n"
                              "waitfor two_saved.gl.p '}'\n"
                              "say resparseevent autoexec.q7 @drop\n"
                              "waitfor boot.log dropped\n" +
                              Keys("c") +
                              "say ressaveas one.gl one_saved.gl.p\n"
                              "waitfor one_saved.gl.p '}'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  EXPECT_NE(game.Read("two_saved.gl.p").find("InputText = 4096:\"b\";"), std::string::npos)
      << game.Read("two_saved.gl.p");
  EXPECT_NE(game.Read("one_saved.gl.p").find("InputText = 4096:\"ac\";"), std::string::npos)
      << game.Read("one_saved.gl.p");
}

// A field whose layer is hidden takes no keys, and has them again once shown. The
// bound function keys save the layer between the steps: they go after the typed
// keys in the same queue, so each saved file shows what those keys did.
TEST(GuiInputXWin, AFieldOnAHiddenLayerTakesNoKeysUntilShownInARealWindow) {
  E2EGame game = InputGame();
  game.Write("autoexec.cfg",
             "bind F5 ressaveas ui.gl before.gl.p\nbind F6 ressaveas ui.gl hidden.gl.p\n"
             "bind F7 ressaveas ui.gl after.gl.p\n");
  const std::string actions = ClickAt(30, 30) + Keys("a b F5") + "waitfor before.gl.p '}'\n"
                              "say respropset ui.gl Hidden 1\nsay ressaveas ui.gl hiding.gl.p\n"
                              "waitfor hiding.gl.p '}'\n" +
                              Keys("x y z F6") + "waitfor hidden.gl.p '}'\n"
                              "say respropset ui.gl Hidden 0\nsay ressaveas ui.gl showing.gl.p\n"
                              "waitfor showing.gl.p '}'\n" +
                              Keys("c F7") + "waitfor after.gl.p '}'\n";
  XWinResult r = XWinRun(game, actions);
  XWIN_ASSERT_RAN(r);
  const struct {
    const char *file, *text;
  } saved[] = {{"before.gl.p", "ab"}, {"hidden.gl.p", "ab"}, {"after.gl.p", "abc"}};
  for (const auto &s : saved) {
    const std::string text = game.Read(s.file);
    const size_t field = text.find("InputText = ", text.find("GuiTextinput(\"name\")"));
    ASSERT_NE(field, std::string::npos) << s.file << r.log;
    EXPECT_EQ(text.substr(field, text.find('\n', field) - field),
              std::string("InputText = 4096:\"") + s.text + "\";")
        << s.file;
  }
}

}  // namespace
