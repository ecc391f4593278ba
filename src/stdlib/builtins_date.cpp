// Date and time built-ins: making, taking apart, stepping, comparing and printing date-time
// values in local time or UTC.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "platform/calendar.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "stdlib/builtin_args.h"
#include "stdlib/date.h"

namespace {

// A script date here is a double counting days, and the work is done by turning it into whole Unix
// seconds, splitting those into a std::tm, and packing the result back into a double. The
// built-ins mostly share a few helpers that read the arguments, call Date_BreakDown and hand the
// fields to a small lambda or a stepping switch. Built-ins that produce a new date go back through
// Date_SecondsToValue, after Date_Build when they start from fields. One process-wide flag,
// g_DateUTC, decides whether splitting and building use UTC or local time, so the same number can
// give different fields after it changes. Date_... functions outside the namespace expose the
// conversions and the flag, and DateBuiltins_Register must run to hand the table over.
constexpr double kUnixEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Read by the current-time variables, possibly from other threads.
std::atomic<bool> g_DateUTC{false};

// Century years count only when divisible by 400: 2000 and 2024 are leap years, 1900 is not.
bool IsLeapYear(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Takes the month from 1, while tm_mon counts from 0, so callers holding a std::tm add 1. A month
// outside 1-12 gives 0 and never reaches the array index.
int DaysInMonth(int64_t year, int month /* 1-12 */) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Seconds since the start of the year of a broken-down time, counted from the month and day.
int32_t SecondsOfYear(const std::tm& t) {
    const int64_t year = static_cast<int64_t>(t.tm_year) + 1900;
    if (year < 0) return 0;
    // Starts from the 1-based day of the month; the 1 is taken off again when the seconds are
    // worked out.
    int64_t days = t.tm_mday;
    // m counts from 1 and tm_mon from 0, so this adds exactly the months before the current one.
    // For 1 March 2024 tm_mon is 2, and days becomes 1 + 31 + 29 = 61, which gives 60 full days or
    // 5184000 seconds.
    for (int m = 1; m <= t.tm_mon && m <= 12; ++m) days += DaysInMonth(year, m);
    const int64_t seconds = (days - 1) * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    // The narrowing is harmless for a normal calendar time: a full leap year is 31622400 seconds,
    // far below the int32_t limit.
    return static_cast<int32_t>(seconds);
}

double Real(RValue* args, int n) {
    return Arg_GetReal(args, n);
}
int32_t Int(RValue* args, int n) {
    return Arg_GetInt32(args, n);
}

void SetReal(RValue& result, double v) {
    result = v;
}

// Adds n to a broken-down field; a sum that leaves int has no time to build.
bool AddToField(int* field, int64_t n) {
    // The sum is made in 64 bits so it cannot overflow before the range test. When the test fails
    // the field keeps its old value.
    const int64_t sum = static_cast<int64_t>(*field) + n;
    if (sum < std::numeric_limits<int>::min() || sum > std::numeric_limits<int>::max()) return false;
    *field = static_cast<int>(sum);
    return true;
}

// Picks the std::tm member that IncrementDate steps. Week has no member of its own and is applied
// as seven days to tm_mday.
enum class Field { Year, Month, Week, Day, Hour, Minute, Second };

// date_inc_*: -1 when the value cannot be broken down; when the stepped fields cannot be built
// the library's -1 is taken as the seconds.
void IncrementDate(RValue& result, int argc, RValue* argv, Field field) {
    ArgBlock args(argv, argc, 2);
    const double value = Real(args, 0);
    const int32_t n = Int(args, 1);
    std::tm t{};
    if (!Date_BreakDown(value, &t)) {
        SetReal(result, -1.0);
        return;
    }
    // Stays true unless the stepped field would leave int; in that case Date_Build is skipped and
    // -1 stands in for its result.
    bool ok = true;
    switch (field) {
        case Field::Year:
            ok = AddToField(&t.tm_year, n);
            break;
        // Fields are not wrapped or clamped here. Stepping 31 January by one month hands
        // Date_Build month 1 with day 31, and stepping November by three hands it month 13.
        case Field::Month:
            ok = AddToField(&t.tm_mon, n);
            break;
        case Field::Week:
            // Widened before multiplying, because n * 7 in 32 bits would overflow for counts above
            // about 306 million.
            ok = AddToField(&t.tm_mday, static_cast<int64_t>(n) * 7);
            break;
        case Field::Day:
            ok = AddToField(&t.tm_mday, n);
            break;
        case Field::Hour:
            ok = AddToField(&t.tm_hour, n);
            break;
        case Field::Minute:
            ok = AddToField(&t.tm_min, n);
            break;
        case Field::Second:
            ok = AddToField(&t.tm_sec, n);
            break;
    }
    // Any fraction of a second in the input is gone by now, since the value passed through whole
    // seconds.
    SetReal(result, Date_SecondsToValue(ok ? Date_Build(&t) : -1));
}

// Getters: the broken-down value's field, or the failure value.
template <typename Get>
void GetField(RValue& result, int argc, RValue* argv, double failure, Get get) {
    ArgBlock args(argv, argc, 1);
    std::tm t{};
    // On failure get is not called, so the lambdas may rely on filled-in fields.
    if (!Date_BreakDown(Real(args, 0), &t)) {
        SetReal(result, failure);
        return;
    }
    SetReal(result, get(t));
}

// Works on the raw day counts without breaking them down, so the UTC setting has no effect. The
// difference is absolute, so argument order does not matter, and scale is the number of target
// units in a day. The result keeps its fraction: 1.5 days at scale 24 gives 36.
void Span(RValue& result, int argc, RValue* argv, double scale) {
    ArgBlock args(argv, argc, 2);
    const double a = Real(args, 0);
    const double b = Real(args, 1);
    SetReal(result, std::fabs(a - b) * scale);
}

// Compares instead of subtracting, so distant keys cannot overflow.
int Order(int64_t a, int64_t b) {
    return a == b ? 0 : (a > b ? 1 : -1);
}

// Compares a key of both broken-down values; a value that cannot be broken down compares by
// its day number (dates) or its time of day (times) instead.
template <typename Key, typename Fallback>
void CompareBy(RValue& result, int argc, RValue* argv, Key key, Fallback fallback) {
    ArgBlock args(argv, argc, 2);
    const double a = Real(args, 0);
    const double b = Real(args, 1);
    std::tm ta{}, tb{};
    // Both values must break down for the keys to be used. If either fails, both go through
    // fallback, so a key is never compared with a fallback number.
    if (Date_BreakDown(a, &ta) && Date_BreakDown(b, &tb)) {
        SetReal(result, Order(key(ta), key(tb)));
        return;
    }
    const double fa = fallback(a), fb = fallback(b);
    SetReal(result, fa == fb ? 0.0 : (fa > fb ? 1.0 : -1.0));
}

// The format is a strftime-style pattern. A value that cannot be broken down yields the text
// "invalid time" and not a number, unlike the getters.
void TimeString(RValue& result, int argc, RValue* argv, const char* format) {
    ArgBlock args(argv, argc, 1);
    std::tm t{};
    if (!Date_BreakDown(Real(args, 0), &t)) {
        RValue_SetString(&result, "invalid time");
        return;
    }
    const std::string text = Platform_FormatTime(t, format);
    RValue_SetString(&result, text.c_str(), static_cast<int32_t>(text.size()));
}

void F_DateCurrentDatetime(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    SetReal(result, Date_SecondsToValue(Platform_TimeNow()));
}

// Fields are interpreted in the current mode, UTC or local. Apart from the year's lower bound they
// are not range-checked here; F_DateValidDatetime is the separate test for that.
void F_DateCreateDatetime(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 6);
    // Held in 64 bits so that subtracting 1900 cannot overflow for a very negative argument.
    const int64_t year = Int(args, 0);
    std::tm t{};
    // Years of 1900 or below all become tm_year 0, that is 1900; 2024 becomes 124.
    t.tm_year = static_cast<int>(year - 1900 > 0 ? year - 1900 : 0);
    const int32_t month = Int(args, 1);
    // Converts to the 0-based tm_mon. The smallest int32_t is passed unchanged because taking 1
    // from it would overflow.
    t.tm_mon = month == std::numeric_limits<int32_t>::min() ? month : month - 1;
    t.tm_mday = Int(args, 2);
    t.tm_hour = Int(args, 3);
    t.tm_min = Int(args, 4);
    t.tm_sec = Int(args, 5);
    const int64_t seconds = Date_Build(&t);
    // -1 is the build's failure result, so it is reported and nothing is assigned to result here.
    if (seconds == -1) {
        Runtime_ReportError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetReal(result, Date_SecondsToValue(seconds));
}

// A pure calendar check that ignores the UTC setting and builds no time. 29 February passes for
// 2024 but fails for 2023, where DaysInMonth gives 28. Second 60 is refused.
void F_DateValidDatetime(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 6);
    const int32_t year = Int(args, 0), month = Int(args, 1), day = Int(args, 2);
    const int32_t hour = Int(args, 3), minute = Int(args, 4), second = Int(args, 5);
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    SetReal(result, valid ? 1.0 : 0.0);
}

void F_DateIncYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Year);
}
void F_DateIncMonth(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Month);
}
void F_DateIncWeek(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Week);
}
void F_DateIncDay(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Day);
}
void F_DateIncHour(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Hour);
}
void F_DateIncMinute(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Minute);
}
void F_DateIncSecond(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    IncrementDate(r, c, a, Field::Second);
}

