// The CSV, console-variable, command, key and file built-ins, each case run
// through a real boot script.
#include <gtest/gtest.h>

#include <string>

#include "fn_fixture.h"

namespace {

// Quoted cells, a short row padded with an empty cell and a header whose case the
// lookups ignore.
const std::vector<std::pair<std::string, std::string>> kTables = {
    {"items.csv", "Name,Price,Kind\nsword,100,weapon\n\"Shield, round\",75\nbow,x12,\"ranged\"\n"},
};

// Q7 source that FnRunCases pastes at the top of @BOOT, so the case expressions can use these
// names. notCsv is the boot script itself: a resource that exists but holds no table. none is
// declared and left unassigned, for the calls that get no resource at all.
const char *kTableSetup =
    "    resid t, notCsv, none;\n"
    "    t = ResByName(\"items.csv\");\n"
    "    notCsv = ResByName(\"autoexec.q7\");\n";

}  // namespace

// Rows count from 0 and leave out the header: sword is row 0, bow is row 2, so row 3 is the first
// past the end and the row count is 3. The empty Kind at row 1 is the padding of the short Shield
// row.
TEST(FnLibTest, CsvLookupsByColumnNameAndRow) {
  // A failed lookup gives "" as a string, 0 as an int and -1 from a search. An int result of 0 is
  // therefore ambiguous: the cell "x12", the absent column Weight and row 9 all give it.
  FnExpectCases(FnRunCases(
      {
          {'s', "CSVGetStr(t, \"Name\", 0)", "sword"},
          {'s', "CSVGetStr(t, \"nAME\", 1)", "Shield, round"},
          {'s', "CSVGetStr(t, \"KIND\", 2)", "ranged"},
          {'s', "CSVGetStr(t, \"Kind\", 1)", ""},
          {'s', "CSVGetStr(t, \"Weight\", 0)", ""},
          {'s', "CSVGetStr(t, \"Name\", 3)", ""},
          {'s', "CSVGetStr(t, \"Name\", -1)", ""},
          {'s', "CSVGetStr(t, NULL, 0)", ""},
          {'s', "CSVGetStr(notCsv, \"Name\", 0)", ""},
          {'s', "CSVGetStr(none, \"Name\", 0)", ""},
          {'i', "CSVGetInt(t, \"price\", 0)", "100"},
          {'i', "CSVGetInt(t, \"Price\", 1)", "75"},
          {'i', "CSVGetInt(t, \"Price\", 2)", "0"},
          {'i', "CSVGetInt(t, \"Weight\", 0)", "0"},
          {'i', "CSVGetInt(t, \"Price\", 9)", "0"},
          {'i', "CSVGetInt(notCsv, \"Price\", 0)", "0"},
          {'i', "CSVSearch(t, \"name\", \"BOW\")", "2"},
          {'i', "CSVSearch(t, \"Name\", \"shield, ROUND\")", "1"},
          {'i', "CSVSearch(t, \"Name\", \"axe\")", "-1"},
          {'i', "CSVSearch(t, \"Weight\", \"sword\")", "-1"},
          {'i', "CSVSearch(t, \"Name\", NULL)", "-1"},
          {'i', "CSVSearch(notCsv, \"Name\", \"sword\")", "-1"},
          {'i', "CSVGetRowCount(t)", "3"},
          {'i', "CSVGetRowCount(notCsv)", "0"},
          {'i', "CSVGetRowCount(none)", "0"},
      },
      kTableSetup, kTables));
}

