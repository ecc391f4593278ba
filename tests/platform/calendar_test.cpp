// Calendar conversions over the convertible range, and case mapping that holds whatever
// locale the environment names.
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(Calendar, ConvertibleRange) {
    std::tm t{};
    EXPECT_TRUE(Platform_BreakDownTime(0, true, &t));
    EXPECT_EQ(t.tm_year, 70);
    EXPECT_TRUE(Platform_BreakDownTime(PLATFORM_TIME_LAST, true, &t));
    EXPECT_EQ(t.tm_year + 1900, 3000);
    EXPECT_EQ(t.tm_mon, 11);
    EXPECT_EQ(t.tm_mday, 31);
    EXPECT_EQ(t.tm_sec, 59);
    t.tm_year = 1;
    EXPECT_FALSE(Platform_BreakDownTime(-1, true, &t));
    EXPECT_FALSE(Platform_BreakDownTime(PLATFORM_TIME_LAST + 1, true, &t));
    EXPECT_EQ(t.tm_year, 1) << "left as it was";

    std::tm fields{};
    fields.tm_year = 1101;  // 3001-01-01
    fields.tm_mday = 1;
    EXPECT_EQ(Platform_BuildTime(&fields, true), -1);
    fields = std::tm{};
    fields.tm_year = 123;
    fields.tm_mon = 12;  // carried into January 2024
    fields.tm_mday = 1;
    EXPECT_EQ(Platform_BuildTime(&fields, true), 1704067200);
    EXPECT_EQ(fields.tm_year, 124);
    EXPECT_EQ(fields.tm_mon, 0);
}

// Each case runs in a fresh process (the death-test style that re-executes the program), so
// the locale is looked up anew from the environment given.
TEST(Calendar, CaseMappingInAnyLocale) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.ISO-8859-1", ""}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EXIT(
            {
                const bool ok = Platform_ToLowerWide(0xC0) == 0xE0 && Platform_ToUpperWide(0xE0) == 0xC0 &&
                                Platform_IsUpperWide(0xC0) && Platform_IsLowerWide(0xE0) &&
                                Platform_ToLowerWide(0x10400) == 0x10428 && Platform_ToUpperWide(0x10428) == 0x10400;
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << locale;
    }
    unsetenv("LC_ALL");
}

// The time now is the system's, in whole seconds since 1970, between two readings of the clock.
TEST(Calendar, TheTimeNowIsTheSystemsInSeconds) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = Platform_TimeNow();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(Calendar, FormatsInTheUserLocale) {
    std::tm t{};
    ASSERT_TRUE(Platform_BreakDownTime(1709208000 + 3723, true, &t));  // 2024-02-29 13:02:03
    EXPECT_EQ(Platform_FormatTime(t, "%Y-%m-%d %H:%M:%S"), "2024-02-29 13:02:03");
    EXPECT_EQ(Platform_FormatTime(t, ""), "");
}

}  // namespace
