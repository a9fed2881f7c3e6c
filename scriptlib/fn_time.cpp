// The time built-ins. A script time is an int counting seconds after
// functionTimeBase (local midnight starting 1 February 1970, daylight saving
// off); broken-down fields come from the C library's local time.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <climits>

#include "scriptlib/function.h"

namespace {

inline i32 Arg(const InterpVar *args, int i) { return (i32)(u32)args[i].ivValue; }
inline void Result(InterpCell *result, i32 value) { result->icValue = (u32)value; }
inline void ResultStr(InterpCell *result, const char *text) {
  result->icValue = (uintptr_t)FnStrNew(text, 0);
}

// localtime of a script time; false when the C library cannot break it down.
bool BrokenDown(i32 time, struct tm *out) {
  time_t t = functionTimeBase + (time_t)time;
  return localtime_r(&t, out) != nullptr;
}

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// mktime of the fields (month from 0), normalising out-of-range ones, as a
// script time. False when mktime fails or the time is beyond a script int, so
// that a failure never reads as the second before the epoch.
bool MakeTime(int64_t year, int64_t mon, int64_t day, int64_t h, int64_t m, int64_t s, int isdst,
              i32 *out) {
  int64_t year1900 = year - 1900;
  if (!FitsInt(year1900) || !FitsInt(mon) || !FitsInt(day) || !FitsInt(h) || !FitsInt(m) ||
      !FitsInt(s))
    return false;
  struct tm t = {};
  t.tm_year = (int)year1900;
  t.tm_mon = (int)mon;
  t.tm_mday = (int)day;
  t.tm_hour = (int)h;
  t.tm_min = (int)m;
  t.tm_sec = (int)s;
  t.tm_isdst = isdst;
  t.tm_wday = 7;  // mktime sets it on success: (time_t)-1 alone is also a real second
  time_t made = mktime(&t);
  if (made == (time_t)-1 && t.tm_wday == 7) return false;
  int64_t script = (int64_t)made - (int64_t)functionTimeBase;
  if (!FitsInt(script)) return false;
  *out = (i32)script;
  return true;
}

// One broken-down field of the time argument; 0 when localtime fails.
template <typename F>
void Field(InterpCell *result, InterpVar *args, F field) {
  struct tm t;
  Result(result, BrokenDown(Arg(args, 0), &t) ? (i32)field(t) : 0);
}

const float kRadPerDeg = 3.14159265358979f / 180.0f;
float SinDeg(float d) { return sinf(d * kRadPerDeg); }
float CosDeg(float d) { return cosf(d * kRadPerDeg); }
float TanDeg(float d) { return tanf(d * kRadPerDeg); }
float AsinDeg(float x) { return asinf(x) / kRadPerDeg; }
float AcosDeg(float x) { return acosf(x) / kRadPerDeg; }
float AtanDeg(float x) { return atanf(x) / kRadPerDeg; }

// Brings x into [0, 360). fmodf instead of repeated subtraction: for a huge
// day or month argument x - 360 == x in single precision and never ends.
float Wrap360(float x) {
  if (x >= 360.0f || x < 0.0f) {
    x = fmodf(x, 360.0f);
    if (x < 0.0f) x += 360.0f;
    if (x >= 360.0f) x -= 360.0f;
  }
  return x;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

void FnTimeGetYear(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return (int64_t)t.tm_year + 1900; });
}
void FnTimeGetMonth(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return t.tm_mon + 1; });
}
void FnTimeGetWeekday(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return t.tm_wday + 1; });
}
void FnTimeGetDay(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return t.tm_mday; });
}
void FnTimeGetHour(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return t.tm_hour; });
}
void FnTimeGetMinute(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return t.tm_min; });
}
void FnTimeGetSecond(InterpCell *result, InterpVar *args) {
  Field(result, args, [](const struct tm &t) { return t.tm_sec; });
}

void FnTimeGetNow(InterpCell *result, InterpVar *) {
  Result(result, (i32)(time(nullptr) - functionTimeBase));
}

void FnTimeMakeTime(InterpCell *result, InterpVar *args) {
  i32 made = 0;
  if (!MakeTime(Arg(args, 0), (int64_t)Arg(args, 1) - 1, Arg(args, 2), Arg(args, 3), Arg(args, 4),
                Arg(args, 5), 0, &made))
    made = 0;
  Result(result, made);
}

