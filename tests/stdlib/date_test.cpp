// Date built-ins through the function table: values made and taken apart in UTC and in a local
// time zone given as a POSIX rule, stepping, comparing, the convertible range and its failures.
#include "stdlib/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::ErrorOf;

// Every test runs between SetUp and TearDown, which borrow two process-wide settings: the TZ
// variable and the module's UTC flag. A test may therefore change the flag freely, and the values
// it builds with Make depend on the flag at that moment.
class DateBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // The lookup serves as a probe: registration happens just when the name is absent, so
        // later tests in the same process don't register the built-ins twice.
        if (!Function_Find("date_create_datetime", &id)) DateBuiltins_Register();
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // replaces the variable.
        if (tz) m_savedTz = tz;
        // One hour ahead of UTC in winter, two in summer, from the last Sunday of March to the
        // last Sunday of October. The rule is spelled out, so no zone database on the machine is
        // needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        Date_SetUTC(true);
    }
    // Puts back the zone found at the start, and needs m_hadTz to do it: a TZ that was unset must
    // be removed again, since an empty TZ is a different setting.
    void TearDown() override {
        Date_SetUTC(false);
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library has to read the variable again, or it could keep using the test's zone.
        tzset();
    }

    static double Num(const char* name, std::vector<RValue> args) {
        return static_cast<double>(testsupport::CallBuiltin(name, std::move(args)));
    }
    // Goes through date_create_datetime, so the fields are read as UTC or local time according to
    // the current flag. An unrepresentable date raises a script error here instead of returning a
    // number.
    static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return Num("date_create_datetime", {y, mo, d, h, mi, s});
    }

    testsupport::VariableTablesScope m_tables;

private:
    bool m_hadTz = false;
    std::string m_savedTz;
};

TEST_F(DateBuiltins, CreateAndTakeApartInUtc) {
    const double v = Make(2024, 2, 29, 12, 0, 0);
    // Values count days, with 25569 standing for 1 January 1970. This date is 19782 days later,
    // giving 45351; noon adds 0.5, and creation adds half a second on top.
    EXPECT_DOUBLE_EQ(v, 45351.5 + 0.5 / 86400);
    struct Case {
        const char* getter;
        double expected;
    };
    // Day of year counts from one (31 + 29 = 60), while hours, minutes and seconds of the year
    // count from zero, hence 59 full days. Weekdays count from Sunday as 0, so this Thursday is 4.
    const Case cases[] = {
        {"date_get_year", 2024},
        {"date_get_month", 2},
        {"date_get_day", 29},
        {"date_get_hour", 12},
        {"date_get_minute", 0},
        {"date_get_second", 0},
        {"date_get_weekday", 4},
        {"date_get_day_of_year", 60},
        {"date_get_hour_of_year", 59 * 24 + 12},
        {"date_get_week", 8},
        {"date_days_in_month", 29},
        {"date_days_in_year", 366},
        {"date_leap_year", 1},
        {"date_get_minute_of_year", (59 * 24 + 12) * 60},
        {"date_get_second_of_year", (59 * 24 + 12) * 3600.0},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(c.getter, {v}), c.expected) << c.getter;

    // Carried fields: month 13 is January of the next year.
    EXPECT_EQ(Num("date_get_year", {Make(2023, 13, 1)}), 2024);
    EXPECT_EQ(Num("date_get_hour_of_year", {Make(2023, 1, 1, 5, 30, 0)}), 5);
    EXPECT_EQ(Num("date_get_day_of_year", {Make(2023, 1, 1)}), 1);
    // The week is the one-based day of the year divided by seven, rounded down: 6 / 7 gives 0 and
    // 7 / 7 gives 1, so week 0 has just six days.
    EXPECT_EQ(Num("date_get_week", {Make(2023, 1, 6)}), 0);
    EXPECT_EQ(Num("date_get_week", {Make(2023, 1, 7)}), 1);
}

TEST_F(DateBuiltins, ValidDatetime) {
    struct Case {
        int y, mo, d, h, mi, s;
        double valid;
    };
    // Here nothing is carried: month 13, which date_create_datetime accepts, is invalid. 2000 is a
    // leap year because 400 divides it, 1900 is not, and 1 June 1969 fails for lying before 1970.
    const Case cases[] = {
        {2023, 2, 29, 0, 0, 0, 0},     {2000, 2, 29, 0, 0, 0, 1}, {1900, 2, 29, 0, 0, 0, 0}, {1969, 6, 1, 0, 0, 0, 0},
        {2024, 12, 31, 23, 59, 59, 1}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0},
        {2024, 1, 1, 0, -1, 0, 0},     {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 0, 0, 60, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num("date_valid_datetime", {c.y, c.mo, c.d, c.h, c.mi, c.s}), c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
    }
}

