/*
 * Feeds fixed inputs to the string and path helpers and compares what they return or leave in the
 * caller's buffer. Most tests walk a table of cases and stream the input into the failure message,
 * so a failing row can be told from the others. Deliberately small buffers pin the size rule: a
 * result is cut to fit and still ends in a NUL. Null and empty arguments have expected results of
 * their own, which differ from helper to helper. The tests share no state and can run in any
 * order.
 */
#include "core/str.h"

#include <string>

#include "core_fixture.h"

namespace {

TEST(Str, GetTokenQuotingRules) {
  struct Case {
    const char *src;
    const char *token;
    const char *rest;
  } cases[] = {
      {"  set  x", "set", "x"},
      {"\"two words\" next", "two words", "next"},
      {"\"\"\"hi\"\"\"", "\"hi\"", ""},
      {"a\"b c\"d e", "a\"b cd", "e"},    // a quote inside a token opens a quoted part and is kept
      {"\"ab\"cd ef", "abcd", "ef"},      // characters after the closing quote continue the token
      {"\"open ended", "open ended", ""},
      {"\t\n", "", ""},
      {"", "", ""},
      {"bind tilde toggleconsole", "bind", "tilde toggleconsole"},
      {"\"\" x", "", "x"},
  };
  for (const Case &c : cases) {
    // The buffer starts with text in it, so the rows for "" and "\t\n" pass only if the call
    // writes an empty token itself.
    char out[64] = "junk";
    const char *rest = StrGetToken(c.src, out, sizeof out);
    EXPECT_STREQ(out, c.token) << c.src;
    // Input without a token still yields a pointer to its terminator. Null comes back for a null
    // source, as checked below the loop.
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, c.rest) << c.src;
  }
  EXPECT_EQ(StrGetToken(nullptr, nullptr, 0), nullptr);
  // With no buffer and size 0 the token is skipped, which is how a caller steps over a word it
  // does not need.
  EXPECT_STREQ(StrGetToken("skip me", nullptr, 0), "me");
}

TEST(Str, GetTokenCutsLongTokensButSkipsThemWhole) {
  // 300 characters meet a 256-byte buffer: 255 are kept plus the NUL, and the other 45 are
  // dropped. They must not come back as the next token, so the rest is "next".
  std::string line = std::string(300, 'w') + " next";
  char out[256];
  const char *rest = StrGetToken(line.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(255, 'w'));
  EXPECT_STREQ(rest, "next");
  // One byte has room for the terminator alone.
  char one[1];
  StrGetToken("abc", one, 1);
  EXPECT_STREQ(one, "");
}

TEST(Str, NumberTests) {
  // No row is both: a point makes a number a float and rules out an int. A lone "-" counts as an
  // int and a lone "." as a float, so a 1 does not promise that there are digits.
  struct Case {
    const char *s;
    int isInt, isFloat;
  } cases[] = {
      {"12", 1, 0}, {"-1.5", 0, 1}, {"-", 1, 0}, {"3.", 0, 1}, {".5", 0, 1}, {".", 0, 1},
      {"1.2.3", 0, 0}, {"", 0, 0}, {"1e5", 0, 0}, {"+1", 0, 0}, {"-12", 1, 0}, {" 1", 0, 0},
      {"1-", 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StrIsInt(c.s), c.isInt) << c.s;
    EXPECT_EQ(StrIsFloat(c.s), c.isFloat) << c.s;
  }
  EXPECT_EQ(StrIsInt(nullptr), 0);
  EXPECT_EQ(StrIsFloat(nullptr), 0);
  // The empty string passes the letter test although it fails both number tests; null fails them
  // all.
  EXPECT_EQ(StrIsAlpha(""), 1);
  EXPECT_EQ(StrIsAlpha("abC"), 1);
  EXPECT_EQ(StrIsAlpha("ab1"), 0);
  EXPECT_EQ(StrIsAlnum("ab1"), 1);
  EXPECT_EQ(StrIsAlnum("a_b"), 0);
  EXPECT_EQ(StrIsAlnum(nullptr), 0);
  EXPECT_EQ(StrIsAlpha("\xe9"), 0);  // bytes above 127 are not letters in the "C" locale
}

// At most n characters are read, fewer if the string ends first. A character that is no digit
// holds its place as a 0: "1a2" goes 1, 10, 102, and "-5" gives 5. Values too large stop at
// 2147483647 instead of wrapping.
TEST(Str, ToIntN) {
  struct Case {
    const char *s;
    i32 n, value;
  } cases[] = {
      {"1a2", 3, 102}, {"12345", 3, 123}, {"42", 10, 42}, {"", 5, 0}, {"99", 0, 0},
      {"2147483647", 10, 2147483647}, {"2147483648", 10, 2147483647},
      {"99999999999999999999", 20, 2147483647}, {"-5", 2, 5},
  };
  for (const Case &c : cases) EXPECT_EQ(StrToIntN(c.s, c.n), c.value) << c.s << " " << c.n;
}

