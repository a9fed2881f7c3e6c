// Gui trees in the real engine under the dummy drivers: loading with "@create",
// hiding from the console, the draw pass and its pre-label, a child list that
// loops, and the gui-tree built-ins from start-up scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "e2e.h"

namespace {

// Every gui of these files logs its labels as "LABEL NAME".
const char kLogLabels[] =
    "{\n"
    "  @create { LogStr(0, \"create %s\\n\", ResName(SELF)); }\n"
    "  @hide { LogStr(0, \"hide %s\\n\", ResName(SELF)); }\n"
    "  @show { LogStr(0, \"show %s\\n\", ResName(SELF)); }\n"
    "  @animate { LogStr(0, \"animate %s\\n\", ResName(SELF)); }\n"
    "}\n";

// Children take their parent's name as a prefix, so these guis are logged as menu.gl/a,
// menu.gl/a/inner and menu.gl/b. The tree names log.q7 throughout, so a test changes the labels of
// all four guis by writing another log.q7.
const char kMenu[] =
    "{\n"
    "  ScriptID = \"log.q7\";\n"
    "  ChildID = {\n"
    "    Gui(\"a\") {\n"
    "      ScriptID = \"log.q7\";\n"
    "      ChildID = { Gui(\"inner\") { ScriptID = \"log.q7\"; } };\n"
    "    },\n"
    "    Gui(\"b\") { ScriptID = \"log.q7\"; }\n"
    "  };\n"
    "}\n";

// Looking up menu.gl loads it from menu.gl.p, so the tree is built while "@BOOT" runs.
const char kBootMenu[] = "{\n  @BOOT\n  {\n    ResByName(\"menu.gl\");\n  }\n}\n";

// The part of the boot log after the first line holding from, with the "bt!: "
// prefixes of its lines dropped.
std::string LogAfter(const std::string &log, const std::string &from) {
  // Callers end from with a newline where one name starts another: "hide menu.gl/a\n" cannot match
  // the line of menu.gl/a/inner. The search for '\n' below then stops at that same newline, so the
  // result begins with the very next line.
  size_t at = log.find(from);
  // The text returned here starts with '<', so the callers' checks for an event at position 0 fail
  // and print what was missing.
  if (at == std::string::npos) return "<" + from + " not logged>";
  std::string out;
  for (size_t pos = log.find('\n', at) + 1; pos < log.size();) {
    size_t end = log.find('\n', pos);
    // A last line without a newline gives end == npos; substr cuts the huge length down to what is
    // left, and the step below then ends the loop.
    std::string line = log.substr(pos, end - pos);
    if (line.rfind("bt!: ", 0) == 0) line = line.substr(5);
    out += line + "\n";
    pos = end == std::string::npos ? log.size() : end + 1;
  }
  return out;
}

TEST(GuiE2E, AMenuLoadsItsChildrenInOrderAndHidesFromTheConsole) {
  E2EGame game({{"autoexec.q7", kBootMenu}, {"menu.gl.p", kMenu}, {"log.q7", kLogLabels}});
  // Waiting for b to animate shows that the tree is live before a is hidden. Hidden is set to 1
  // twice to show that the repeat sends no second "@hide", and the sleep leaves time in which a
  // wrongly running gui would log an animate.
  E2EResult r = game.Run({"!wait boot.log startup complete", "!wait boot.log animate menu.gl/b",
                          "respropset menu.gl/a Hidden 1",
                          "respropset menu.gl/a Hidden 1", "!sleep 200",
                          "respropset menu.gl/a Hidden 0", "!wait boot.log show menu.gl/a/inner",
                          "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string log = game.Read("boot.log");
  // Creation goes depth first with a parent after its children: inner, a, b, then the layer.
  EXPECT_NE(log.find("bt!: create menu.gl/a/inner\nbt!: create menu.gl/a\nbt!: create menu.gl/b\n"
                     "bt!: create menu.gl\n"),
            std::string::npos)
      << log;
  // Hiding runs "@hide" down the subtree once; while hidden it does not animate.
  const std::string after = LogAfter(log, "hide menu.gl/a\n");
  // Position 0 means the line directly after a's own, so nothing came between the parent's "@hide"
  // and its child's.
  EXPECT_EQ(after.find("hide menu.gl/a/inner\n"), 0u) << after;
  const std::string shown = LogAfter(log, "show menu.gl/a\n");
  EXPECT_EQ(shown.find("show menu.gl/a/inner\nanimate menu.gl/a\nanimate menu.gl/a/inner\n"), 0u)
      << shown;
  // The stretch of log in which a was hidden, from just after its "@hide" to its "@show".
  const std::string hidden = after.substr(0, after.find("show menu.gl/a\n"));
  // First and last find agree when "hide" occurs once. That one is inner's, checked above; a
  // second "@hide" of a from the repeated command would make them differ.
  EXPECT_EQ(hidden.find("hide"), hidden.rfind("hide")) << hidden;
  // Without a newline the text also matches "animate menu.gl/a/inner", so this covers the child of
  // the hidden gui too.
  EXPECT_EQ(hidden.find("animate menu.gl/a"), std::string::npos) << hidden;
  // b still animating proves that the engine kept running frames, without which the check above
  // would pass for nothing.
  EXPECT_NE(hidden.find("animate menu.gl/b"), std::string::npos) << hidden;
}

TEST(GuiE2E, APreDrawLabelThatSetsBlockCmdKeepsOnlyTheGuisOwnDraw) {
  // The label runs for all four guis but sets BLOCK_CMD for a alone, so the others show the normal
  // draw beside it.
  const char script[] =
      "{\n"
      "  @predraw { if (ResName(SELF) == \"menu.gl/a\") BLOCK_CMD = 1; }\n"
      "  @draw { LogStr(0, \"draw %s\\n\", ResName(SELF)); }\n"
      "}\n";
  E2EGame game({{"autoexec.q7", kBootMenu}, {"menu.gl.p", kMenu}, {"log.q7", script}});
  // b is drawn last in a pass, so once its line is there the log holds a whole pass.
  E2EResult r = game.Run({"!wait boot.log startup complete", "!wait boot.log draw menu.gl/b", "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string log = game.Read("boot.log");
  // A gui draws before its children, so a's line would stand between the layer's and inner's. Its
  // absence there, with inner still drawn, shows that the block does not reach the children.
  EXPECT_NE(log.find("bt!: draw menu.gl\nbt!: draw menu.gl/a/inner\nbt!: draw menu.gl/b\n"),
            std::string::npos)
      << log;
  // The newline matters: without it the text would match inner's line, which must be there.
  EXPECT_EQ(log.find("draw menu.gl/a\n"), std::string::npos) << log;
}

TEST(GuiE2E, AChildListThatContainsItsOwnGuiStopsTheEngine) {
  // The quoted "menu.gl" refers to a gui by its full name instead of defining a new one, so the
  // layer becomes its own grandchild.
  E2EGame game({{"autoexec.q7", kBootMenu},
                {"menu.gl.p", "{ ChildID = { Gui(\"a\") { ChildID = { \"menu.gl\"; }; } }; }"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 20000);
  // A loop that went unnoticed could be walked for ever, so the run must have ended by itself
  // before its status means anything.
  EXPECT_FALSE(r.timedOut);
  // A process's exit status keeps the low 8 bits of the code, hence the mask.
  EXPECT_EQ(r.status, SYSEXIT_FATAL & 0xff) << r.out;
  EXPECT_NE(game.Read("error.log")
                .find("err: Gui Cycle detected! Most likely caused by two gui's having the same "
                      "name, check 'menu.gl'\n"),
            std::string::npos)
      << game.Read("error.log");
}

// One row: statements, then an int expression whose value is logged.
struct Row {
  // Run just before expr is worked out; may be empty.
  std::string statements;
  // Pasted in as the argument of a "%i", so a comparison logs 1 or 0 and a built-in its plain
  // result, with -1 for no gui or a refusal.
  std::string expr;
  std::string want;
};

TEST(GuiE2E, TreeBuiltInsFromAStartUpScript) {
  const char tree[] =
      "{\n"
      "  ChildID = {\n"
      "    Gui(\"a\") { ChildID = { Gui(\"inner\") { ScriptID = \"probe.q7\"; }, Gui(\"twin\") { } }; },\n"
      "    Gui(\"b\") { },\n"
      "    Gui(\"c\") { }\n"
      "  };\n"
      "}\n";
  // Looked up from a gui's own label: its sibling and its parent's sibling.
  const char probe[] =
      "{\n"
      "  @probe\n"
      "  {\n"
      "    LogStr(0, \"sibling %i\\n\", GuiSiblingByName(\"twin\") == ResByName(\"menu.gl/a/twin\"));\n"
      "    LogStr(0, \"uncle %i\\n\", GuiUncleByName(\"c\") == ResByName(\"menu.gl/c\"));\n"
      "    LogStr(0, \"no sibling %i\\n\", GuiSiblingByName(\"zz\"));\n"
      "    LogStr(0, \"no uncle %i\\n\", GuiUncleByName(\"zz\"));\n"
      "  }\n"
      "}\n";
  // The rows run in order in one script, so each starts from the tree that the ones before it
  // left. GuiMoveForward(a) turns a b c into b a c and GuiMoveBackward(a) undoes it; GuiToFront(a)
  // gives b c a, and GuiToBack(a) gives a b c again. A row added in the middle must leave the
  // order as it found it.
  const std::vector<Row> rows = {
      {"", "GuiParent(a) == m", "1"},
      {"", "GuiParent(m)", "-1"},
      {"", "GuiParent(SELF)", "-1"},  // the start-up script is no gui
      {"", "GuiChild(m) == a", "1"},
      {"", "GuiNext(a) == b", "1"},
      {"", "GuiPrev(b) == a", "1"},
      {"", "GuiPrev(a)", "-1"},
      {"", "GuiNext(c)", "-1"},
      {"", "GuiChild(b)", "-1"},
      {"", "GuiMoveForward(a) == b", "1"},
      {"", "(GuiChild(m) == b) && (GuiNext(a) == c)", "1"},
      {"", "GuiMoveBackward(a) == b", "1"},
      {"", "GuiMoveBackward(a)", "-1"},
      {"", "GuiMoveForward(c)", "-1"},
      {"", "GuiMoveForward(SELF)", "-1"},
      {"GuiToFront(a);", "(GuiNext(c) == a) && (GuiNext(a) == RES_INVALID)", "1"},
      {"GuiToBack(a);", "GuiChild(m) == a", "1"},
      {"GuiMoveFrontOf(a, c);", "GuiNext(c) == a", "1"},
      {"GuiMoveBackOf(a, b);", "(GuiChild(m) == a) && (GuiNext(a) == b)", "1"},
      {"GuiMoveFrontOf(a, SELF);", "GuiChild(m) == a", "1"},  // not both guis: nothing
      {"", "GuiChildByName(m, \"b\") == b", "1"},
      {"", "GuiChildByName(a, \"inner\") == GuiChild(a)", "1"},
      {"", "GuiChildByName(m, \"zz\")", "-1"},
      {"", "GuiSiblingByName(\"a\")", "-1"},  // SELF is no gui: no message
      {"x = ResCreate(\"Gui\", \"loose\");", "GuiAppendChild(c, x)", "0"},
      {"", "(GuiParent(x) == c) && (GuiChild(c) == x)", "1"},
      {"", "GuiAppendChild(x, c)", "-1"},  // c contains x
      {"", "GuiAppendChild(x, x)", "-1"},
      {"", "GuiAppendChild(c, SELF)", "-1"},
      {"", "GuiAppendChild(RES_INVALID, x)", "-1"},
      {"", "GuiAppendChild(b, x)", "0"},
      {"", "(GuiChild(c) == RES_INVALID) && (GuiParent(x) == b)", "1"},
      {"ResParseEvent(GuiChildByName(a, \"inner\"), \"@probe\");", "1", "1"},
  };
  // m comes first: looking it up loads the tree, so the children exist when their full names are
  // looked up.
  std::string body =
      "    resid m, a, b, c, x;\n    m = ResByName(\"menu.gl\");\n"
      "    a = ResByName(\"menu.gl/a\");\n    b = ResByName(\"menu.gl/b\");\n"
      "    c = ResByName(\"menu.gl/c\");\n";
  // Row 1, for example, becomes LogStr(0, "row 1 [%i]\n", GuiParent(m)); and logs "row 1 [-1]".
  for (size_t n = 0; n < rows.size(); n++)
    body += "    " + rows[n].statements + "\n    LogStr(0, \"row " + std::to_string(n) +
            " [%i]\\n\", " + rows[n].expr + ");\n";
  E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n" + body + "  }\n}\n"},
                {"menu.gl.p", tree},
                {"probe.q7", probe}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string log = game.Read("boot.log");
  for (size_t n = 0; n < rows.size(); n++)
    EXPECT_NE(log.find("bt!: row " + std::to_string(n) + " [" + rows[n].want + "]\n"),
              std::string::npos)
        << rows[n].statements << " " << rows[n].expr << "\n" << log;
  // These come from "@probe", which the last row runs on inner, so SELF there is a gui with a
  // sibling and uncles.
  for (const char *line : {"bt!: sibling 1\n", "bt!: uncle 1\n", "bt!: no sibling -1\n",
                           "bt!: no uncle -1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // The failed lookups of "zz" also log an error, headed by the script or gui and the label they
  // ran in. The last line belongs to GuiAppendChild(x, c), refused because x was already under c.
  const std::string err = game.Read("error.log");
  for (const char *line :
       {"err: In autoexec.q7@boot:\nerr: FnGuiChildByName: No such child zz for menu.gl\n",
        "err: In menu.gl/a/inner@probe:\nerr: FnGuiSiblingByName: No such sibling zz for "
        "menu.gl/a/inner\n",
        "err: In menu.gl/a/inner@probe:\nerr: FnGuiUncleByName: No such uncle zz for "
        "menu.gl/a/inner\n",
        "err: GuiAddChild: menu.gl/c cannot become a child of loose, it contains it\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
}

TEST(GuiE2E, ALayerCannotBeMovedFromItsOwnCreate) {
  // A layer's "@create" runs before its "@LOADED" has: the move is refused there, and
  // works once the layer is loaded.
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    ResByName(\"one.gl\");\n    GuiToBack(ResByName(\"two.gl\"));\n"
                 "    LogStr(0, \"in front of %s\\n\", ResName(GuiNext(ResByName(\"two.gl\"))));\n  }\n}\n"},
                {"one.gl.p", "{ }"},
                {"two.gl.p", "{ ScriptID = \"two.q7\"; }"},
                {"two.q7", "{\n  @create { GuiToBack(SELF); }\n}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(game.Read("error.log")
                .find("err: GuiToBack: gui 'two.gl' cannot be moved (in draw order) until after "
                      "its @loaded event.\n"),
            std::string::npos)
      << game.Read("error.log");
  // The back is the start of the chain, so after the move one.gl follows two.gl. The script makes
  // this call when ResByName has returned, by which time two.gl is loaded.
  EXPECT_NE(game.Read("boot.log").find("bt!: in front of one.gl\n"), std::string::npos)
      << game.Read("boot.log");
}

}  // namespace