TEST_F(DateBuiltins, StepsCarryLikeTheLibrary) {
    const double jan31 = Make(2023, 1, 31, 8, 0, 0);
    // 31 February 2023 doesn't exist; the three days beyond the 28th carry over, giving 3 March
    // rather than the end of February.
    const double march = Num("date_inc_month", {jan31, 1});
    EXPECT_EQ(Num("date_get_month", {march}), 3);
    EXPECT_EQ(Num("date_get_day", {march}), 3);
    EXPECT_EQ(Num("date_get_year", {Num("date_inc_year", {jan31, 2})}), 2025);
    EXPECT_EQ(Num("date_get_day", {Num("date_inc_week", {jan31, 1})}), 7);
    // 8 - 9 is -1, which wraps to 23:00 on the previous day.
    EXPECT_EQ(Num("date_get_hour", {Num("date_inc_hour", {jan31, -9})}), 23);
    EXPECT_EQ(Num("date_get_minute", {Num("date_inc_minute", {jan31, 61})}), 1);
    EXPECT_EQ(Num("date_get_second", {Num("date_inc_second", {jan31, 3601})}), 1);
    // Exact equality matters: a step of zero must not add the half second a second time.
    EXPECT_EQ(Num("date_inc_day", {jan31, 0}), jan31);
    // Stepping out of the range builds nothing: the library's -1 becomes the seconds.
    EXPECT_DOUBLE_EQ(Num("date_inc_year", {jan31, -100}), (-1 + 0.5) / 86400 + 25569);
    // Adding this count to 2023 exceeds a 32-bit int, and must end in the same failure value as
    // the step back by 100 years.
    EXPECT_DOUBLE_EQ(Num("date_inc_year", {jan31, 2147483647}), (-1 + 0.5) / 86400 + 25569);
    // 25568 is 31 December 1969. The starting value itself can't be broken down, so the answer is
    // a plain -1, although one day later would be in range.
    EXPECT_EQ(Num("date_inc_day", {25568.0, 1}), -1);
}

TEST_F(DateBuiltins, SpansAndComparisons) {
    EXPECT_DOUBLE_EQ(Num("date_year_span", {1000.0, 1365.25}), 1);
    // A month is a twelfth of 365.25 days, so the span is 12. The arguments run backwards here and
    // the result is still positive.
    EXPECT_DOUBLE_EQ(Num("date_month_span", {1365.25, 1000.0}), 12);
    // Day numbers this small lie outside the convertible range; spans work on the plain difference
    // and don't break the values down.
    EXPECT_DOUBLE_EQ(Num("date_week_span", {0.0, 14.0}), 2);
    EXPECT_DOUBLE_EQ(Num("date_hour_span", {0.0, 0.5}), 12);
    EXPECT_DOUBLE_EQ(Num("date_minute_span", {0.0, 1.0}), 1440);
    EXPECT_DOUBLE_EQ(Num("date_second_span", {1.0, 0.0}), 86400);
    EXPECT_DOUBLE_EQ(Num("date_day_span", {3.0, 1.0}), 2);

    EXPECT_EQ(Num("date_compare_datetime", {2.0, 1.0}), 1);
    EXPECT_EQ(Num("date_compare_datetime", {1.0, 1.0}), 0);
    EXPECT_EQ(Num("date_compare_datetime", {NAN, 1.0}), -1);
    const double morning = Make(2023, 1, 1, 10, 0, 0);
    const double evening = Make(2023, 1, 1, 22, 0, 0);
    EXPECT_EQ(Num("date_compare_date", {morning, evening}), 0);
    EXPECT_EQ(Num("date_compare_date", {Make(2023, 3, 5, 9, 0, 0), morning}), 1);
    // The date part is ignored: 10:00 in January is later than 9:00 in March.
    EXPECT_EQ(Num("date_compare_time", {morning, Make(2023, 3, 5, 9, 0, 0)}), 1);
    EXPECT_EQ(Num("date_compare_time", {Make(2023, 3, 5, 9, 0, 0), morning}), -1);
    EXPECT_EQ(Num("date_compare_time", {morning, Make(2024, 7, 7, 10, 0, 0)}), 0);

    EXPECT_DOUBLE_EQ(Num("date_date_of", {Make(2023, 5, 6, 7, 8, 9)}), Make(2023, 5, 6));
    // The time of day is placed on 1 January 1970, the first convertible day, so the result can
    // itself be taken apart.
    EXPECT_DOUBLE_EQ(Num("date_time_of", {Make(2023, 5, 6, 7, 8, 9)}), Make(1970, 1, 1, 7, 8, 9));
}

