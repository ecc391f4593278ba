// The date time-zone setting and the current time broken down in it.
#pragma once

#include <ctime>

// Process-wide: local time at start; UTC once selected.
void Date_SetTimezoneUTC(bool utc);
bool Date_TimezoneIsUTC();
// The current time broken down in the current setting.
struct tm Date_NowStruct();
