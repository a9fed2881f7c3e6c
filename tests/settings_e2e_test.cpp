// Settings and scripts that used to fail silently: a byte-order mark in front of a
// file, a setting that is not a number, a comment that swallows a label.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