void F_DateGetYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return t.tm_year + 1900.0; });
}
void F_DateGetMonth(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return t.tm_mon + 1.0; });
}
// Integer division of the 1-based day of the year, not an ISO week: 1 to 6 January give 0, 7
// January gives 1, and 31 December gives 52.
void F_DateGetWeek(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return static_cast<double>((t.tm_yday + 1) / 7); });
}
void F_DateGetDay(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return static_cast<double>(t.tm_mday); });
}
void F_DateGetHour(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return static_cast<double>(t.tm_hour); });
}
void F_DateGetMinute(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return static_cast<double>(t.tm_min); });
}
void F_DateGetSecond(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return static_cast<double>(t.tm_sec); });
}
// Counts from Sunday as 0 to Saturday as 6, following std::tm.
void F_DateGetWeekday(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, -1.0, [](const std::tm& t) { return static_cast<double>(t.tm_wday); });
}
// Fails with 0, which no real day of the year can equal because the count starts at 1.
void F_DateGetDayOfYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) { return t.tm_yday + 1.0; });
}
// Whole hours elapsed since the year began, so the first hour is 0. 2 January 05:00 is 104400
// seconds, which gives 29.
void F_DateGetHourOfYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) { return static_cast<double>(SecondsOfYear(t) / 3600); });
}
void F_DateGetMinuteOfYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) { return static_cast<double>(SecondsOfYear(t) / 60); });
}
void F_DateGetSecondOfYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) { return static_cast<double>(SecondsOfYear(t)); });
}

