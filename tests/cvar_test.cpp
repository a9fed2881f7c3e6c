/*
 * Checks the console variables from outside: how text picks a type, what typed access does on a
 * mismatch, where the name and table limits lie, and how archived variables reach autoexec.cfg and
 * come back. The ConsoleTest cases call the CVar functions directly and then read the files these
 * leave behind. Fatal stops and the failed rewrite run in a child process, so the parent keeps its
 * own table and can still inspect what the child wrote. The CVarEngine cases start the whole
 * engine instead and judge it by exit status, error.log and the rewritten file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "console_fixture.h"
#include "core/command.h"
#include "core/cvar.h"
#include "e2e.h"
#include "twins.h"

// For a name not seen before the text decides: a number without a dot gives an int, one dot a
// float, the rest a string. At the edges a lone "-" is an int of 0, "1.2.3" has a dot too many and
// stays text, and 99999999999 is held at the largest int, 2147483647.
TEST_F(ConsoleTest, SetOnNewNameChoosesTypeFromText) {
  struct {
    const char *text;
    u32 type;
    const char *value;
  } cases[] = {
      {"3", CVAR_TYPE_INT, "3"},          {"3.5", CVAR_TYPE_FLOAT, "3.500000"},
      {"-", CVAR_TYPE_INT, "0"},          {"3.", CVAR_TYPE_FLOAT, "3.000000"},
      {"1.2.3", CVAR_TYPE_STRING, "1.2.3"}, {"-12", CVAR_TYPE_INT, "-12"},
      {"99999999999", CVAR_TYPE_INT, "2147483647"}, {"fast", CVAR_TYPE_STRING, "fast"},
  };
  int n = 0;
  for (auto &c : cases) {
    // A new name per case is needed, because a variable that exists already would keep its type.
    // The number is the case's index, so "3.5" lands in v1 and "-12" in v5, which the lookups
    // below the loop use.
    std::string name = "v" + std::to_string(n++);
    CVar *v = CVarSet(name.c_str(), c.text);
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->type, c.type) << c.text;
    EXPECT_STREQ(CVarGetStr(v), c.value) << c.text;
  }
  // Stored as v5 and found as V5: lookup ignores case.
  EXPECT_EQ(CVarGetInt(CVarFind("V5")), -12);
  EXPECT_FLOAT_EQ(CVarGetFloat(CVarFind("v1")), 3.5f);
  EXPECT_EQ(CVarSet(nullptr, "1"), nullptr);
  EXPECT_EQ(CVarSet("x", nullptr), nullptr);
}

TEST_F(ConsoleTest, SetKeepsTypeAndOldNumberOnBadText) {
  CVar *i = CVarSet("count", "7");
  // No number can be read from "abc", so the 7 stays. The upper-case spelling reaches the same
  // variable.
  CVarSet("COUNT", "abc");
  EXPECT_EQ(CVarGetInt(i), 7);
  EXPECT_STREQ(CVarGetStr(i), "7");
  // The int keeps its type and the fraction is cut, not rounded: 12.9 becomes 12.
  CVarSet("count", "12.9");
  EXPECT_STREQ(CVarGetStr(i), "12");
  CVar *f = CVarSet("speed", "1.5");
  CVarSet("speed", "x");
  EXPECT_STREQ(CVarGetStr(f), "1.500000");
  CVarSet("speed", "2");
  EXPECT_STREQ(CVarGetStr(f), "2.000000");
  CVar *s = CVarSet("word", "hello");
  // Text that looks like an int does not turn an existing string variable into one.
  CVarSet("word", "42");
  EXPECT_EQ(s->type, (u32)CVAR_TYPE_STRING);
  EXPECT_STREQ(CVarGetStr(s), "42");
  // count, speed and word; the COUNT spelling added no fourth entry.
  EXPECT_EQ(CVarCount(), 3);
}

TEST_F(ConsoleTest, CreateKeepsEarlierValueOfSameTypeAndConvertsOthers) {
  // A value set before its creator runs wins over the creator's default when the types agree: 30
  // stays and 16 is ignored, while the flags come from the creator.
  CVarSet("framerate", "30");
  CVar *v = CVarCreateInt("framerate", 16, 2);
  EXPECT_EQ(CVarGetInt(v), 30);
  EXPECT_EQ(v->flags, 2u);
  // "fast" made this a string, so the int creator changes the type and falls back to its own
  // default, 16.
  CVarSet("mode", "fast");
  CVar *m = CVarCreateInt("mode", 16, 3);
  EXPECT_EQ(m->type, (u32)CVAR_TYPE_INT);
  EXPECT_EQ(CVarGetInt(m), 16);
  EXPECT_STREQ(CVarGetStr(m), "16");
  // The variable is changed in place, so a pointer obtained earlier still refers to it after the
  // type has changed.
  CVar *f = CVarCreateFloat("mode", 0.5f, 0);
  EXPECT_EQ(f, m);
  EXPECT_STREQ(CVarGetStr(f), "0.500000");
  CVar *s = CVarCreateStr("mode", "english", 2);
  EXPECT_STREQ(CVarGetStr(s), "english");
  EXPECT_EQ(CVarCreateStr("mode", "other", 0)->value, s->value);
  EXPECT_STREQ(CVarGetStr(s), "english");
  EXPECT_EQ(CVarCreateInt(nullptr, 1, 0), nullptr);
}

TEST_F(ConsoleTest, TypedAccessIgnoresOtherTypes) {
  CVar *f = CVarCreateFloat("f", 2.5f, 0);
  CVar *s = CVarCreateStr("s", "text", 0);
  CVar *i = CVarCreateInt("i", 4, 0);
  // A getter of the wrong type answers zero and a setter of the wrong type changes nothing;
  // neither converts.
  EXPECT_EQ(CVarGetInt(f), 0);
  EXPECT_FLOAT_EQ(CVarGetFloat(i), 0.0f);
  CVarSetInt(s, 5);
  CVarSetFloat(i, 1.0f);
  CVarSetStr(f, "no");
  EXPECT_STREQ(CVarGetStr(s), "text");
  EXPECT_STREQ(CVarGetStr(i), "4");
  EXPECT_STREQ(CVarGetStr(f), "2.500000");
  CVarSetInt(nullptr, 1);
  EXPECT_STREQ(CVarGetStr(nullptr), "");
  // String values are cut to 255 characters, here from 300.
  CVarSetStr(s, std::string(300, 'x').c_str());
  EXPECT_EQ(strlen(CVarGetStr(s)), 255u);
  // Changing the type drops the old value instead of converting it: the int 4 reads 0.000000 and
  // the float 2.5 becomes an empty string.
  CVarSetType(i, CVAR_TYPE_FLOAT);
  EXPECT_STREQ(CVarGetStr(i), "0.000000");
  CVarSetType(f, CVAR_TYPE_STRING);
  EXPECT_STREQ(CVarGetStr(f), "");
}

TEST_F(ConsoleTest, NamesOfSixtyFourCharactersKeepSixtyThreeAndLongerOnesAreFatal) {
  // The fast style forks at the EXPECT_EXIT itself. The threadsafe style would start the test
  // program anew, and its error.log need not land where the parent looks.
  testing::FLAGS_gtest_death_test_style = "fast";  // the child writes into this directory
  std::string name63(63, 'n');
  EXPECT_STREQ(CVarCreateInt(name63.c_str(), 1, 0)->name, name63.c_str());
  EXPECT_EQ(CVarFind(name63.c_str()), CVarFind(std::string(63, 'N').c_str()));
  // 64 characters: the first 63 are stored, and the whole name finds the variable again.
  std::string name64 = std::string(63, 'm') + "X";
  // The X is the 64th character and is not stored. Lookup by the full name must still match the
  // stored 63, or the create and set calls below would add further variables and the count would
  // pass 2.
  CVar *v = CVarSet(name64.c_str(), "5");
  ASSERT_TRUE(v);
  EXPECT_STREQ(v->name, std::string(63, 'm').c_str());
  EXPECT_EQ(CVarFind(name64.c_str()), v);
  EXPECT_EQ(CVarCreateInt(name64.c_str(), 9, 0), v);
  CommandExec(("set " + name64 + " 7").c_str());
  EXPECT_EQ(CVarGetInt(CVarFind(name64.c_str())), 7);
  EXPECT_EQ(CVarCount(), 2);
  EXPECT_EQ(ReadFile("error.log").find("too long"), std::string::npos);
  // One character more, 65 in all, is where the fatal stop begins.
  EXPECT_EXIT(CVarCreateInt((std::string(64, 'k') + "X").c_str(), 1, 0), testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadFile("error.log").find("err: CVarAlloc: cvarName too long\n"), std::string::npos);
}

TEST_F(ConsoleTest, TheTwoHundredFiftySixthVariableIsFatal) {
  testing::FLAGS_gtest_death_test_style = "fast";  // the child writes into this directory
  // v0 to v254 make 255 variables, the most the table takes.
  for (int i = 0; i < 255; i++) CVarCreateInt(("v" + std::to_string(i)).c_str(), i, 0);
  EXPECT_EQ(CVarCount(), 255);
  EXPECT_EQ(CVarGetInt(CVarFind("v254")), 254);
  EXPECT_EXIT(CVarSet("one_more", "1"), testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadFile("error.log").find("err: CVarAlloc: overflowed cvar table\n"),
            std::string::npos);
}

// The variables are created out of order to show that the output is sorted. Strings are written in
// quotes with inner quotes doubled, numbers bare, and "hidden" is left out for want of the archive
// flag.
TEST_F(ConsoleTest, UnInitWritesArchivedVariablesInNameOrder) {
  CVarCreateInt("zeta", 3, CVAR_FLAG_ARCHIVE);
  CVarCreateStr("Alpha", "say \"hi\"", CVAR_FLAG_ARCHIVE | 1);
  CVarCreateFloat("beta", 0.25f, CVAR_FLAG_ARCHIVE);
  CVarCreateInt("hidden", 1, 1);
  CVarCreateStr("gamma", "", CVAR_FLAG_ARCHIVE);
  Put("autoexec.cfg", "bind a quit\n// comment\nset old 1\n");
  // Initialisation is counted. This second CVarInit means that the first CVarUnInit below only
  // lowers the count and leaves the file alone; the next one reaches 0 and writes it.
  CVarInit();
  CVarUnInit();
  EXPECT_EQ(ReadFile("autoexec.cfg"), "bind a quit\n// comment\nset old 1\n");
  CVarUnInit();
  EXPECT_EQ(ReadFile("autoexec.cfg"),
            "set Alpha \"say \"\"hi\"\"\"\n"
            "set beta 0.250000\n"
            "set gamma \"\"\n"
            "set zeta 3\n");
  EXPECT_NE(ReadFile("boot.log").find("CVarUnInit: UnInitializing CVar Support\n"),
            std::string::npos);
  CVarUnInit();  // the count is 0 already: nothing happens
}

TEST_F(ConsoleTest, SavedValuesReadBackThroughSet) {
  const char *values[] = {"hi\"", "\"x", "a\"b c", "\"\"", "two words", "tab\there"};
  int n = 0;
  for (const char *v : values)
    CVarCreateStr(("s" + std::to_string(n++)).c_str(), v, CVAR_FLAG_ARCHIVE);
  // A line break would end the "set" line and run the rest as a command at the next start.
  CVarCreateStr("evil", "x\nquit\r\nexec other.cfg", CVAR_FLAG_ARCHIVE);
  // A name with a blank has to be quoted in the file too. CVarSet does not archive what it makes,
  // so the flag is added by hand.
  CVarSet("my var", "5");
  CVarFind("my var")->flags |= CVAR_FLAG_ARCHIVE;
  CVarUnInit();
  std::string saved = ReadFile("autoexec.cfg");
  EXPECT_NE(saved.find("set evil \"xquitexec other.cfg\"\n"), std::string::npos);
  EXPECT_NE(saved.find("set \"my var\" 5\n"), std::string::npos);
  // Read the file back into a fresh index, as the next start does.
  CVarInit();
  CommandParseFile("autoexec.cfg");
  // Counting restarts so that s0 to s5 meet the same values again.
  n = 0;
  for (const char *v : values) {
    std::string name = "s" + std::to_string(n++);
    ASSERT_NE(CVarFind(name.c_str()), nullptr) << name;
    EXPECT_STREQ(CVarGetStr(CVarFind(name.c_str())), v) << name;
  }
  EXPECT_EQ(CVarGetInt(CVarFind("my var")), 5);
  EXPECT_STREQ(CVarGetStr(CVarFind("evil")), "xquitexec other.cfg");
}

TEST_F(ConsoleTest, FailedRewriteKeepsTheOldFile) {
  const std::string old = "set framerate 30\n";
  Put("autoexec.cfg", old);
  // Each line holds a value of 200 characters, so the file needs over 20000 bytes, far more than
  // the 4096 the child may write.
  for (int i = 0; i < 100; i++)
    CVarCreateStr(("long_variable_name_" + std::to_string(i)).c_str(), std::string(200, 'v').c_str(),
                  CVAR_FLAG_ARCHIVE);
  // The child writes with a file-size limit far below what the variables need, as on a full disk.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Unless it is ignored, this signal ends the process at the limit; ignored, the write fails
    // with an error that CVarUnInit can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    CVarUnInit();
    // _exit skips the exit handlers and the fixture's teardown, which belong to the parent.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(ReadFile("autoexec.cfg"), old);
  EXPECT_FALSE(TwinLeft("autoexec.cfg.tmp"));
  EXPECT_NE(ReadFile("error.log").find(
                "err: Unable to write autoexec.cfg: File too large - the old file is kept\n"),
            std::string::npos);
  // Without the limit the same rewrite goes through.
  CVarUnInit();
  EXPECT_NE(ReadFile("autoexec.cfg").find("set long_variable_name_99 \"vvv"), std::string::npos);
}

TEST(CVarEngine, AutoexecSurvivesARestartByteIdentical) {
  E2EGame game({{"autoexec.q7", "{\n}\n"},
                {"autoexec.cfg",
                 "// my settings\n"
                 "set LANGUAGE \"german\"\n"
                 "set greeting \"say \"\"hi\"\" now\"\n"
                 "bind a quit\n"
                 "set framerate fast\n"
                 "set SCREEN_MAX_X 320\n"
                 "set aRatio 0.5\n"}});
  E2EResult first = game.Run({"set typed 1", "quit"});
  ASSERT_EQ(first.status, 0);
  std::string saved = game.Read("autoexec.cfg");
  // Comments, commands and bindings are not kept; typed variables are not archived.
  EXPECT_EQ(saved.find("//"), std::string::npos);
  EXPECT_EQ(saved.find("bind"), std::string::npos);
  EXPECT_EQ(saved.find("typed"), std::string::npos);
  // A word for an int variable comes back as the default of its creator.
  EXPECT_NE(saved.find("set framerate 16\n"), std::string::npos);
  EXPECT_NE(saved.find("set LANGUAGE \"german\"\n"), std::string::npos);
  EXPECT_NE(saved.find("set greeting \"say \"\"hi\"\" now\"\n"), std::string::npos);
  EXPECT_NE(saved.find("set SCREEN_MAX_X 320\n"), std::string::npos);
  EXPECT_LT(saved.find("set aRatio 0.500000\n"), saved.find("set audio_channelnum 8\n"));
  // The second run starts from what the first one wrote, so a value altered by loading or saving,
  // such as quotes doubled twice, would show as a difference.
  ASSERT_EQ(game.Run({"quit"}).status, 0);
  EXPECT_EQ(game.Read("autoexec.cfg"), saved);
}

TEST(CVarEngine, TheTwoHundredFiftySixthVariableEndsTheEngine) {
  std::string many;
  // 300 set lines are more than the table holds, so the engine stops while it is still reading its
  // settings.
  for (int i = 0; i < 300; i++) many += "set v" + std::to_string(i) + " " + std::to_string(i) + "\n";
  E2EGame game({{"autoexec.q7", "{\n}\n"}, {"autoexec.cfg", many}});
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(game.Read("error.log").find("err: CVarAlloc: overflowed cvar table\n"), std::string::npos);
  // The fatal stop does not rewrite the file.
  EXPECT_EQ(game.Read("autoexec.cfg"), many);
}
