/*
 * Checks how console commands are registered, looked up, run from typed text and run from files.
 * The ConsoleTest cases call the command functions directly, while the CommandEngine cases start
 * the real engine and read the logs and the config it leaves behind. In the direct cases Record is
 * the usual handler: it notes each call in two shared lists, which are then compared with what the
 * text should have run. Those lists outlive a test, so a test that reads them clears them first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "core/command.h"
#include "core/cvar.h"
#include "e2e.h"

namespace {

// One "name|arguments" entry for each call of Record, in the order the commands ran.
std::vector<std::string> calls;
// The value of commandFromFile during the call at the same index in calls. It has to be sampled
// inside the handler, because the flag is back at its old value once CommandParseFile returns.
std::vector<int> fromFile;

// Records the stored name, not the typed one, which matters when a long name was cut at
// registration. A command typed without arguments arrives here with an empty string, giving
// "rec|".
void Record(Command *c, const char *args) {
  calls.push_back(std::string(c->name) + "|" + args);
  fromFile.push_back(commandFromFile);
}

}  // namespace

TEST_F(ConsoleTest, ExecFindsCommandByExactNameAndPassesArguments) {
  calls.clear();
  fromFile.clear();
  CommandRegister("rec", Record);
  // A command without a handler is still found, so running it prints no message and does nothing.
  CommandRegister("silent", nullptr);
  CommandExec("rec   one \"two three\"  ");
  CommandExec("\"rec\" quoted");
  CommandExec("  rec");
  CommandExec("REC upper");
  CommandExec("silent args");
  CommandExec("");
  CommandExec(nullptr);
  // Blanks between name and arguments are dropped, but trailing blanks and quotes inside the
  // arguments are kept. Quotes around the name itself are removed before the lookup.
  EXPECT_EQ(calls, (std::vector<std::string>{"rec|one \"two three\"  ", "rec|quoted", "rec|"}));
  // Only "REC upper" causes this message, since names are matched with regard to case. Empty and
  // null text are ignored silently.
  EXPECT_EQ(ConsoleText(), "No such command.\n\n");
}

TEST_F(ConsoleTest, ParseFileRunsLinesAndSkipsComments) {
  calls.clear();
  fromFile.clear();
  CommandRegister("rec", Record);
  // Covers the line endings \r\n, \n and a lone \r, blank lines, and a last line with no ending.
  // Slashes mark a comment only in the first column.
  Put("cmds.cfg", "rec a\r\n\r\n//rec skipped\n  //rec\nrec b\rrec c\n\nrec last");
  commandFromFile = 0;
  CommandParseFile("cmds.cfg");
  EXPECT_EQ(calls, (std::vector<std::string>{"rec|a", "rec|b", "rec|c", "rec|last"}));
  EXPECT_EQ(fromFile, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(commandFromFile, 0);
  // The line with blanks before its slashes ran as the command "//rec".
  EXPECT_EQ(ConsoleText(), "No such command.\n\n");
}

TEST_F(ConsoleTest, ParseFileOfMissingOrEmptyFileLogsAndKeepsFlag) {
  calls.clear();
  fromFile.clear();
  CommandRegister("rec", Record);
  // A file with no content is reported in the same words as one that does not exist.
  Put("empty.cfg", "");
  commandFromFile = 0;
  CommandParseFile("missing.cfg");
  CommandParseFile("empty.cfg");
  CommandParseFile(nullptr);
  EXPECT_EQ(commandFromFile, 0);
  std::string boot = ReadFile("boot.log");
  EXPECT_NE(boot.find("bt!: CommandParseFile: missing.cfg - XFILE_STATUS_FILENOTFOUND: file not found\n"),
            std::string::npos);
  EXPECT_NE(boot.find("bt!: CommandParseFile: empty.cfg - XFILE_STATUS_FILENOTFOUND: file not found\n"),
            std::string::npos);
  // Nested inside a file, a missing file leaves the flag at 1.
  Put("outer.cfg", "exec missing.cfg\nrec after\n");
  CommandParseFile("outer.cfg");
  EXPECT_EQ(fromFile, (std::vector<int>{1}));
}

TEST_F(ConsoleTest, ParseFileDropsTheTailOfOverlongLines) {
  calls.clear();
  fromFile.clear();
  CommandRegister("rec", Record);
  std::string head = "rec " + std::string(1019, 'h');  // 1023 characters: kept whole
  // The first 1023 characters are "rec " and 1019 of the x's, so the other 481 and " tail" are
  // dropped and do not run as a command of their own.
  std::string longLine = "rec " + std::string(1500, 'x') + " tail";
  // The handler gets a C string, so its arguments end at the NUL and the y's never show.
  std::string nulLine = std::string("rec n") + std::string(1, '\0') + std::string(2000, 'y');
  Put("long.cfg", head + "\n" + longLine + "\n" + nulLine + "\nrec next\n" + head);
  CommandParseFile("long.cfg");
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "rec|" + std::string(1019, 'h'));
  EXPECT_EQ(calls[1], "rec|" + std::string(1019, 'x'));
  EXPECT_EQ(calls[2], "rec|n");
  EXPECT_EQ(calls[3], "rec|next");
  EXPECT_EQ(calls[4], calls[0]);
  std::string warning = "wrn: CommandParseFile: long.cfg - line longer than 1023 characters cut\n";
  EXPECT_EQ(ConsoleText(), warning + warning + warning + "\n");
}

TEST_F(ConsoleTest, SelfExecutingFilesStopAtTheNestingLimit) {
  calls.clear();
  fromFile.clear();
  CommandRegister("rec", Record);
  Put("a.cfg", "rec a\nexec b.cfg\n");
  Put("b.cfg", "exec a.cfg\n");
  CommandParseFile("a.cfg");
  // The two files take turns, so a.cfg is open at depths 1, 3, 5 up to 15 and records 8 calls for
  // a limit of 16. The refused 17th file is a.cfg again, as the message below says.
  EXPECT_EQ(calls.size(), (size_t)COMMAND_FILE_MAX_DEPTH / 2);
  EXPECT_EQ(commandFromFile, 0);
  EXPECT_NE(ReadFile("error.log").find("err: CommandParseFile: a.cfg - files nested deeper than 16, not run\n"),
            std::string::npos);
  // The limit counts files open at once, not files run one after another.
  calls.clear();
  Put("c.cfg", "rec c\n");
  std::string many;
  // 40 is well over the limit of 16, but no more than two files are open at once: many.cfg and one
  // c.cfg.
  for (int i = 0; i < 40; i++) many += "exec c.cfg\n";
  Put("many.cfg", many);
  CommandParseFile("many.cfg");
  EXPECT_EQ(calls.size(), 40u);
}

TEST_F(ConsoleTest, CommandTableLimitsAreFatal) {
  calls.clear();
  fromFile.clear();
  testing::FLAGS_gtest_death_test_style = "fast";  // the child writes into this directory
  std::string name63(63, 'c');
  ASSERT_NE(CommandRegister(name63.c_str(), Record), nullptr);
  EXPECT_EQ(CommandFind(name63.c_str())->handler, Record);
  // 64 characters: the first 63 are stored, and the whole name finds and runs the command.
  std::string name64 = std::string(63, 'd') + "X";
  Command *c = CommandRegister(name64.c_str(), Record);
  ASSERT_TRUE(c);
  EXPECT_STREQ(c->name, std::string(63, 'd').c_str());
  EXPECT_EQ(CommandFind(name64.c_str()), c);
  calls.clear();
  CommandExec((name64 + " arg").c_str());
  EXPECT_EQ(calls, (std::vector<std::string>{std::string(63, 'd') + "|arg"}));
  // 65 characters is fatal, one more than the name accepted above. The exit happens in a child
  // process, so this test goes on with its own table unchanged, and it can read the error.log the
  // child wrote.
  EXPECT_EXIT(CommandCreate((std::string(64, 'e') + "X").c_str()), testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadFile("error.log").find("err: CommandCreate: commandName too long\n"),
            std::string::npos);
  // Fills the table to its last slot, so that one more command must overflow it. The count grows
  // with each new command, which keeps the generated names distinct.
  while (CommandCount() < COMMAND_TABLE_SIZE)
    CommandCreate(("cmd" + std::to_string(CommandCount())).c_str());
  EXPECT_EXIT(CommandCreate("overflow"), testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadFile("error.log").find("err: CommandCreate: overflowed command table\n"),
            std::string::npos);
}

TEST_F(ConsoleTest, ButtonCommandsHoldAnIntVariable) {
  CVar *jump = CVarCreateInt("jump", 0, 0);
  // One call makes both "+jump" and "-jump" and returns the "-" one.
  Command *up = CommandCreateButton("jump");
  ASSERT_NE(up, nullptr);
  EXPECT_STREQ(up->name, "-jump");
  CommandExec("+jump");
  CommandExec("+jump");
  // Each "+" adds one, but a single "-" sets the variable to 0 instead of taking one away.
  EXPECT_EQ(CVarGetInt(jump), 2);
  CommandExec("-jump");
  EXPECT_EQ(CVarGetInt(jump), 0);
  // Not an int, or no variable at all: nothing happens.
  CVar *s = CVarCreateStr("word", "w", 0);
  CommandCreateButton("word");
  CommandCreateButton("nothing");
  CommandExec("+word");
  CommandExec("+nothing");
  EXPECT_STREQ(CVarGetStr(s), "w");
  // Existing commands of either name are left as they are.
  CommandRegister("+mine", Record);
  // Only "-mine" is new here. The second call below finds both names taken and returns the
  // existing "-mine".
  CommandCreateButton("mine");
  EXPECT_EQ(CommandFind("+mine")->handler, Record);
  EXPECT_EQ(CommandCreateButton("mine"), CommandFind("-mine"));
}

TEST(CommandEngine, ExecOfMissingFileIsLogged) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}, {"more.cfg", "set fromexec 7\n"}});
  E2EResult r = game.Run({"exec nofile.cfg", "exec more.cfg", "quit"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(game.Read("boot.log").find(
                "bt!: CommandParseFile: nofile.cfg - XFILE_STATUS_FILENOTFOUND: file not found\n"),
            std::string::npos);
  // A missing "autoexec.cfg" is the same open failure, and what "exec" ran is archived.
  EXPECT_NE(game.Read("boot.log").find("CommandParseFile: autoexec.cfg - XFILE_STATUS_FILENOTFOUND"),
            std::string::npos);
  // The run was given no autoexec.cfg, so the one read here was written by the engine.
  EXPECT_NE(game.Read("autoexec.cfg").find("set fromexec 7\n"), std::string::npos);
}

TEST(CommandEngine, BindsAndSelfExecInAutoexecAreSafeAtStartUp) {
  // The file runs itself again as its last line, so start-up has to get past the nesting limit
  // before quit is typed.
  E2EGame game({{"autoexec.q7", "{\n}\n"},
                {"autoexec.cfg", "bind F1 quit\nbind nokey quit\nset runs 1\nexec autoexec.cfg\n"}});
  E2EResult r = game.Run({"quit"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(game.Read("warning.log").find("wrn: Bind: no key named nokey - nothing bound\n"),
            std::string::npos);
  EXPECT_NE(game.Read("error.log").find(
                "err: CommandParseFile: autoexec.cfg - files nested deeper than 16, not run\n"),
            std::string::npos);
  // The file supplied had bind lines, so their absence shows that it was rewritten without them,
  // while the set line was kept.
  EXPECT_EQ(game.Read("autoexec.cfg").find("bind"), std::string::npos);
  EXPECT_NE(game.Read("autoexec.cfg").find("set runs 1\n"), std::string::npos);
}
