/*
 * Checks the INI reader and writer through real files: how a line is split into key and value, how
 * the getters search a file, and how a set rewrites it. Most tests write a small file, call one
 * getter or setter, then compare the result or the whole file byte for byte. Failures are checked
 * through return values and the text left in the log files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "core/ini.h"
#include "core_fixture.h"
#include "twins.h"

class IniTest : public TempDirTest {
 protected:
  // Binary mode keeps "\r\n" and "\n" exactly as given, which the line-end cases rely on. A failed
  // ASSERT_NE returns from this helper only; the calling test runs on.
  static void WriteFile(const char *name, const std::string &content) {
    FILE *f = fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
};

TEST(Ini, ParseLineSplitsKeyAndValue) {
  struct {
    const char *line, *key, *value;
  } cases[] = {
      {"codeMaxInstr=100000\r\n", "codeMaxInstr", "100000"},
      {"  \tkey value  \n", "key", "value  "},
      {"key = = =  value with = sign\n", "key", "value with = sign"},
      {"[section]\n", "[section]", ""},
      {"", "", ""},
      {"=value", "", "value"},
  };
  for (auto &c : cases) {
    // The table's strings are const, so each is copied into a writable array before parsing.
    char line[64], key[INI_KEY_BYTES], value[INI_VALUE_BYTES];
    StrBoundedCopy(line, c.line, sizeof line);
    INIParseLine(line, key, value, sizeof value);
    EXPECT_STREQ(key, c.key) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
  // Four value bytes hold three characters and the terminator, so "abcdefgh" is cut to "abc".
  char line[] = "k abcdefgh";
  char key[INI_KEY_BYTES], value[4];
  INIParseLine(line, key, value, sizeof value);
  EXPECT_STREQ(value, "abc");
  // With no separator the whole line is key, and 600 characters are cut to 511.
  std::string longKey(600, 'k');
  INIParseLine(&longKey[0], key, value, sizeof value);
  EXPECT_EQ(strlen(key), 511u);
}

TEST_F(IniTest, GettersFindTheFirstMatchingLine) {
  WriteFile("q7.ini",
            "codeMaxInstr=100000\n"
            ";codeDebugComp 1\n"
            "# codeDebugInterp 1\n"
            "CODEMAXINSTR 5\n"
            "empty\n"
            "big 99999999999\n"
            "ratio = 0.25\n"
            "name  hello world\r\n"
            "codeDebugDecomp 1");
  // The search ignores case and stops at the first match: 100000, not the 5 of the later
  // "CODEMAXINSTR".
  EXPECT_EQ(INIGetInt("q7.ini", "codemaxinstr", 524288), 100000);
  EXPECT_EQ(INIGetInt("q7.ini", "codeDebugComp", 7), 7);
  EXPECT_EQ(INIGetInt("q7.ini", "codeDebugInterp", 7), 7);
  EXPECT_EQ(INIGetInt("q7.ini", "codeDebugDecomp", 7), 7);  // last line has no line end
  // A key without a value counts as found: the integer is 0, not the default 7. INIGetString below
  // treats the same line as absent and gives its default.
  EXPECT_EQ(INIGetInt("q7.ini", "empty", 7), 0);
  // 99999999999 does not fit 32 bits and is held at the largest i32.
  EXPECT_EQ(INIGetInt("q7.ini", "big", 7), 2147483647);
  EXPECT_FLOAT_EQ(INIGetFloat("q7.ini", "ratio", 1.0f), 0.25f);
  char out[8] = "x";
  INIGetString("q7.ini", "empty", "default", out, sizeof out);
  EXPECT_STREQ(out, "default");
  INIGetString("q7.ini", "name", "d", out, sizeof out);
  EXPECT_STREQ(out, "hello w");
  INIGetString("q7.ini", "absent", "dflt", out, sizeof out);
  EXPECT_STREQ(out, "dflt");
}

TEST_F(IniTest, MissingFileLogsAndKeepsDefaults) {
  char out[16] = "x";
  INIGetString("none.ini", "k", "default", out, sizeof out);
  // Without a file the string getter empties the buffer, keeping neither "x" nor "default", while
  // the integer getter returns its default.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(INIGetInt("none.ini", "k", 42), 42);
  INISetString("none.ini", "k", "v");
  EXPECT_NE(access("none.ini", F_OK), 0);
  std::string errors = ReadFile("error.log");
  EXPECT_NE(errors.find("err: Unable to open INI file none.ini.\n"), std::string::npos);
}

TEST_F(IniTest, SetReplacesTheLineInPlaceOrAppends) {
  // A rewritten line is a tab, the key as the caller spells it, " = " and the value. Replacing "c"
  // gives "\r\n", like the line before it, though its own line ended in "\n". Line ends inside a
  // value are dropped, since they would split the entry in two.
  struct {
    const char *before, *key, *value, *after;
  } cases[] = {
      {"a = 1\r\nkey = old\r\nb = 2\r\n", "KEY", "new", "a = 1\r\n\tKEY = new\r\nb = 2\r\n"},
      {"a = 1\nb = 2", "c", "3", "a = 1\nb = 2\n\tc = 3\n"},
      {"", "k", "v", "\tk = v\n"},
      {";k commented\nk=1\n", ";k", "x", "\t;k = x\nk=1\n"},
      {"a 1\nb 2\r\nc 3\n", "a", "9", "\ta = 9\nb 2\r\nc 3\n"},
      {"a 1\nb 2\r\nc 3\n", "c", "9", "a 1\nb 2\r\n\tc = 9\r\n"},
      {"k 1\n", "k", "two\nlines\r", "\tk = twolines\n"},
  };
  for (auto &c : cases) {
    WriteFile("t.ini", c.before);
    INISetString("t.ini", c.key, c.value);
    EXPECT_EQ(ReadFile("t.ini"), c.after) << c.before;
  }
  WriteFile("t.ini", "n 1\n");
  INISetInt("t.ini", "n", -5);
  INISetFloat("t.ini", "f", 0.5f);
  EXPECT_EQ(ReadFile("t.ini"), "\tn = -5\n\tf = 0.500000\n");
  EXPECT_EQ(INIGetInt("t.ini", "n", 0), -5);
}

TEST_F(IniTest, SetLeavesLargeFilesAndLongKeysAlone) {
  // One byte under the limit is still accepted, even though the appended 7 bytes take the file
  // past it; one byte more is refused and the file stays untouched.
  std::string big(INI_MAX_FILE_BYTES - 1, 'x');
  big[big.size() - 1] = '\n';
  WriteFile("small.ini", big);
  INISetString("small.ini", "k", "v");
  EXPECT_EQ(ReadFile("small.ini"), big + "\tk = v\n");
  WriteFile("big.ini", big + "\n");
  INISetString("big.ini", "k", "v");
  EXPECT_EQ(ReadFile("big.ini"), big + "\n");
  EXPECT_NE(ReadFile("error.log").find("err: Unable to open INI file big.ini. (file to large!)\n"),
            std::string::npos);
  WriteFile("t.ini", "a 1\n");
  // 512 characters is one more than INIParseLine keeps of a key.
  INISetString("t.ini", std::string(512, 'k').c_str(), "v");
  EXPECT_EQ(ReadFile("t.ini"), "a 1\n");
  EXPECT_NE(ReadFile("error.log").find("INISetString: key longer than 511 characters not set in t.ini\n"),
            std::string::npos);
}

TEST_F(IniTest, ReplaceFileFailuresKeepTheOldFile) {
  EXPECT_EQ(INIReplaceFile("nodir/file.cfg", "x", 1), 0);
  // A directory in the way of the rename: the temporary file goes again.
  ASSERT_EQ(mkdir("target", 0755), 0);
  EXPECT_EQ(INIReplaceFile("target", "x", 1), 0);
  EXPECT_FALSE(TwinLeft("target.tmp"));
  std::string errors = ReadFile("error.log");
  EXPECT_NE(errors.find("err: Unable to write nodir/file.cfg: No such file or directory - the old file is kept\n"),
            std::string::npos);
  EXPECT_NE(errors.find("err: Unable to write target: Is a directory - the old file is kept\n"),
            std::string::npos);
  EXPECT_EQ(INIReplaceFile("ok.cfg", "data", 4), 1);
  EXPECT_EQ(ReadFile("ok.cfg"), "data");
}

// A word reads as 0 (so codeMaxInstr=abc stops every script after one instruction): the
// value stays, but a warning names the setting and the text.
TEST_F(IniTest, NonNumbersWarnAndReadAsTheirNumber) {
  struct {
    const char *value;
    i32 read;
    bool warned;
  } cases[] = {
      {"abc", 0, true},  {"12abc", 12, true}, {"", 0, true},    {"0x10", 0, true},
      {"42  ", 42, false}, {"-7", -7, false},  {"+3", 3, false},
  };
  for (auto &c : cases) {
    // The log is compared whole, so a warning from the previous case must not remain.
    unlink("warning.log");
    WriteFile("q7.ini", std::string("codeMaxInstr=") + c.value + "\n");
    EXPECT_EQ(INIGetInt("q7.ini", "codeMaxInstr", 524288), c.read) << c.value;
    std::string line = std::string("wrn: INIGetInt: q7.ini - codeMaxInstr=") + c.value +
                       " is not a number; it reads as " + std::to_string(c.read) + "\n";
    EXPECT_EQ(ReadFile("warning.log"), c.warned ? line : "") << c.value;
  }
}

// Editors put a UTF-8 byte-order mark in front of the first key; it would make the key
// unreadable and a rewrite would add a second line for it.
TEST_F(IniTest, ALeadingByteOrderMarkIsNotPartOfTheFirstKey) {
  // The literal is split because the "c" of the key would otherwise be read as another hex digit
  // of "\xBF".
  WriteFile("q7.ini", "\xEF\xBB\xBF" "codeMaxInstr=5\nb=2\n");
  EXPECT_EQ(INIGetInt("q7.ini", "codeMaxInstr", 7), 5);
  INISetInt("q7.ini", "codeMaxInstr", 9);
  // The mark stays at the very front, ahead of the new line's tab.
  EXPECT_EQ(ReadFile("q7.ini"), "\xEF\xBB\xBF\tcodeMaxInstr = 9\nb=2\n");
}
