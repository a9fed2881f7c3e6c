// The string and string-table built-ins, each case run through a real boot script.
#include <gtest/gtest.h>

#include <string>

#include "fn_fixture.h"

namespace {

// A Q7 string constant of n copies of c (constants stop at 1000 characters).
std::string Repeat(char c, int n) { return "\"" + std::string(n, c) + "\""; }

}  // namespace

TEST(FnStrTest, NumbersAsText) {
  // Grouping applies to positive numbers only: -1234 stays without a comma. IntToDecimalStr
  // divides by its second argument and pads the remainder to the divisor's width, so 7 over 1000
  // is 0.007. For -5 over 10 the whole part is 0 and cannot hold the sign, which must be written
  // separately. A divisor of 0 gives empty text.
  FnExpectCases(FnRunCases({
      {'s', "IntToStr(-17)", "-17"},
      {'s', "IntToCommaStr(999)", "999"},
      {'s', "IntToCommaStr(1000)", "1,000"},
      {'s', "IntToCommaStr(1234567)", "1,234,567"},
      {'s', "IntToCommaStr(1000001)", "1,000,001"},
      {'s', "IntToCommaStr(2147483647)", "2,147,483,647"},
      {'s', "IntToCommaStr(-1234)", "-1234"},
      {'s', "IntToDecimalStr(1234, 100)", "12.34"},
      {'s', "IntToDecimalStr(-1234, 100)", "-12.34"},
      {'s', "IntToDecimalStr(-5, 10)", "-0.5"},
      {'s', "IntToDecimalStr(5, 10)", "0.5"},
      {'s', "IntToDecimalStr(5, -10)", "-0.5"},
      {'s', "IntToDecimalStr(7, 1000)", "0.007"},
      {'s', "IntToDecimalStr(1234, 1)", "1234.0"},
      {'s', "IntToDecimalStr(1234, 0)", ""},
      {'s', "IntToDecimalStr(-2147483647 - 1, -1)", "-2147483648.0"},
      {'s', "IntToDecimalStr(-2147483647 - 1, 10)", "-214748364.8"},
  }));
}

TEST(FnStrTest, TextAsNumbers) {
  // Parsing skips leading blanks, takes a sign and stops at the first character that is no digit;
  // values out of range stick at the nearest 32-bit limit. StrGetChar gives signed bytes, so 0xE9
  // (233) reads as 233 - 256 = -23. An index equal to the length already counts as outside and
  // gives 0.
  FnExpectCases(FnRunCases(
      {
          {'i', "StrToInt(\"  -42xyz\")", "-42"},
          {'i', "StrToInt(\"+7\")", "7"},
          {'i', "StrToInt(\"abc\")", "0"},
          {'i', "StrToInt(\"99999999999\")", "2147483647"},
          {'i', "StrToInt(\"-99999999999\")", "-2147483648"},
          {'i', "StrToInt(NULL)", "0"},
          {'i', "StrLen(\"abcdef\")", "6"},
          {'i', "StrLen(NULL)", "0"},
          {'i', "StrGetChar(\"abc\", 1)", "98"},
          {'i', "StrGetChar(\"a\xE9\", 1)", "-23"},
          {'i', "StrGetChar(\"abc\", 3)", "0"},
          {'i', "StrGetChar(\"abc\", -1)", "0"},
          {'i', "StrGetChar(NULL, 0)", "0"},
      }));
}

TEST(FnStrTest, Comparisons) {
  // StrExact ignores case; what it demands is equal length, so "Hell" does not match "Hello".
  // Where only the sign of StrCmp or StrNCmp matters the case tests "< 0", as 'H' (72) sorts
  // before 'h' (104). A NULL operand never compares equal: the comparing functions give 1 and
  // StrExact gives 0. A count of 0 makes any two strings equal, while -1 still finds the
  // difference at the third letter.
  FnExpectCases(FnRunCases(
      {
          {'i', "StrCmp(\"abc\", \"abc\")", "0"},
          {'i', "StrCmp(\"Hello\", \"hELLO\") < 0", "1"},
          {'i', "StrExact(\"Hello\", \"hELLO\")", "1"},
          {'i', "StrExact(\"Hello\", \"Hell\")", "0"},
          {'i', "StrExact(NULL, NULL)", "0"},
          {'i', "StrCmp(NULL, \"a\")", "1"},
          {'i', "StrICmp(\"abc\", \"ABD\")", "-1"},
          {'i', "StrICmp(\"b\", \"A\")", "1"},
          {'i', "StrICmp(\"MiXed\", \"mixED\")", "0"},
          {'i', "StrICmp(NULL, \"a\")", "1"},
          {'i', "StrNCmp(\"abcx\", \"abcy\", 3)", "0"},
          {'i', "StrNCmp(\"abcx\", \"abcy\", 4) < 0", "1"},
          {'i', "StrNCmp(NULL, \"a\", 1)", "1"},
          {'i', "StrNICmp(\"ABcx\", \"abCy\", 3)", "0"},
          {'i', "StrNICmp(\"abc\", \"abd\", -1)", "-1"},
          {'i', "StrNICmp(\"a\", \"b\", 0)", "0"},
          {'i', "StrNICmp(NULL, \"b\", 1)", "1"},
      }));
}

