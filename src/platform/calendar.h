// Wall-clock time, the calendar conversions of the C library and the user's locale for
// formatting times and mapping letter case. Every call is thread-safe: locales are locale
// objects made once, never the process-wide locale.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Seconds since 1970-01-01 00:00:00 UTC, from the system's real-time clock.
int64_t Platform_TimeNow();

// The convertible range of seconds: 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC.
constexpr int64_t PLATFORM_TIME_FIRST = 0;
constexpr int64_t PLATFORM_TIME_LAST = 32535215999;

// Breaks seconds down in local time (the TZ rules of the environment) or in UTC. False, with
// out left as it was, for seconds outside the convertible range.
bool Platform_BreakDownTime(int64_t seconds, bool utc, std::tm* out);
// Builds seconds from broken-down fields as mktime (local) or timegm (UTC) do, normalising
// out-of-range fields into the next unit (fields is updated). -1 when the result lies outside
// the convertible range or the library cannot represent it.
int64_t Platform_BuildTime(std::tm* fields, bool utc);

// The broken-down time formatted with a strftime format in the user's locale (from the
// environment; the "C" locale when it names none that exists).
std::string Platform_FormatTime(const std::tm& time, const char* format);

// Wide-character classification and case mapping in the user's locale when that is a UTF-8
// one, otherwise in C.UTF-8. Code points are taken whole (32-bit).
bool Platform_IsUpperWide(uint32_t c);
bool Platform_IsLowerWide(uint32_t c);
uint32_t Platform_ToLowerWide(uint32_t c);
uint32_t Platform_ToUpperWide(uint32_t c);