// Each variable is set before the cases read it; the types follow from how it
// was created, so an int read of a string or float variable gives 0.
TEST(FnLibTest, ConsoleVariablesOfEachType) {
  // The first set fixes the type and later sets must fit it. Speed, made from "1.5", still reads
  // 1.500000 after the int 9, and Retyped keeps "word" after the int 5. Counted, made from "1",
  // takes 7 under another spelling of its name, and Level, made by an int, takes the string "12".
  FnExpectCases(FnRunCases(
      {
          {'s', "CVarGetStr(\"Greeting\")", "hello there"},
          {'s', "CVarGetStr(\"GREETING\")", "hello there"},
          {'i', "CVarGetInt(\"greeting\")", "0"},
          {'i', "CVarGetInt(\"Lives\")", "3"},
          {'s', "CVarGetStr(\"lives\")", "3"},
          {'i', "CVarGetInt(\"Speed\")", "0"},
          {'s', "CVarGetStr(\"Speed\")", "1.500000"},
          {'i', "CVarGetInt(\"Fresh\")", "-42"},
          {'s', "CVarGetStr(\"fresh\")", "-42"},
          {'i', "CVarGetInt(\"Retyped\")", "0"},
          {'s', "CVarGetStr(\"Retyped\")", "word"},
          {'i', "CVarGetInt(\"Counted\")", "7"},
          {'s', "CVarGetStr(\"Counted\")", "7"},
          {'i', "CVarGetInt(\"Level\")", "12"},
          {'s', "CVarGetStr(\"NoSuchVar\")", ""},
          {'i', "CVarGetInt(\"NoSuchVar\")", "0"},
          {'s', "CVarGetStr(NULL)", ""},
          {'i', "CVarGetInt(NULL)", "0"},
      },
      "    CVarSetStr(\"Greeting\", \"hello there\");\n"
      "    CVarSetStr(\"Lives\", \"3\");\n"
      "    CVarSetStr(\"Speed\", \"1.5\");\n"
      "    CVarSetInt(\"Speed\", 9);\n"
      "    CVarSetInt(\"Fresh\", -42);\n"
      "    CVarSetStr(\"Retyped\", \"word\");\n"
      "    CVarSetInt(\"Retyped\", 5);\n"
      "    CVarSetStr(\"Counted\", \"1\");\n"
      "    CVarSetInt(\"counted\", 7);\n"
      "    CVarSetInt(\"Level\", 1);\n"
      "    CVarSetStr(\"Level\", \"12\");\n"
      "    CVarSetStr(NULL, \"x\");\n"
      "    CVarSetInt(NULL, 1);\n"));
}

// Command runs a real console line; the published buttons are console commands
// that count an int variable up and reset it.
TEST(FnLibTest, CommandsRunConsoleLines) {
  // duck starts at 5 so that a reset can be told from a count down: +duck makes it 6, and -duck
  // must leave 0, where a decrement would leave 5. The cases read the variables later in the same
  // event, so each Command must have taken effect by then.
  FnRun run = FnRunCases(
      {
          {'i', "CVarGetInt(\"FromCommand\")", "42"},
          {'i', "CVarGetInt(\"jump\")", "2"},
          {'i', "CVarGetInt(\"duck\")", "0"},
      },
      "    Command(\"set FromCommand 42\");\n"
      "    CVarSetInt(\"jump\", 0);\n"
      "    CommandPublishCVar(\"jump\");\n"
      "    Command(\"+jump\");\n"
      "    Command(\"+jump\");\n"
      "    CVarSetInt(\"duck\", 5);\n"
      "    CommandPublishCVar(\"duck\");\n"
      "    Command(\"+duck\");\n"
      "    Command(\"-duck\");\n"
      "    Command(\"noSuchCommand 1\");\n"
      "    Command(NULL);\n"
      "    CommandPublishCVar(NULL);\n");
  // The expected exit status of 0 also covers the unknown command and the two NULL calls, which
  // have no case of their own: they must not end the run with an error.
  FnExpectCases(run);
}

// The three key cases all expect 0, so they show that odd key numbers are tolerated, not that a
// pressed key is noticed.
TEST(FnLibTest, KeysAndFiles) {
  // autoexec.q7 is found without being listed because FnRunCases writes it for each run.
  // sub/inner.txt creates the folder, so sub/absent.txt tests a missing file inside an existing
  // one.
  FnExpectCases(FnRunCases(
      {
          {'i', "InputKeyCheck(INPUT_SPACE)", "0"},
          {'i', "InputKeyCheck(-1)", "0"},
          {'i', "InputKeyCheck(512)", "0"},
          {'i', "FileExist(\"data.txt\")", "1"},
          {'i', "FileExist(\"sub/inner.txt\")", "1"},
          {'i', "FileExist(\"autoexec.q7\")", "1"},
          {'i', "FileExist(\"absent.txt\")", "0"},
          {'i', "FileExist(\"sub/absent.txt\")", "0"},
          {'i', "FileExist(\"\")", "0"},
          {'i', "FileExist(NULL)", "0"},
      },
      "", {{"data.txt", "x"}, {"sub/inner.txt", "y"}}));
}