TEST(FnStrTest, SearchesAndWords) {
  // StrIn tries its candidates in turn and stops at the first argument that is not a string, so
  // the "ell" after a 5 is never tried. StrAt matches the start of the word with the given number,
  // StrAtExact the whole word: "bc" would fit the start of "bcd" but fails as a whole. Runs of
  // blanks count as one separator, and a negative word number means the first word.
  FnExpectCases(FnRunCases(
      {
          {'i', "StrIn(\"Hello World\", \"xyz\", \"WORLD\")", "1"},
          {'i', "StrIn(\"Hello World\", \"xyz\")", "0"},
          {'i', "StrIn(\"Hello\", \"x\", 5, \"ell\")", "0"},
          {'i', "StrIn(\"Hello\", 5, \"ell\")", "0"},
          {'i', "StrIn(\"Hello\")", "0"},
          {'i', "StrIn(NULL, \"a\")", "0"},
          {'i', "StrAt(\"b\", \"  abc  bcd\", 1)", "1"},
          {'i', "StrAt(\"b\", \"  abc  bcd\", 0)", "0"},
          {'i', "StrAt(\"A\", \"abc bcd\", -3)", "1"},
          {'i', "StrAt(\"\", \"abc\", 9)", "1"},
          {'i', "StrAt(\"x\", \"abc\", 9)", "0"},
          {'i', "StrAt(NULL, \"abc\", 0)", "0"},
          {'i', "StrAtExact(\"bc\", \"abc bcd\", 1)", "0"},
          {'i', "StrAtExact(\"bcd\", \"abc bcd\", 1)", "1"},
          {'i', "StrAtExact(\"ABC\", \"abc bcd\", 0)", "1"},
          {'i', "StrAtExact(\"bcde\", \"abc bcd\", 1)", "0"},
          {'i', "StrAtExact(\"abc\", NULL, 0)", "0"},
      }));
}

TEST(FnStrTest, CopiesAndCuts) {
  // StrRight takes a starting offset, not a length: "abcdef" from 2 is "cdef", and 9 lies past the
  // end and gives nothing. StrMid moves a negative start to 0 but keeps the full count, so -2 with
  // 2 gives "ab". In the long file name case the quote and the backslash are escaped once for C++
  // and once for the script.
  FnExpectCases(FnRunCases(
      {
          {'s', "StrCat(\"ab\", \"cd\")", "abcd"},
          {'s', "StrCat(NULL, \"cd\")", ""},
          {'s', "StrFormatStr(\"%s-%i\", \"a\", 5)", "a-5"},
          {'s', "StrFormatStr(NULL, 5)", ""},
          {'s', "StrToLower(\"MiXeD 1\")", "mixed 1"},
          {'s', "StrToUpper(\"MiXeD 1\")", "MIXED 1"},
          {'s', "StrCapFirst(\"hello world\")", "Hello world"},
          {'s', "StrCapFirst(\"\")", ""},
          {'s', "StrToFilename(\"My File.TXT\")", "my_file_txt"},
          {'s', "StrToFilename(\"a b!c\\\"d'e*f.g/h:i<j>k?l\\\\m`n-o\")",
           "a_b_c_d_e_f_g_h_i_j_k_l_m_n-o"},
          {'s', "StrToUpper(NULL)", ""},
          {'s', "StrLeft(\"abcdef\", 2)", "ab"},
          {'s', "StrLeft(\"abcdef\", -1)", ""},
          {'s', "StrLeft(\"abcdef\", 9)", "abcdef"},
          {'s', "StrRight(\"abcdef\", 2)", "cdef"},
          {'s', "StrRight(\"abcdef\", 0)", "abcdef"},
          {'s', "StrRight(\"abcdef\", 9)", ""},
          {'s', "StrRight(\"abcdef\", -3)", "abcdef"},
          {'s', "StrMid(\"abcdef\", 2, 3)", "cde"},
          {'s', "StrMid(\"abcdef\", 4, 9)", "ef"},
          {'s', "StrMid(\"abcdef\", -2, 2)", "ab"},
          {'s', "StrMid(\"abcdef\", 9, 2)", ""},
          {'s', "StrMid(\"abcdef\", 1, -1)", ""},
          {'s', "StrMid(NULL, 0, 1)", ""},
      }));
}

