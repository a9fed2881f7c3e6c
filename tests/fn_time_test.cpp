// The time built-ins through real boot scripts. Script times count seconds
// from local midnight of 1 February 1970; the fixture fixes TZ to UTC.
#include <gtest/gtest.h>

#include "fn_fixture.h"

namespace {

TEST(FnTime, MakeTimeAndBrokenDownFields) {
  FnExpectCases(FnRunCases(
      {
          {'i', "TimeMakeTime(1970, 2, 1, 0, 0, 0)", "0"},
          {'i', "TimeMakeTime(2000, 12, 31, 0, 0, 0)", "975542400"},
          {'i', "TimeGetMonth(TimeMakeTime(2000, 12, 31, 0, 0, 0))", "12"},
          {'i', "TimeGetYear(TimeMakeTime(2000, 12, 31, 0, 0, 0))", "2000"},
          {'i', "TimeGetDay(t)", "29"},
          {'i', "TimeGetHour(t)", "13"},
          {'i', "TimeGetMinute(t)", "45"},
          {'i', "TimeGetSecond(t)", "30"},
          {'i', "TimeGetWeekday(t)", "3"},  // 29 February 2000 was a Tuesday
          {'i', "TimeGetWeekday(0)", "1"},
          {'s', "TimeGetWeekdayStr(0)", "sunday"},
          {'s', "TimeGetWeekdayStr(TimeMakeTime(2000, 1, 1, 0, 0, 0))", "saturday"},
          {'s', "TimeGetMonthStr(0)", "february"},
          {'s', "TimeGetMonthStr(TimeMakeTime(1999, 12, 1, 0, 0, 0))", "december"},
          {'s', "TimeGetMonthStr(TimeMakeTime(2001, 1, 1, 0, 0, 0))", "january"},
          // out-of-range fields are normalised
          {'i', "TimeGetMonth(TimeMakeTime(2000, 13, 1, 0, 0, 0))", "1"},
          {'i', "TimeGetDay(TimeMakeTime(2000, 2, 30, 0, 0, 0))", "1"},
          {'i', "TimeMakeTime(1970, 2, 1, 0, 0, -1)", "-1"},
          {'i', "TimeGetYear(-2147483647 - 1)", "1902"},
          {'i', "TimeGetNow() > TimeMakeTime(2020, 1, 1, 0, 0, 0)", "1"},
      },
      "    int t;\n    t = TimeMakeTime(2000, 2, 29, 13, 45, 30);\n"));
}

// mktime yields (time_t)-1 both for its failure and for the last second of
// 1969; only the failure, and a time no script int holds, give 0.
TEST(FnTime, FailedMakeTimeIsZeroNotATime) {
  FnExpectCases(FnRunCases({
      {'i', "TimeMakeTime(1969, 12, 31, 23, 59, 59)", "-2678401"},
      {'i', "TimeMakeTime(3000, 1, 1, 0, 0, 0)", "0"},
      {'i', "TimeMakeTime(-2147483647 - 1, 1, 1, 0, 0, 0)", "0"},
      {'i', "TimeMakeTime(2147483647, 2147483647, 2147483647, 0, 0, 0)", "0"},
      {'i', "TimeAddTime(0, 2000, 0, 0, 0, 0, 0)", "0"},
      {'i', "TimeAddTime(0, 0, -2147483647 - 1, 0, 0, 0, 0)", "0"},
  }));
}

TEST(FnTime, AddTimeNormalisesEachField) {
  FnExpectCases(FnRunCases(
      {
          {'s', "TimeGetClock24Str(TimeAddTime(t, 1, 0, 0, 0, 0, 0))", "13:45:30"},
          {'i', "TimeGetYear(TimeAddTime(t, 1, 0, 0, 0, 0, 0))", "2001"},
          {'i', "TimeGetMonth(TimeAddTime(t, 1, 0, 0, 0, 0, 0))", "12"},
          {'i', "TimeGetDay(TimeAddTime(t, 1, 0, 0, 0, 0, 0))", "31"},
          {'i', "TimeGetYear(TimeAddTime(t, 0, 13, 0, 0, 0, 0))", "2002"},
          {'i', "TimeGetMonth(TimeAddTime(t, 0, 13, 0, 0, 0, 0))", "1"},
          {'i', "TimeAddTime(t, 0, 13, 0, 0, 0, 0) == TimeMakeTime(2002, 1, 31, 13, 45, 30)", "1"},
          {'i', "TimeAddTime(t, 0, 0, 0, 0, 0, 30) - t", "30"},
          {'i', "TimeAddTime(t, 0, 0, 1, 1, 1, 1) - t", "90061"},
          {'i', "TimeAddTime(0, 0, 0, -1, 0, 0, 0)", "-86400"},
          // 31 January plus a month: 31 February is 2 March of a leap year
          {'i', "TimeGetDay(TimeAddTime(TimeMakeTime(2000, 1, 31, 0, 0, 0), 0, 1, 0, 0, 0, 0))", "2"},
      },
      "    int t;\n    t = TimeMakeTime(2000, 12, 31, 13, 45, 30);\n"));
}

TEST(FnTime, ClockStrings) {
  FnExpectCases(FnRunCases({
      {'s', "TimeGetClock24Str(TimeMakeTime(2000, 1, 1, 0, 5, 0))", "00:05:00"},
      {'s', "TimeGetClock12Str(TimeMakeTime(2000, 1, 1, 0, 5, 0))", "12:05:00 AM"},
      {'s', "TimeGetClock12Str(TimeMakeTime(2000, 1, 1, 11, 0, 9))", "11:00:09 AM"},
      {'s', "TimeGetClock24Str(TimeMakeTime(2000, 1, 1, 12, 30, 0))", "12:30:00"},
      {'s', "TimeGetClock12Str(TimeMakeTime(2000, 1, 1, 12, 30, 0))", "12:30:00 PM"},
      {'s', "TimeGetClock12Str(TimeMakeTime(2000, 1, 1, 13, 0, 0))", "01:00:00 PM"},
      {'s', "TimeGetClock12Str(TimeMakeTime(2000, 1, 1, 23, 59, 59))", "11:59:59 PM"},
      {'s', "TimeGetClock24Str(TimeMakeTime(2000, 1, 1, 23, 59, 59))", "23:59:59"},
  }));
}

// The expected clock times were worked through the almanac steps by hand in
// single precision; the universal time is read as the local clock of that date.
TEST(FnTime, SunriseAndSunset) {
  FnExpectCases(FnRunCases(
      {
          {'s', "TimeGetClock24Str(rise)", "08:51:19"},
          {'i', "TimeGetDay(rise)", "25"},
          {'i', "TimeGetMonth(rise)", "6"},
          {'s', "TimeGetClock24Str(TimeGetSunSetRise(1990, 6, 25, 41, -74, 0))", "01:05:45"},
          {'i', "TimeGetSunSetRise(1990, 6, 25, 41, -74, 7) == rise", "1"},
          {'s', "TimeGetClock24Str(TimeGetSunSetRise(2000, 3, 20, 0, 0, 1))", "05:43:24"},
          // 80 degrees north: no sunset at midsummer, no sunrise at midwinter
          {'i', "TimeGetSunSetRise(2000, 6, 21, 80, 0, 0)", "0"},
          {'i', "TimeGetSunSetRise(2000, 6, 21, 80, 0, 1)", "0"},
          {'i', "TimeGetSunSetRise(2000, 12, 21, 80, 0, 1)", "0"},
          {'i', "TimeGetSunSetRise(2000, 6, 21, 90, 0, 1)", "0"},
          // nonsense dates and places end without hanging
          {'i', "TimeGetSunSetRise(2000, 2147483647, 2147483647, 45, 2147483647, 1) >= 0 - 2147483647", "1"},
      },
      "    int rise;\n    rise = TimeGetSunSetRise(1990, 6, 25, 41, -74, 1);\n"));
}

// A zone with summer time: TimeMakeTime reads its fields as standard time,
// TimeAddTime keeps the daylight-saving flag that localtime gave.
TEST(FnTime, DaylightSavingZone) {
  FnExpectCases(FnRunCases(
      {
          {'i', "TimeMakeTime(1970, 2, 1, 0, 0, 0)", "0"},
          {'i', "TimeGetHour(TimeMakeTime(2000, 7, 1, 12, 0, 0))", "13"},
          {'i', "TimeGetHour(TimeMakeTime(2000, 1, 1, 12, 0, 0))", "12"},
          {'i', "TimeAddTime(t, 0, 0, 0, 0, 0, 0) == t", "1"},
          {'i', "TimeAddTime(t, 0, 0, 0, 1, 0, 0) - t", "3600"},
      },
      "    int t;\n    t = TimeMakeTime(2000, 7, 1, 12, 0, 0);\n", {}, {"TZ=EST5EDT"}));
}

}  // namespace
