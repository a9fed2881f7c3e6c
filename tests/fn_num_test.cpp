// The number built-ins through real boot scripts: clamps, random ranges, dice
// and the shared card deck with its fatal size bound.
#include <gtest/gtest.h>

#include <string>

#include "fn_fixture.h"

namespace {

// Q7 that rolls expr n times and keeps the smallest and largest result in
// <name>Lo and <name>Hi.
std::string Extremes(const std::string &name, const std::string &expr, int n = 400) {
  return "    int " + name + "Lo, " + name + "Hi;\n    " + name + "Lo = 2147483647; " + name +
         "Hi = 0 - 2147483647; i = 0;\n    while (i < " + std::to_string(n) + ") { r = " + expr +
         "; if (r < " + name + "Lo) " + name + "Lo = r; if (r > " + name + "Hi) " + name +
         "Hi = r; i++; }\n";
}

TEST(FnNum, ClampsAreSigned) {
  FnExpectCases(FnRunCases({
      {'i', "Max(3, -4)", "3"},
      {'i', "Max(-1, 1)", "1"},
      {'i', "Min(-1, 1)", "-1"},
      {'i', "Min(7, 7)", "7"},
      {'i', "Max(-2147483647 - 1, 2147483647)", "2147483647"},
      {'i', "Min(-2147483647 - 1, 2147483647)", "-2147483648"},
      {'i', "Bound(1, 5, 10)", "5"},
      {'i', "Bound(1, -5, 10)", "1"},
      {'i', "Bound(1, 50, 10)", "10"},
      {'i', "Bound(10, 5, 1)", "1"},  // min above max: max wins
  }));
}

TEST(FnNum, RandomAndDiceStayInRange) {
  std::string setup = "    int i, r, seen;\n" + Extremes("r09", "Random(0, 9)") +
                      "    i = 0; while (i < 400) { seen = seen | (1 << Random(0, 9)); i++; }\n" +
                      Extremes("r55", "Random(5, 5)", 50) + Extremes("rNeg", "Random(-3, -1)") +
                      Extremes("d01", "Dice(0, 1)") + Extremes("d36", "Dice(3, 6)") +
                      Extremes("dMany", "Dice(1000, 1)", 50) + Extremes("dNeg", "Dice(-3, 6)");
  FnExpectCases(FnRunCases(
      {
          {'i', "r09Lo", "0"}, {'i', "r09Hi", "9"}, {'i', "seen", "1023"},
          {'i', "r55Lo", "5"}, {'i', "r55Hi", "5"},
          {'i', "rNegLo", "-3"}, {'i', "rNegHi", "-1"},
          {'i', "d01Lo", "1"}, {'i', "d01Hi", "2"},  // one die of size 2
          {'i', "Bound(3, d36Lo, 18) == d36Lo", "1"}, {'i', "Bound(3, d36Hi, 18) == d36Hi", "1"},
          {'i', "dManyLo >= 255", "1"}, {'i', "dManyHi <= 510", "1"},  // 255 dice at most
          {'i', "dNegLo >= 1", "1"}, {'i', "dNegHi <= 6", "1"},
      },
      setup));
}

// Spans that do not fit 32 bits neither trap nor leave the range; an empty or
// reversed span yields the minimum.
TEST(FnNum, RandomDegenerateSpans) {
  std::string setup = "    int i, r, lo;\n    lo = -2147483647 - 1;\n" +
                      Extremes("full", "Random(lo, 2147483647)", 50) +
                      Extremes("wide", "Random(-2000000000, 2000000000)", 200);
  FnExpectCases(FnRunCases(
      {
          {'i', "Random(1, 0)", "1"},
          {'i', "Random(5, 1)", "5"},
          {'i', "Random(2147483647, lo)", "2147483647"},
          {'i', "fullLo >= lo", "1"},
          {'i', "wideLo >= -2000000000", "1"},
          {'i', "wideHi <= 2000000000", "1"},
          {'i', "wideLo < 0", "1"},
          {'i', "wideHi > -1700000000", "1"},  // a 32-bit span would wrap to 294967295
      },
      setup));
}

TEST(FnNum, DeckDealsEveryCardOnceThenEmpty) {
  std::string setup =
      "    int a, b, c, d, i, sum, last, e0, eNeg;\n"
      "    RandomDeckShuffle(3); a = RandomDeckGetCard(); b = RandomDeckGetCard();\n"
      "    c = RandomDeckGetCard(); d = RandomDeckGetCard();\n"
      "    RandomDeckShuffle(1023); i = 0;\n"
      "    while (i < 1023) { sum += RandomDeckGetCard(); i++; }\n"
      "    last = RandomDeckGetCard();\n"
      "    RandomDeckShuffle(0); e0 = RandomDeckGetCard();\n"
      "    RandomDeckShuffle(-5); eNeg = RandomDeckGetCard();\n";
  FnExpectCases(FnRunCases(
      {
          {'i', "a + b + c", "3"},
          {'i', "(a + 1) * (b + 1) * (c + 1)", "6"},  // 0, 1 and 2 in some order
          {'i', "d", "-1"},
          {'i', "sum", "522753"},
          {'i', "last", "-1"},
          {'i', "e0", "-1"},
          {'i', "eNeg", "-1"},
      },
      setup));
}

TEST(FnNum, DeckBeyond1023CardsIsFatal) {
  E2EGame game({{"autoexec.q7",
                 "{\n  @BOOT\n  {\n    RandomDeckShuffle(1024);\n    LogStr(0, \"after\");\n  }\n}\n"}});
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
  EXPECT_EQ(r.status, 314 & 0xff);  // the shell sees the low byte
  std::string err = game.Read("error.log");
  EXPECT_NE(err.find("err: In autoexec.q7@boot:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("err: FnRandomDeckShuffle: deck size of 1024 exceeded (asked for 1024)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Exiting with error level 314"), std::string::npos) << err;
  EXPECT_EQ(game.Read("boot.log").find("after"), std::string::npos);
}

}  // namespace