void FnTimeGetMonthStr(InterpCell *result, InterpVar *args) {
  struct tm t;
  int month = BrokenDown(Arg(args, 0), &t) ? t.tm_mon + 1 : 1;
  month = month < 1 ? 1 : month > 12 ? 12 : month;
  ResultStr(result, functionMonthNames[month - 1]);
}

void FnTimeGetWeekdayStr(InterpCell *result, InterpVar *args) {
  struct tm t;
  int day = BrokenDown(Arg(args, 0), &t) ? t.tm_wday + 1 : 1;
  day = day < 1 ? 1 : day > 7 ? 7 : day;
  ResultStr(result, functionWeekdayNames[day - 1]);
}

void FnTimeGetClock24Str(InterpCell *result, InterpVar *args) {
  struct tm t = {};
  if (!BrokenDown(Arg(args, 0), &t)) t = {};
  char b[64];
  snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  ResultStr(result, b);
}

void FnTimeGetClock12Str(InterpCell *result, InterpVar *args) {
  struct tm t = {};
  if (!BrokenDown(Arg(args, 0), &t)) t = {};
  int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char b[64];
  snprintf(b, sizeof b, t.tm_hour < 12 ? "%02d:%02d:%02d AM" : "%02d:%02d:%02d PM", hour, t.tm_min,
           t.tm_sec);
  ResultStr(result, b);
}

// The Almanac for Computers (1990) sunrise and sunset with the civil-twilight
// zenith, in single precision; the universal time of the event is read as a
// local clock time of that date.
void FnTimeGetSunSetRise(InterpCell *result, InterpVar *args) {
  int64_t yy = Arg(args, 0), mm = Arg(args, 1), dd = Arg(args, 2);
  float lat = (float)Arg(args, 3), lng = (float)Arg(args, 4);
  bool rise = Arg(args, 5) != 0;
  Result(result, 0);

  int64_t n = FloorDiv(275 * mm, 9) -
              FloorDiv(mm + 9, 12) * (1 + FloorDiv(yy - 4 * FloorDiv(yy, 4) + 2, 3)) + dd - 30;
  float lngHour = lng / 15.0f;
  float t = (float)n + (((rise ? 6.0f : 18.0f) - lngHour) / 24.0f);
  float mAnomaly = 0.9856f * t - 3.289f;
  float l = Wrap360(mAnomaly + 1.916f * SinDeg(mAnomaly) + 0.020f * SinDeg(2.0f * mAnomaly) +
                    282.634f);
  float ra = Wrap360(AtanDeg(0.91764f * TanDeg(l)));
  ra = ra + (floorf(l / 90.0f) * 90.0f - floorf(ra / 90.0f) * 90.0f);
  ra = ra / 15.0f;
  float sinDec = 0.39782f * SinDeg(l);
  float cosDec = CosDeg(AsinDeg(sinDec));
  float cosH = (CosDeg(96.0f) - sinDec * SinDeg(lat)) / (cosDec * CosDeg(lat));
  if (!(cosH >= -1.0f && cosH <= 1.0f)) return;  // no rise, no set (or no number at all)
  float h = (rise ? 360.0f - AcosDeg(cosH) : AcosDeg(cosH)) / 15.0f;
  float ut = h + ra - 0.06571f * t - 6.622f - lngHour;
  if (ut > 24.0f) {
    ut = fmodf(ut, 24.0f);
    if (ut == 0.0f) ut = 24.0f;
  }
  if (ut < 0.0f) {
    ut = fmodf(ut, 24.0f);
    if (ut < 0.0f) ut += 24.0f;
  }
  if (!(ut >= 0.0f && ut <= 24.0f)) return;
  int hours = (int)ut;
  int minutes = (int)(ut * 60.0f - (float)hours * 60.0f);
  int seconds = (int)(ut * 3600.0f - (float)hours * 3600.0f - (float)minutes * 60.0f);
  i32 made = 0;
  if (MakeTime(yy, mm - 1, dd, hours, minutes, seconds, 0, &made)) Result(result, made);
}

void FnTimeAddTime(InterpCell *result, InterpVar *args) {
  struct tm t;
  i32 made = 0;
  if (!BrokenDown(Arg(args, 0), &t) ||
      !MakeTime((int64_t)t.tm_year + 1900 + Arg(args, 1), (int64_t)t.tm_mon + Arg(args, 2),
                (int64_t)t.tm_mday + Arg(args, 3), (int64_t)t.tm_hour + Arg(args, 4),
                (int64_t)t.tm_min + Arg(args, 5), (int64_t)t.tm_sec + Arg(args, 6), t.tm_isdst,
                &made))
    made = 0;
  Result(result, made);
}
