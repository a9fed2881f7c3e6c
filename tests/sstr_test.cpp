#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "script_fixture.h"
#include "script/sstr.h"

namespace {

// Runs in a fresh game directory so the log files can be read back.
using SStrTest = ScriptTest;

// A string made from a C string, normalised the way script text is.
SSTR *Make(const std::string &text, int hashed = 1) {
  std::string copy = text;
  return SStrNew(&copy[0], -1, hashed);
}

TEST_F(SStrTest, NormalisesLineEndsAndTildesInPlace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\nb", "a\nb"},   {"a\n\rb", "a\nb"},   {"a\rb", "a\nb"},  {"a\n\nb", "a\n\nb"},
      {"\r\r", "\n\n"},     {"x~y~", "xy"},       {"~~~", ""},       {"\n\r\n", "\n\n"},
      {"plain", "plain"},   {"\r\n\r\n~", "\n\n"},
  };
  for (const Case &c : cases) {
    std::string buffer = c.in;
    SSTR *s = SStrNew(&buffer[0], -1, 1);
    EXPECT_EQ(std::string(s->sText, s->sLen), c.out);
    EXPECT_EQ(s->sText[s->sLen], 0);
    // The caller's buffer holds the normalised text as well.
    EXPECT_STREQ(buffer.c_str(), c.out.c_str());
    SStrFree(s);
  }
}

TEST_F(SStrTest, ExplicitLengthKeepsEveryByte) {
  char text[] = "x~y~";
  SSTR *s = SStrNew(text, 4, 1);
  EXPECT_EQ(s->sLen, 4u);
  EXPECT_STREQ(s->sText, "x~y~");
  // Bytes after the given length are not part of the string.
  char longer[] = "abcdef";
  SSTR *a = SStrNew(longer, 3, 1);
  char exact[] = "abc";
  EXPECT_EQ(SStrNew(exact, 3, 1), a);
  EXPECT_EQ(a->sNum, 2);
  // A code block holds NUL bytes inside.
  char block[] = {'<', 'c', 'o', 'd', 'e', '>', 0, 3, 0, 1};
  SSTR *b = SStrNew(block, 10, 1);
  EXPECT_EQ(b->sLen, 10u);
  EXPECT_EQ(memcmp(b->sText, block, 10), 0);
}

TEST_F(SStrTest, InterningSharesOneRecordPerText) {
  SSTR *a = Make("@create");
  SSTR *b = Make("@create");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->sNum, 2);
  SSTR *upper = Make("@CREATE");
  EXPECT_NE(upper, a);
  SSTR *unhashed = Make("@create", 0);
  EXPECT_NE(unhashed, a);
  EXPECT_EQ(unhashed->sNum, SSTR_UNHASHED);
  EXPECT_EQ(a->sNum, 2);
  // NULL text is the interned empty string.
  EXPECT_EQ(SStrNew(nullptr, -1, 1), sstrEmpty);
  EXPECT_EQ(SStrNew(nullptr, 5, 1), sstrEmpty);
  // High first bytes select a bucket like any other.
  for (int len = 1; len < 300; len += 37) {
    std::string high(len, '\xff');
    SSTR *h = Make(high);
    EXPECT_EQ(Make(high), h);
    EXPECT_EQ(h->sNum, 2);
  }
}

TEST_F(SStrTest, ReferencesAndRelease) {
  SSTR *s = Make("label");
  EXPECT_EQ(SStrAlloc(s), s);
  EXPECT_EQ(s->sNum, 2);
  EXPECT_EQ(SStrFree(s), nullptr);
  EXPECT_EQ(s->sNum, 1);
  SStrFree(s);
  EXPECT_EQ(s->sNum, SSTR_FREED);
  // The text is gone from the hash: the same text makes a new record.
  SSTR *again = Make("label");
  EXPECT_EQ(again->sNum, 1);
  SStrFree(again);

  SSTR *u = Make("copy", 0);
  SSTR *u2 = SStrAlloc(u);
  EXPECT_NE(u2, u);
  EXPECT_STREQ(u2->sText, "copy");
  EXPECT_EQ(u2->sNum, SSTR_UNHASHED);
  SStrFree(u);
  EXPECT_EQ(u->sNum, SSTR_FREED);
  EXPECT_STREQ(u2->sText, "copy");
  EXPECT_EQ(SStrAlloc(nullptr), nullptr);
}