TEST(Str, WordsAndLists) {
  // Eight bytes hold seven characters, so "averyverylongword" is cut to "averyve". A slash ends a
  // word just as a space does.
  char word[8];
  EXPECT_STREQ(StrCopyWord("font/verdana", word, sizeof word), "font");
  EXPECT_STREQ(StrCopyWord("hello world", word, sizeof word), "hello");
  EXPECT_STREQ(StrCopyWord("averyverylongword", word, sizeof word), "averyve");
  EXPECT_EQ(StrCopyWord(nullptr, word, sizeof word), nullptr);
  // Case is ignored and several spaces may part the words. The first argument must be the start of
  // a listed word, so one longer than the word fails, and an empty one matches nothing.
  EXPECT_EQ(StrWordListHasPrefix("tog", "bind  TOGGLEconsole"), 1);
  EXPECT_EQ(StrWordListHasPrefix("toggleconsolex", "toggleconsole"), 0);
  EXPECT_EQ(StrWordListHasPrefix("", "a"), 0);
  EXPECT_EQ(StrWordListHasPrefix("a", nullptr), 0);
  EXPECT_EQ(StrWordListHas("Set", "get set"), 1);
  EXPECT_EQ(StrWordListHas("se", "get set"), 0);
  EXPECT_EQ(StrInList("PCX", "bmp|pcx|jpg"), 1);
  EXPECT_EQ(StrInList("pc", "bmp|pcx"), 0);
  EXPECT_EQ(StrInList("pcx", "bmp||pcx"), 0);  // stops at the first empty item
  EXPECT_EQ(StrInList("pcx", ""), 0);
  EXPECT_EQ(StrInList(nullptr, "a"), 0);
  // An item of 256 characters is not found even in a list equal to it, while one of 255 is.
  std::string longItem(256, 'a');
  EXPECT_EQ(StrInList(longItem.c_str(), longItem.c_str()), 0);
  EXPECT_EQ(StrInList(longItem.c_str() + 1, longItem.c_str() + 1), 1);
}

TEST(Str, CopiesSearchesAndCase) {
  char buf[16];
  // Size 5 leaves room for four characters, "abcd", and the last two of them give way to the
  // points.
  EXPECT_STREQ(StrCopyEllipsis(buf, "abcdef", 5), "ab..");
  EXPECT_STREQ(StrCopyEllipsis(buf, "abcd", 5), "abcd");
  EXPECT_STREQ(StrCopyEllipsis(buf, "abcdef", 3), "ab");  // fewer than 3 copied: no points
  const char *hay = "Hello World";
  EXPECT_EQ(StrFindNoCase(hay, "world"), hay + 6);
  EXPECT_EQ(StrFindNoCase(hay, ""), hay);
  EXPECT_EQ(StrFindNoCase(hay, "worlds"), nullptr);
  // An empty haystack gives null even for an empty needle, which otherwise matches at the start.
  EXPECT_EQ(StrFindNoCase("", ""), nullptr);
  EXPECT_EQ(StrFindNoCase(nullptr, "a"), nullptr);
  EXPECT_EQ(StrEndsWithNoCase("image.PCX", ".pcx"), 1);
  EXPECT_EQ(StrEndsWithNoCase("x", "xx"), 0);
  char mixed[] = "MiXeD 1";
  EXPECT_STREQ(StrToLower(mixed), "mixed 1");
  EXPECT_STREQ(StrToUpper(mixed), "MIXED 1");
  // The count is the number of line breaks plus one, so text ending in a break has an empty last
  // line: "a\nb\n" gives 3.
  EXPECT_EQ(StrCountLines(""), 1);
  EXPECT_EQ(StrCountLines("a\nb\n"), 3);
  // "$$" becomes a single "$", a "$" before another character goes away, and so does one at the
  // very end.
  char esc[] = "a$$b$c$";
  EXPECT_STREQ(StrRemoveEscapes(esc), "a$bc");
}

TEST(Str, TrimsAndLines) {
  char t[] = " \t hi there \t\r\n";
  EXPECT_STREQ(StrTrim(t), "hi there");
  char n[] = "line\r\n\n";
  StrStripNewline(n);
  EXPECT_STREQ(n, "line");
  char text[] = "one\ntwo";
  char *next = StrSplitLine(text);
  EXPECT_STREQ(text, "one");
  EXPECT_STREQ(next, "two");
  // The last line has no break to split at. The result then lies just past the array, so it may be
  // compared but not read.
  char *end = StrSplitLine(next);
  EXPECT_EQ(end, next + 4);  // one past the terminator
}

