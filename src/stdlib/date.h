// Date-time values: reals counting days since 1899-12-30 00:00:00 (day 25569 is 1970-01-01,
// the fraction is the time of day), broken down in local time or in UTC by one process-wide
// setting.
#pragma once

#include <cstdint>
#include <ctime>

// The process-wide time-zone setting: local time (the default) or UTC.
bool Date_IsUTC();
void Date_SetUTC(bool utc);

// The current time broken down in the current setting (read by the current_* variables).
std::tm Date_NowStruct();

// Seconds since 1970 of a date-time value, truncated toward zero; false for NaN, infinities
// and values whose seconds do not fit 64 bits.
bool Date_ValueToSeconds(double value, int64_t* seconds);
// The date-time value of a second: the half second keeps a later truncation on that second.
double Date_SecondsToValue(int64_t seconds);
// Breaks a date-time value down in the current setting; false outside the convertible range.
bool Date_BreakDown(double value, std::tm* out);
// Builds seconds from broken-down fields in the current setting (daylight saving left to the
// library in local time); -1 outside the convertible range.
int64_t Date_Build(std::tm* fields);

// Registers the date built-ins (the "Misc.." group's dates).
void DateBuiltins_Register();
