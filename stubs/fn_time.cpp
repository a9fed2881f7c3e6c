// Stand-in for scriptlib/fn_time: failure results only.
#include "stubs/fn_stub.h"

// Defines the clock and calendar built-ins so that calls to them still yield a result: 0 for
// numbers, the empty script string for texts.
FN_STUB_INT(TimeGetYear, 0)
FN_STUB_INT(TimeGetMonth, 0)
FN_STUB_INT(TimeGetWeekday, 0)
FN_STUB_INT(TimeGetDay, 0)
FN_STUB_INT(TimeGetHour, 0)
FN_STUB_INT(TimeGetMinute, 0)
FN_STUB_INT(TimeGetSecond, 0)
FN_STUB_INT(TimeGetNow, 0)
FN_STUB_INT(TimeMakeTime, 0)
FN_STUB_STR(TimeGetMonthStr)
FN_STUB_STR(TimeGetWeekdayStr)
FN_STUB_STR(TimeGetClock24Str)
FN_STUB_STR(TimeGetClock12Str)
FN_STUB_INT(TimeGetSunSetRise, 0)
FN_STUB_INT(TimeAddTime, 0)