// Results are built in an 8192-byte buffer: longer ones keep their first 8191 characters.
TEST(FnStrTest, LongResultsAreCutAt8191) {
  // Constants stop at 1000 characters, so four nested StrCat calls build 5000 of each letter.
  // Joining them would give 10000, which is cut to 8191: 5000 a's followed by 3191 b's.
  std::string setup = "    str a;\n    str b;\n    str ab;\n"
                      "    a = " + Repeat('a', 1000) + ";\n"
                      "    a = StrCat(StrCat(StrCat(StrCat(a, a), a), a), a);\n"
                      "    b = " + Repeat('b', 1000) + ";\n"
                      "    b = StrCat(StrCat(StrCat(StrCat(b, b), b), b), b);\n"
                      "    ab = StrCat(a, b);\n";
  // Offset 4999 is the last a and 5000 the first b, which proves where the halves meet. Offset
  // 8190 is the last character kept, a 'b' (98).
  FnExpectCases(FnRunCases(
      {
          {'i', "StrLen(a)", "5000"},
          {'i', "StrLen(ab)", "8191"},
          {'s', "StrMid(ab, 4999, 2)", "ab"},
          {'i', "StrGetChar(ab, 8190)", "98"},
          {'i', "StrLen(StrCat(ab, \"x\"))", "8191"},
          {'i', "StrLen(StrToUpper(ab))", "8191"},
          {'i', "StrLen(StrLeft(StrCat(ab, ab), 9000))", "8191"},
          {'i', "StrLen(StrFormatStr(\"%s%s\", a, b))", "8191"},
      },
      setup));
}

// The current table at boot is the fresh "language_table" of page 255: a new
// text gets the id of slot 0, a known one its slot number.
TEST(FnMangleTest, NewTextGetsIdKnownTextGetsSlot) {
  // An id is the page times 65536 plus the slot: 255 * 65536 = 16711680 for slot 0, and one more
  // for "second". The cases share one table and depend on their order, since the first "fresh"
  // adds the text that the next one finds. Id 16711690 names slot 10, which nothing has filled, so
  // it gives empty text.
  FnExpectCases(FnRunCases({
      {'i', "MangleStrToSID(\"fresh\")", "16711680"},
      {'i', "MangleStrToSID(\"fresh\")", "0"},
      {'i', "MangleStrToSID(\"second\")", "16711681"},
      {'s', "MangleSIDToStr(16711681)", "second"},
      {'s', "MangleSIDToStr(16711690)", ""},
      {'s', "MangleSIDToStr(-1)", ""},
      {'s', "MangleStrToStr(\"as is\")", "as is"},
      {'i', "MangleSIDToSID(77)", "77"},
      {'i', "MangleStrToSID(NULL)", "-1"},
      {'s', "MangleStrToStr(NULL)", ""},
  }));
}

TEST(FnMangleTest, LoadTableReadsStringFile) {
  // The table is loaded before the cases run and becomes the current one. Page 3 starts at 3 *
  // 65536 = 196608, so the file's two lines take slots 0 and 1 and "Fresh" gets 196610. The file
  // holds a backslash and an n inside its second line, which loading turns into a real line break.
  FnExpectCases(FnRunCases(
      {
          {'s', "MangleSIDToStr(196608)", "Hello"},
          {'s', "MangleSIDToStr(196609)", "World\nWide"},
          {'i', "MangleStrToSID(\"Hello\")", "0"},
          {'i', "MangleStrToSID(\"Fresh\")", "196610"},
      },
      "    MangleLoadTable(\"lang.txt\");\n", {{"lang.txt", "##CODEPAGE:3\nHello\nWorld\\nWide\n"}}));
}

// A script naming a file that does not exist gets a log line and goes on.
TEST(FnMangleTest, LoadTableOfMissingFileIsLogged) {
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    MangleLoadTable(\"nothere.txt\");\n"
                 "    LogStr(0, \"after %s\\n\", MangleSIDToStr(0));\n  }\n}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
  EXPECT_EQ(r.status, 0);
  // The lookup of id 0 gives empty text, so nothing stands between "after " and the line break.
  // Finding this line shows that the script ran on past the failed load.
  EXPECT_NE(game.Read("boot.log").find("after \n"), std::string::npos) << game.Read("boot.log");
  // The match ends before the error's details, so only the built-in's own wording and the file
  // name are fixed here.
  EXPECT_NE(game.Read("error.log").find("err: StrTableRead: nothere.txt - XFile error "),
            std::string::npos)
      << game.Read("error.log");
}