// Values outside 1970-01-01 .. 3000-12-31 23:59:59 UTC, NaN and infinities cannot be broken
// down, even though the library's own calendar goes further.
TEST_F(DateBuiltins, ConvertibleRange) {
    const double outside[] = {25568.0, NAN, INFINITY, -INFINITY, 1e300, Make(3000, 12, 31, 23, 59, 59) + 1.0};
    for (double v : outside) {
        EXPECT_EQ(Num("date_get_year", {v}), -1) << v;
        EXPECT_EQ(Num("date_get_weekday", {v}), -1) << v;
        // Failure values differ by getter: the one-based day of the year gives 0 and the length of
        // the year 365, where others give -1. Scripts can't test for one common value.
        EXPECT_EQ(Num("date_get_day_of_year", {v}), 0) << v;
        EXPECT_EQ(Num("date_days_in_year", {v}), 365) << v;
        EXPECT_EQ(Num("date_date_of", {v}), -1) << v;
        EXPECT_EQ(std::string(testsupport::CallBuiltin("date_datetime_string", {v}).AsCStringOrEmpty()), "invalid time")
            << v;
    }
    EXPECT_EQ(Num("date_get_year", {Make(3000, 12, 31, 23, 59, 59)}), 3000);
    // Both ends belong to the range; the lower one is exactly midnight, without the half second
    // that creation adds.
    EXPECT_EQ(Num("date_get_year", {25569.0}), 1970);
    EXPECT_EQ(ErrorOf([&] { Make(1969, 12, 31); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    EXPECT_EQ(ErrorOf([&] { Make(3001, 1, 1); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST_F(DateBuiltins, LocalTimeFollowsTheZoneRule) {
    Num("date_set_timezone", {0});
    EXPECT_EQ(Num("date_get_timezone", {}), 0);
    // Noon local in winter is 11:00 UTC, in summer 10:00 UTC.
    const double winter = Make(2024, 1, 15, 12, 0, 0);
    const double summer = Make(2024, 7, 15, 12, 0, 0);
    EXPECT_EQ(Num("date_get_hour", {winter}), 12);
    EXPECT_EQ(Num("date_get_hour", {summer}), 12);
    Num("date_set_timezone", {7});
    EXPECT_EQ(Num("date_get_timezone", {}), 1);
    // The value made at local noon is unchanged; just the zone used to take it apart has switched,
    // so an hour or two drops off.
    EXPECT_EQ(Num("date_get_hour", {winter}), 11);
    EXPECT_EQ(Num("date_get_hour", {summer}), 10);

    // Date_NowStruct follows the setting too.
    const std::tm utc = Date_NowStruct();
    Date_SetUTC(false);
    const std::tm local = Date_NowStruct();
    // Adding 24 before the remainder handles midnight: UTC 23 and local 0 give (0 - 23 + 24) % 24
    // = 1. tm_isdst picks the expected offset, so the test holds in any season.
    EXPECT_EQ((local.tm_hour - utc.tm_hour + 24) % 24, local.tm_isdst > 0 ? 2 : 1);
}

TEST_F(DateBuiltins, CurrentTimeAndToday) {
    const double now = Num("date_current_datetime", {});
    const double expected = (static_cast<double>(std::time(nullptr)) + 0.5) / 86400 + 25569;
    // The unit is days, so the tolerance is two seconds, for the time passing between the two
    // clock reads.
    EXPECT_NEAR(now, expected, 2.0 / 86400);
    EXPECT_EQ(Num("date_is_today", {now}), 1);
    EXPECT_EQ(Num("date_is_today", {now - 1}), 0);
    EXPECT_EQ(Num("date_is_today", {NAN}), 0);
}

TEST_F(DateBuiltins, Strings) {
    const double v = Make(2024, 2, 29, 13, 4, 5);
    // The text is copied within the same statement, while the temporary RValue holding it still
    // exists.
    const std::string time = testsupport::CallBuiltin("date_time_string", {v}).AsCStringOrEmpty();
    EXPECT_NE(time.find("13:04:05"), std::string::npos) << time;
    const std::string date = testsupport::CallBuiltin("date_date_string", {v}).AsCStringOrEmpty();
    EXPECT_NE(date.find("29"), std::string::npos) << date;
    const std::string both = testsupport::CallBuiltin("date_datetime_string", {v}).AsCStringOrEmpty();
    EXPECT_NE(both.find("2024"), std::string::npos) << both;
}

// Arguments missing from the call are read as undefined: the accessor's type error.
TEST_F(DateBuiltins, MissingArgumentsAreTypeErrors) {
    EXPECT_EQ(ErrorOf([] { testsupport::CallBuiltin("date_inc_day", {RValue(1.0)}); }),
              "date_inc_day argument 2 incorrect type (undefined) expecting a Number (VXGI32)");
}

}  // namespace