// Uses an average year of 365.25 days, so 365 days apart gives slightly less than 1 even when the
// calendar dates match.
void F_DateYearSpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 1.0 / 365.25);
}
// A month here is a twelfth of 365.25 days, about 30.44, whatever months the dates fall in.
void F_DateMonthSpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 12.0 / 365.25);
}
void F_DateWeekSpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 1.0 / 7.0);
}
void F_DateDaySpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 1.0);
}
void F_DateHourSpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 24.0);
}
void F_DateMinuteSpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 1440.0);
}
void F_DateSecondSpan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Span(r, c, a, 86400.0);
}

// Compares the doubles exactly, so two values within the same second but with different fractions
// are unequal.
void F_DateCompareDatetime(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const double a = Real(args, 0);
    const double b = Real(args, 1);
    SetReal(result, a == b ? 0.0 : (a > b ? 1.0 : -1.0));
}

void F_DateCompareDate(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    CompareBy(
        r, c, a, [](const std::tm& t) { return static_cast<int64_t>(t.tm_year) * 366 + t.tm_mon * 31 + t.tm_mday; },
        [](double v) { return std::floor(v); });
}

// The key is the second of the day, so dates are ignored and 01:00:00 (3600) sorts just after
// 00:59:59 (3599).
void F_DateCompareTime(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    CompareBy(
        r, c, a, [](const std::tm& t) { return static_cast<int64_t>(t.tm_hour) * 3600 + t.tm_min * 60 + t.tm_sec; },
        [](double v) { return v - std::floor(v); });
}

void F_DateDateOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    std::tm t{};
    if (!Date_BreakDown(Real(args, 0), &t)) {
        SetReal(result, -1.0);
        return;
    }
    // Midnight is taken in the current mode. In local mode Date_Build works out daylight saving
    // afresh, which matters on a day when the clocks change between midnight and the given time.
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    SetReal(result, Date_SecondsToValue(Date_Build(&t)));
}

