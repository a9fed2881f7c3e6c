// Settings and scripts that used to fail silently: a byte-order mark in front of a
// file, a setting that is not a number, a comment that swallows a label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

const char *kEmptyBoot = "{\n}\n";
const char *kBom = "\xEF\xBB\xBF";

// The mark made the first line vanish, and the rewrite at shutdown then dropped the
// setting for good.
TEST(SettingsE2E, AByteOrderMarkedAutoexecKeepsItsSettingAcrossARestart) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}, {"autoexec.cfg", std::string(kBom) + "set framerate 20\n"}});
  for (int run = 0; run < 2; run++) {
    E2EResult r = game.Run({"quit"}, 10000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(game.Read("autoexec.cfg").find("set framerate 20\n"), std::string::npos)
        << run << "\n" << game.Read("autoexec.cfg");
  }
  EXPECT_NE(game.Read("boot.log").find("bt!: ms per frame is 50\n"), std::string::npos);
}

TEST(SettingsE2E, ASettingThatIsNotANumberIsNamedInAWarning) {
  E2EGame game({{"autoexec.q7", kEmptyBoot}, {"q7.ini", "codeMaxInstr=abc\n"}});
  E2EResult r = game.Run({"quit"}, 10000);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(game.Read("warning.log")
                .find("wrn: INIGetInt: q7.ini - codeMaxInstr=abc is not a number; it reads as 0\n"),
            std::string::npos)
      << game.Read("warning.log");
}

// Text between labels becomes part of the next label; the event then never runs. A
// label without "@" is a data entry and stays quiet.
TEST(SettingsE2E, ALabelHoldingAnAtSignAfterItsStartIsNamedInAWarning) {
  E2EGame game({{"autoexec.q7",
                 "{\n  // note\n  @BOOT\n  {\n    Log(LOG_BOOT, \"boot ran\\n\");\n  }\n"
                 "  name\n  {\n  }\n  @create\n  {\n  }\n}\n"}});
  E2EResult r = game.Run({"quit"}, 10000);
  EXPECT_EQ(r.status, 0);
  const std::string warnings = game.Read("warning.log");
  EXPECT_EQ(warnings,
            "wrn: ScriptRead: autoexec.q7 - label //note@BOOT holds an \"@\" after its first "
            "character and never runs (text between labels?)\n");
  EXPECT_EQ(game.Read("boot.log").find("boot ran"), std::string::npos);
}

// An archived text emptied is written as set NAME "" and read back as the empty
// text, archived still, so a later value is kept too; it used to read as a missing
// value, and the variable fell out of the file for good.
TEST(SettingsE2E, AnEmptiedTextSettingSurvivesRestartsAndTakesAValueAgain) {
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    LogStr(LOG_BOOT, \"motto [%s]\\n\", CVarGetStr(\"motto\"));\n  }\n}\n"},
                {"autoexec.cfg", "set motto \"hi\"\n"}});
  const struct {
    std::vector<std::string> input;
    const char *seen, *saved;
  } runs[] = {
      {{"set motto \"\"", "quit"}, "motto [hi]", "set motto \"\"\n"},
      {{"quit"}, "motto []", "set motto \"\"\n"},
      {{"set motto back", "quit"}, "motto []", "set motto \"back\"\n"},
  };
  for (const auto &run : runs) {
    E2EResult r = game.Run(run.input, 10000);
    ASSERT_EQ(r.status, 0) << run.saved << r.out;
    EXPECT_NE(game.Read("boot.log").find(run.seen), std::string::npos) << run.seen << "\n" << game.Read("boot.log");
    const std::string saved = game.Read("autoexec.cfg");
    EXPECT_NE(saved.find(run.saved), std::string::npos) << run.saved << "\n" << saved;
    EXPECT_NE(saved.find("set GAMEPATH \"\"\n"), std::string::npos) << saved;
  }
}

}  // namespace