TEST_F(SStrTest, FreeingAFreedHeaderIsFatal) {
  SSTR *s = Make("twice");
  SStrFree(s);
  EXPECT_EXIT(SStrFree(s), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
  EXPECT_NE(game.Read("error.log").find("err: SStrFree: Attempt to free invalid SSTR.\n"),
            std::string::npos);
}

TEST_F(SStrTest, BadFreesAreLogged) {
  SStrFree(nullptr);
  SSTR *s = Make("zero");
  s->sNum = 0;
  SStrFree(s);
  EXPECT_EQ(s->sNum, 0);
  EXPECT_EQ(game.Read("error.log"),
            "err: SStrFree passed Null Pointer\nerr: SStrFree passed a SStr->sNum==0\n");
}

TEST_F(SStrTest, WrapperAndPrivateHeaders) {
  const char *caller = "wrapped text";
  SSTR *w = SStrWrap(caller);
  EXPECT_EQ(w->sNum, SSTR_WRAPPER);
  EXPECT_EQ(w->sText, caller);
  EXPECT_EQ(w->sLen, 12u);
  SSTR *pub = SStrAlloc(w);
  EXPECT_EQ(pub->sNum, 1);
  EXPECT_NE(pub->sText, caller);
  EXPECT_EQ(Make("wrapped text"), pub);
  SStrFree(w);
  EXPECT_STREQ(caller, "wrapped text");

  SSTR *p = SStrPrivate(pub);
  EXPECT_EQ(p->sNum, SSTR_PRIVATE);
  EXPECT_EQ(SStrPrivate(p), p);
  EXPECT_EQ(SStrGetPublic(p), pub);
  EXPECT_EQ(SStrAlloc(p), pub);
  EXPECT_EQ(pub->sNum, 3);
  // Freeing the private header drops the reference it stood for.
  SStrFree(p);
  EXPECT_EQ(pub->sNum, 2);
}

// The table grows with its strings and hashes long texts in steps of 32 bytes,
// short ones whole: at every length around those steps each byte tells texts
// apart, equal texts still share one record, and freeing half of many strings
// leaves the rest found.
TEST_F(SStrTest, InterningHoldsAtEveryLengthAndAsTheTableGrows) {
  std::vector<SSTR *> made;
  std::vector<std::string> texts;
  for (u32 length : {1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u, 65u, 200u}) {
    for (u32 at = 0; at < length; at++) {
      std::string text(length, 'q');
      text[at] = '\0';  // a NUL, so no byte is taken for the end
      made.push_back(SStrNew(&text[0], (i32)length, 1));
      texts.push_back(text);
    }
  }
  for (size_t i = 0; i < made.size(); i++) {
    ASSERT_EQ(made[i]->sNum, 1) << i;  // no two texts shared a record
    EXPECT_EQ(SStrNew(&texts[i][0], (i32)texts[i].size(), 1), made[i]) << i;
  }
  for (size_t i = 0; i < made.size(); i += 2) {
    SStrFree(made[i]);
    SStrFree(made[i]);
  }
  for (size_t i = 1; i < made.size(); i += 2) {
    EXPECT_EQ(SStrNew(&texts[i][0], (i32)texts[i].size(), 1), made[i]) << i;
    EXPECT_EQ(made[i]->sNum, 3) << i;
  }
}

TEST_F(SStrTest, RehashMovesAShortenedText) {
  SSTR *s = Make("abcdef");
  s->sText[3] = 0;
  SStrRehash(s, 3);
  EXPECT_EQ(Make("abc"), s);
  EXPECT_EQ(s->sNum, 2);
  EXPECT_NE(Make("abcdef"), s);
}

// Of two strings with one text, the one linked last is found.
TEST_F(SStrTest, RehashOntoATextHeldAlreadyFindsTheRehashedOne) {
  SSTR *held = Make("abc");
  SSTR *s = Make("abcdef");
  s->sText[3] = 0;
  SStrRehash(s, 3);
  EXPECT_EQ(Make("abc"), s);
  EXPECT_EQ(held->sNum, 1);
}

// A join is the interned string of the joined text, whether the text it grows
// was joined last, long ago or never, and at every length on either side of the
// hash's steps.
TEST_F(SStrTest, AJoinIsTheStringOfTheJoinedText) {
  SSTR *chains[2] = {Make(""), Make("")};
  std::string texts[2];
  for (int i = 0; i < 400; i++) {
    const int c = i % 2;
    const std::string piece(1 + i * 7 % 40, (char)('a' + i % 26));
    SSTR *next = SStrJoin(chains[c], chains[c]->sLen, piece.c_str(), (u32)piece.size());
    texts[c] += piece;
    ASSERT_EQ(std::string(next->sText, next->sLen), texts[c]) << i;
    EXPECT_EQ(next->sText[next->sLen], 0);
    EXPECT_EQ(SStrTextLength(next), texts[c].size());
    EXPECT_EQ(Make(texts[c]), next) << i;
    EXPECT_EQ(next->sNum, 2);
    // Other joins in between, so the chains also grow from strings joined long ago.
    for (int k = 0; k < i % 20; k++) SStrJoin(Make("x"), 1, piece.c_str(), (u32)piece.size());
    chains[c] = next;
  }
  // A text held already is found with one more reference; the parts are cut at their lengths.
  SSTR *held = Make("abcdefgh");
  EXPECT_EQ(SStrJoin(Make("abcdXX"), 4, "efghYY", 4), held);
  EXPECT_EQ(held->sNum, 2);
  // Without a join, the length is the text's up to its first NUL.
  EXPECT_EQ(SStrTextLength(SStrNew((char *)"ab\0cd", 5, 1)), 2u);
  EXPECT_EQ(SStrTextLength(nullptr), 0u);
  EXPECT_EQ(SStrJoin(sstrEmpty, 0, "", 0), sstrEmpty);
}

// The header of a released join, or a join shortened in place, holds another
// text: a join onto it hashes that text anew.
TEST_F(SStrTest, AJoinOntoAReleasedOrShortenedJoinHashesItsText) {
  const std::string first(100, 'p'), second(100, 'r');
  SSTR *gone = SStrJoin(Make(first.substr(0, 60)), 60, first.c_str() + 60, 40);
  SStrFree(gone);
  // New strings of that length until one takes the freed header.
  SSTR *again = nullptr;
  std::string text;
  for (int i = 0; i < 100000 && again != gone; i++) {
    text = std::to_string(i) + second.substr(std::to_string(i).size());
    again = Make(text);
  }
  ASSERT_EQ(again, gone);
  EXPECT_EQ(SStrJoin(again, 100, "x", 1), Make(text + "x"));
  SSTR *cut = SStrJoin(Make(first.substr(0, 70)), 70, "qqqqqqqqqq", 10);
  cut->sText[40] = 0;
  SStrRehash(cut, 40);
  EXPECT_EQ(SStrJoin(cut, 40, "y", 1), Make(first.substr(0, 40) + "y"));
}

TEST_F(SStrTest, HashFreeOfAStringNotInItsBucketIsFatal) {
  SSTR *s = Make("lost");
  s->sLen = 2;  // now selects another bucket
  EXPECT_EXIT(SStrHashFree(s), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
  EXPECT_NE(game.Read("error.log").find("err: SStrHashFree: argh! no hash entry for\nerr: lost\n"),
            std::string::npos);
}

TEST_F(SStrTest, TextMemoryIsReturned) {
  i32 before = memAllocatedBytes;
  for (int i = 0; i < 100; i++) SStrFree(Make("s" + std::to_string(i)));
  EXPECT_EQ(memAllocatedBytes - before, 0);
  SStrUnInit();
  EXPECT_NE(game.Read("boot.log").find("bt!: SStrUnInit: UnInitialization complete\n"),
            std::string::npos);
  EXPECT_NE(game.Read("boot.log").find("bt!: Current SSTR size [24]\n"), std::string::npos);
}

}  // namespace
