#include "stdlib/date.h"

#include <atomic>

namespace {
std::atomic<bool> s_utc{false};
}

void Date_SetTimezoneUTC(bool utc) { s_utc.store(utc); }
bool Date_TimezoneIsUTC() { return s_utc.load(); }

struct tm Date_NowStruct() {
    const time_t now = std::time(nullptr);
    // Main thread only: the C library's shared record is copied at once.
    const struct tm* parts = s_utc.load() ? std::gmtime(&now) : std::localtime(&now);
    return parts ? *parts : tm{};
}