TEST(Str, PathParts) {
  struct Case {
    const char *path, *dir, *base, *ext;
  } cases[] = {
      {"a/b/c.txt", "a/b", "c", "txt"},
      {"/x", "", "x", ""},
      {"c.txt", "", "c", "txt"},
      {"font/verdana_9.tf", "font", "verdana_9", "tf"},
      {"a/b.tar.gz", "a", "b", "gz"},
      {"dir.d/file", "dir.d", "file", "d/file"},
      {"c:\\x\\y.bmp", "c:\\x", "y", "bmp"},
      {"", "", "", ""},
  };
  for (const Case &c : cases) {
    char dir[128], base[128], ext[128];
    PathGetDir(c.path, dir, sizeof dir);
    PathGetBaseName(c.path, base, sizeof base);
    // The returned pointer leads into the path itself, not into the buffer, and to the path's
    // terminator when there is no extension.
    const char *pos = PathGetExtension(c.path, ext, sizeof ext);
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    EXPECT_STREQ(pos, c.ext) << c.path;
  }
  const char *file = "file";
  EXPECT_EQ(PathGetExtension(file, nullptr, 0), file + 4);
  char small[4];
  PathGetDir("abcdef/g", small, sizeof small);
  EXPECT_STREQ(small, "abc");
}

TEST(Str, PathExtensions) {
  char p[16] = "a/b.txt";
  PathSetExtension(p, "pcx", sizeof p);
  EXPECT_STREQ(p, "a/b.pcx");
  char q[16] = "name";
  PathSetExtension(q, "p", sizeof q);
  EXPECT_STREQ(q, "name.p");
  char tight[8] = "abcdef";
  PathSetExtension(tight, "long", sizeof tight);
  EXPECT_STREQ(tight, "abcdef.");  // ".long" cut to the bytes left
  EXPECT_EQ(PathHasExtension("x.BMP", "bmp|pcx"), 1);
  // An empty first item ends the list before "bmp" is reached, whereas a wholly empty or null list
  // accepts every extension.
  EXPECT_EQ(PathHasExtension("x.BMP", "|bmp"), 0);
  EXPECT_EQ(PathHasExtension("x.jpg", "bmp|pcx"), 0);
  EXPECT_EQ(PathHasExtension("x.jpg", nullptr), 1);
  EXPECT_EQ(PathHasExtension("x.jpg", ""), 1);
  EXPECT_EQ(PathHasExtension(nullptr, "bmp"), 0);
  char u[] = "a\\b:c/d";
  PathToUnix(u);
  EXPECT_STREQ(u, "a/b/c/d");
  char v[] = "a\\b:c/d";
  PathToNative(v);
  EXPECT_STREQ(v, "a/b/c/d");
}

TEST(Str, PathAppendJoinAndStrip) {
  struct Case {
    const char *dst, *part, *want;
  } cases[] = {
      {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "/b"}, {"a", "", "a"}, {"a", "\\b", "a/b"},
      {"a", "//b", "a//b"},  // only one separator is skipped
  };
  for (const Case &c : cases) {
    char dst[32];
    strcpy(dst, c.dst);
    EXPECT_STREQ(PathAppend(dst, sizeof dst, c.part), c.want) << c.dst << " + " << c.part;
  }
  char d[8] = "a";
  EXPECT_STREQ(PathAppend(d, sizeof d, nullptr), "a");
  EXPECT_STREQ(PathAppend(d, sizeof d, "bcdefgh"), "a/bcdef");
  // At the 127-character bound of engine paths.
  std::string a(120, 'd'), b = "sub/file.txt";
  char path[PATH_MAX_LEN + 1];
  PathJoin(path, sizeof path, a.c_str(), b.c_str());
  // 120 + 1 + 12 characters make 133, of which the first 127 are kept.
  EXPECT_EQ(std::string(path), (a + "/" + b).substr(0, 127));
  EXPECT_EQ(strlen(path), 127u);
  std::string exact(126, 'e');
  PathJoin(path, sizeof path, exact.c_str(), "/");
  EXPECT_EQ(std::string(path), exact + "/");
  PathJoin(path, sizeof path, "c:\\games\\", "data\\x.pcx");
  EXPECT_STREQ(path, "c//games/data/x.pcx");  // the drive colon becomes a separator too
  struct Strip {
    const char *in, *want;
  } strips[] = {{"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"abc", ""}, {"/a", ""}, {"", ""}, {"/", ""}};
  for (const Strip &s : strips) {
    char buf[16];
    strcpy(buf, s.in);
    // A separator at the end does not count as a part: "a/b/c/" loses "c/" and becomes "a/b", as
    // "a/b/c" does.
    PathStripLast(buf);
    EXPECT_STREQ(buf, s.want) << s.in;
  }
}

}  // namespace
