#include "platform/calendar.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <time.h>
#include <wctype.h>

#include <cstring>
#include <vector>

namespace {

// The user's locale from the environment; "C" when the environment names none that exists.
locale_t UserLocale() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        if (!made) made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return made;
    }();
    return locale;
}

bool IsUtf8Codeset(locale_t locale) {
    if (!locale) return false;
    const char* codeset = nl_langinfo_l(CODESET, locale);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// The locale for case mapping: the user's when it is UTF-8, else C.UTF-8 (else the user's).
locale_t CaseLocale() {
    static const locale_t locale = [] {
        const locale_t user = UserLocale();
        if (IsUtf8Codeset(user)) return user;
        locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return utf8 ? utf8 : user;
    }();
    return locale;
}

bool InRange(int64_t seconds) {
    return seconds >= PLATFORM_TIME_FIRST && seconds <= PLATFORM_TIME_LAST;
}

// wint_t is 32-bit on Linux: code points above 0xFFFF are classified and mapped whole.
wint_t Wide(uint32_t c) {
    return static_cast<wint_t>(c);
}

}  // namespace

int64_t Platform_TimeNow() {
    return static_cast<int64_t>(time(nullptr));
}

bool Platform_BreakDownTime(int64_t seconds, bool utc, std::tm* out) {
    if (!out || !InRange(seconds)) return false;
    const time_t t = static_cast<time_t>(seconds);
    std::tm broken{};
    if (!(utc ? gmtime_r(&t, &broken) : localtime_r(&t, &broken))) return false;
    *out = broken;
    return true;
}

int64_t Platform_BuildTime(std::tm* fields, bool utc) {
    if (!fields) return -1;
    std::tm copy = *fields;
    const time_t t = utc ? timegm(&copy) : mktime(&copy);
    if (t == static_cast<time_t>(-1) || !InRange(static_cast<int64_t>(t))) return -1;
    *fields = copy;
    return static_cast<int64_t>(t);
}

std::string Platform_FormatTime(const std::tm& time, const char* format) {
    if (!format || !*format) return std::string();
    const locale_t locale = UserLocale();
    std::vector<char> buffer(1024);
    // strftime gives 0 both for an empty result and for a full buffer: retry larger a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const size_t n = locale ? strftime_l(buffer.data(), buffer.size(), format, &time, locale)
                                : strftime(buffer.data(), buffer.size(), format, &time);
        if (n > 0) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

bool Platform_IsUpperWide(uint32_t c) {
    const locale_t locale = CaseLocale();
    return locale ? iswupper_l(Wide(c), locale) != 0 : false;
}

bool Platform_IsLowerWide(uint32_t c) {
    const locale_t locale = CaseLocale();
    return locale ? iswlower_l(Wide(c), locale) != 0 : false;
}

uint32_t Platform_ToLowerWide(uint32_t c) {
    const locale_t locale = CaseLocale();
    return locale ? static_cast<uint32_t>(towlower_l(Wide(c), locale)) : c;
}

uint32_t Platform_ToUpperWide(uint32_t c) {
    const locale_t locale = CaseLocale();
    return locale ? static_cast<uint32_t>(towupper_l(Wide(c), locale)) : c;
}
