/*
 * Types console commands through CommandExec and checks what they change: variables and their
 * flags, the console text and the running flag of the main loop. The listing tests compare the
 * whole console text, so order, padding and the closing count line all matter. The frame step is
 * tested on a complete engine run instead, because its effect shows in the frame total logged at
 * shutdown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "core/command.h"
#include "core/cvar.h"
#include "core/system.h"
#include "e2e.h"

TEST_F(ConsoleTest, SetArchivesOnlyFromFiles) {
  // A typed "set" creates the variable with no flags. The same command read from the file below
  // changes the value and adds the archive flag.
  CommandExec("set speed 5");
  EXPECT_EQ(CVarFind("speed")->flags, 0u);
  // An empty quoted value is a value, as the shutdown writes an emptied text; only
  // a missing token is missing.
  Put("settings.cfg",
            "set speed 6\nset name two words\nset full \"two words\"\nset GAMEPATH \"\"\n");
  CommandParseFile("settings.cfg");
  ASSERT_NE(CVarFind("GAMEPATH"), nullptr);
  EXPECT_STREQ(CVarGetStr(CVarFind("GAMEPATH")), "");
  EXPECT_EQ(CVarFind("GAMEPATH")->flags, (u32)CVAR_FLAG_ARCHIVE);
  EXPECT_EQ(CVarGetInt(CVarFind("speed")), 6);
  EXPECT_EQ(CVarFind("speed")->flags, (u32)CVAR_FLAG_ARCHIVE);
  // Without quotes only the first word becomes the value; the rest of the line is ignored.
  EXPECT_STREQ(CVarGetStr(CVarFind("name")), "two");
  EXPECT_STREQ(CVarGetStr(CVarFind("full")), "two words");
  CommandExec("set full \"\"");
  EXPECT_STREQ(CVarGetStr(CVarFind("full")), "");
  // After a file that cannot be opened, typed lines are not archived.
  CommandExec("exec nothere.cfg");
  CommandExec("set typed 1");
  EXPECT_EQ(CVarFind("typed")->flags, 0u);
  CommandExec("set");
  CommandExec("set lonely");
  // Trailing blanks do not count as an empty value. All three lines print the usage, and no
  // variable is created.
  CommandExec("set lonely   ");
  EXPECT_EQ(CVarFind("lonely"), nullptr);
  EXPECT_EQ(ConsoleText(),
            "bt!: CommandParseFile: nothere.cfg - XFILE_STATUS_FILENOTFOUND: file not found\n"
            "Usage: Set <cvar> <value>.\nUsage: Set <cvar> <value>.\nUsage: Set <cvar> <value>.\n\n");
}

TEST_F(ConsoleTest, ListsFilterByPrefixWithoutCase) {
  CVarCreateInt("alpha", 1, CVAR_FLAG_ARCHIVE);
  CVarCreateStr("AlsoHere", "yes", 0);
  CVarCreateFloat("beta", 0.5f, 3);
  // The prefix picks which variables are listed, but the count below them is that of all
  // variables, 3 and not 2.
  CommandExec("cvarlist al");
  CommandExec("cvarlist");
  // "Bx" shares only its first letter with the prefix "BI" and must be missing from the list.
  CommandRegister("Bx", nullptr);
  CommandRegister("bindall", nullptr);
  CommandExec("cmdlist BI");
  CommandExec("? q");
  EXPECT_EQ(ConsoleText(),
            "[2] alpha                     1\n"
            "[0] AlsoHere                  yes\n"
            "3 cvars\n"
            "[2] alpha                     1\n"
            "[0] AlsoHere                  yes\n"
            "[3] beta                      0.500000\n"
            "3 cvars\n"
            "bind\n"
            "bindall\n"
            "bindclear\n"
            "bindlist\n" +
                CommandTableCountLine() +
                "quit\n" +
                CommandTableCountLine() +
                "\n");
}

TEST_F(ConsoleTest, QuitEndsTheMainLoop) {
  // Set first, so that the 0 expected below can come only from the command.
  systemRunning = 1;
  CommandExec("quit");
  EXPECT_EQ(systemRunning, 0);
  EXPECT_NE(ReadFile("boot.log").find("SystemQuit: Normal shutdown\n"), std::string::npos);
}

// Any value other than 0 counts as on, so 7 and -1 both go to 0 rather than being negated.
TEST_F(ConsoleTest, ToggleConsoleFlipsDebugConsole) {
  cvarDebugConsole = CVarCreateInt("DebugConsole", 0, 0);
  const struct {
    const char *before;
    i32 after;
  } cases[] = {{"0", 1}, {"1", 0}, {"7", 0}, {"-1", 0}};
  for (const auto &c : cases) {
    CVarSet("DebugConsole", c.before);
    CommandExec("toggleconsole");
    EXPECT_EQ(CVarGetInt(cvarDebugConsole), c.after) << c.before;
  }
}

// With "freeze" set from "autoexec.cfg" the loop never ticks by itself, so the
// frame total at shutdown counts exactly the typed steps.
TEST(NextFrameCommand, StepsOneTickWhileFrozen) {
  const struct {
    std::vector<std::string> lines;
    const char *frames;
  } cases[] = {
      {{}, "Total frames was 0 ("},
      {{"nf"}, "Total frames was 1 ("},
      {{"nextframe", "nf", "nextframe"}, "Total frames was 3 ("},
  };
  for (const auto &c : cases) {
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n  }\n}\n"}, {"autoexec.cfg", "set freeze 1\n"}});
    std::vector<std::string> input = {"!wait boot.log startup complete"};
    input.insert(input.end(), c.lines.begin(), c.lines.end());
    // The pause gives a loop that is wrongly ticking time to add frames, which would make the
    // total too high.
    input.insert(input.end(), {"!sleep 300", "quit"});
    E2EResult r = game.Run(input);
    EXPECT_EQ(r.status, 0);
    std::string boot = game.Read("boot.log");
    // The bracket at the end of the expected text closes the number, so a total of 10 cannot pass
    // for 1.
    EXPECT_NE(boot.find(c.frames), std::string::npos) << c.frames << "\n" << boot;
  }
}