void F_DateTimeOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    std::tm t{};
    if (!Date_BreakDown(Real(args, 0), &t)) {
        SetReal(result, -1.0);
        return;
    }
    // Moves the time of day onto 1 January 1970, as tm_year counts from 1900. In UTC mode 18:00
    // becomes 64800 seconds, or 25569.75 plus the half second that Date_SecondsToValue adds.
    t.tm_year = 70;
    t.tm_mon = 0;
    t.tm_mday = 1;
    SetReal(result, Date_SecondsToValue(Date_Build(&t)));
}

void F_DateDatetimeString(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    TimeString(r, c, a, "%c");
}
void F_DateDateString(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    TimeString(r, c, a, "%x");
}
void F_DateTimeString(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    TimeString(r, c, a, "%X");
}

void F_DateDaysInMonth(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) {
        return static_cast<double>(DaysInMonth(t.tm_year + int64_t{1900}, t.tm_mon + 1));
    });
}
// Fails with 365, the ordinary year length, so the result alone does not reveal a bad value.
void F_DateDaysInYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 365.0, [](const std::tm& t) { return IsLeapYear(t.tm_year + int64_t{1900}) ? 366.0 : 365.0; });
}
void F_DateLeapYear(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) { return IsLeapYear(t.tm_year + int64_t{1900}) ? 1.0 : 0.0; });
}

void F_DateIsToday(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    GetField(r, c, a, 0.0, [](const std::tm& t) {
        // Broken down under the same UTC setting as the argument, so "today" means the UTC day or
        // the local day according to the mode.
        const std::tm now = Date_NowStruct();
        return t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday ? 1.0 : 0.0;
    });
}

// Any nonzero argument selects UTC. The change applies to the whole process and to later
// conversions; date values already stored keep their numbers but may read as different fields.
void F_DateSetTimezone(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    Date_SetUTC(Int(args, 0) != 0);
    SetReal(result, 0.0);
}

void F_DateGetTimezone(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    SetReal(result, Date_IsUTC() ? 1.0 : 0.0);
}

// Each row gives the script name, the function and its argument count. The count must agree with
// the number the function passes to ArgBlock; the two rows with 0 never touch their arguments.
const BuiltinDef kDateBuiltins[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDatetimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

}  // namespace

bool Date_IsUTC() {
    return g_DateUTC;
}
void Date_SetUTC(bool utc) {
    g_DateUTC = utc;
}

std::tm Date_NowStruct() {
    std::tm t{};
    Platform_BreakDownTime(Platform_TimeNow(), Date_IsUTC(), &t);
    return t;
}

// Day 25569 is second 0, so 25570.5 gives 1.5 * 86400 = 129600. The cast drops the fraction toward
// zero, and on failure *seconds is left untouched.
bool Date_ValueToSeconds(double value, int64_t* seconds) {
    const double s = (value - kUnixEpochDay) * kSecondsPerDay;
    // Written as a negated "inside the range" test so that NaN, for which both comparisons are
    // false, is rejected too. Casting a double outside the int64_t range is undefined behaviour,
    // so this must come before the cast.
    if (!(s > -9223372036854775808.0 && s < 9223372036854775808.0)) return false;
    *seconds = static_cast<int64_t>(s);
    return true;
}

// Adds half a second so the value sits in the middle of its second. Dividing by 86400 is inexact,
// and without the margin a round trip through Date_ValueToSeconds could land just below the whole
// number and lose a second. For counts from 0 upward, 0.5 truncates back to 0 and 100.5 to 100.
double Date_SecondsToValue(int64_t seconds) {
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay;
}

// If the value does not convert to seconds, the platform call is not made and *out stays as the
// caller left it. Callers must test the result before reading fields.
bool Date_BreakDown(double value, std::tm* out) {
    int64_t seconds = 0;
    return Date_ValueToSeconds(value, &seconds) && Platform_BreakDownTime(seconds, Date_IsUTC(), out);
}

int64_t Date_Build(std::tm* fields) {
    // Read once, so the daylight-saving choice and the build below agree even if another thread
    // switches the mode in between.
    const bool utc = Date_IsUTC();
    // -1 asks the library to decide whether daylight saving applies. A broken-down time carries
    // the flag of its original date, and stepping from January to July with it kept could shift
    // the result by an hour.
    if (!utc) fields->tm_isdst = -1;
    return Platform_BuildTime(fields, utc);
}

// The table has static storage, so the pointer handed over stays valid for the whole run.
// std::size takes the count from the array, so a new row needs no change here.
void DateBuiltins_Register() {
    Function_AddGroup(kDateBuiltins, static_cast<int32_t>(std::size(kDateBuiltins)));
}
