/*
 * Turns a file's name and its modification time into a diff header label. The label takes the
 * zone's offset at the file's own moment, then shifts the time by it and prints date, time,
 * fraction and offset together. The calendar arithmetic works on plain day counts, in both
 * directions, and the platform is asked for nothing but the time zone. No state is kept between
 * calls, yet the result depends on the zone set for the process or the system.
 */
#include "review/DiffHeader.h"

#include <array>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#endif

#include "core/Escaping.h"

namespace {

// Rounds down where C++ division rounds toward zero, so that times before 1970 fall into the day
// they belong to: -1 by 86400 gives 0 at first, and as 0 * 86400 is above -1, the result is -1.
// This holds for a positive `by`.
std::int64_t floorDivide(std::int64_t value, std::int64_t by) {
    const std::int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the very end of a year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDivide(year, 400);
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April, 306 for January.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and dayOfEra 135080, so the
    // sum is 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, through the same eras and March years.
Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on an era's final day,
    // 146096, which would otherwise give year 400 instead of 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Undoes the month formula: day 306 gives 1532 / 153 = 10, which is January, and its day is
    // 306 - 306 + 1 = 1.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

std::string DiffHeader::label(std::string_view name, std::int64_t modifiedNanoseconds) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    // The offset is that of the file's own time, not of now, so a summer file keeps its summer
    // offset in winter.
    const int offset = localOffset(floorDivide(modifiedNanoseconds, perSecond));
    return Escaping::diffName(name) + '\t' + timestamp(modifiedNanoseconds, offset);
}

std::string DiffHeader::timestamp(std::int64_t nanoseconds, int offsetSeconds) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    constexpr std::int64_t perDay = 86400;
    const std::int64_t seconds = floorDivide(nanoseconds, perSecond);
    // Never negative, since the seconds were rounded down: -1 ns is second -1 with a fraction of
    // 999999999.
    const std::int64_t fraction = nanoseconds - seconds * perSecond;
    const std::int64_t local = seconds + offsetSeconds;
    const std::int64_t days = floorDivide(local, perDay);
    const std::int64_t secondOfDay = local - days * perDay;
    const Civil date = civilFromDays(days);
    // The sign is printed apart, so hours and minutes are split from the magnitude: -5400 gives 90
    // minutes and "-0130".
    const int offsetMinutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04lld-%02u-%02u %02lld:%02lld:%02lld.%09lld %c%02d%02d",
                  static_cast<long long>(date.year), date.month, date.day, static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60),
                  static_cast<long long>(fraction), offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
                  offsetMinutes % 60);
    return text.data();
}

#ifdef _WIN32
namespace {

// Whether TZ holds a zone in the C library's own form ("CET-1CEST": a
// name of three letters, then the hours west of UTC), the only one it
// reads; a zone's name (Europe/Berlin) it would take for UTC.
bool timeZoneOfLibrary() {
    const char* zone = std::getenv("TZ");
    // The length is checked first because the fourth character is read next; a bare "UTC" is left
    // to the system's zone.
    if (zone == nullptr || std::strlen(zone) < 4) return false;
    const char after = zone[3];
    return after == '+' || after == '-' || (after >= '0' && after <= '9');
}

// How far east of UTC the system's time zone stands at that moment, by
// the rules of its year where the system keeps them, else by those of
// this year.
std::optional<int> systemOffset(std::int64_t seconds) {
    constexpr std::int64_t filetimeOf1970 = 116444736000000000LL;
    // A FILETIME counts steps of 100 ns, 10'000'000 to the second, and is passed as two halves of
    // 32 bits.
    const auto ticks = static_cast<std::uint64_t>(seconds * 10'000'000 + filetimeOf1970);
    const FILETIME utcTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&utcTime, &utc)) return std::nullopt;
    DYNAMIC_TIME_ZONE_INFORMATION dynamicZone{};
    TIME_ZONE_INFORMATION zone{};
    const bool ofItsYear = ::GetDynamicTimeZoneInformation(&dynamicZone) != TIME_ZONE_ID_INVALID &&
                           ::GetTimeZoneInformationForYear(utc.wYear, &dynamicZone, &zone);
    // Asked only when the rules of that year could not be had; it fills `zone` anew.
    if (!ofItsYear && ::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) return std::nullopt;
    FILETIME localTime{};
    if (!::SystemTimeToFileTime(&local, &localTime)) return std::nullopt;
    const auto localTicks = (std::uint64_t{localTime.dwHighDateTime} << 32) | localTime.dwLowDateTime;
    // Both counts are made signed first, because west of UTC the local one is the smaller: five
    // hours behind gives -18000.
    return static_cast<int>((static_cast<std::int64_t>(localTicks) - static_cast<std::int64_t>(ticks)) / 10'000'000);
}

}  // namespace
#endif

int DiffHeader::localOffset(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    // The C library knows no zone by its name: the system's zone stands
    // for one, as it does when TZ is not set.
    if (!timeZoneOfLibrary()) {
        // When the system gives no offset, the C library is still asked below.
        if (const std::optional<int> offset = systemOffset(seconds)) return *offset;
    }
    if (::localtime_s(&local, &moment) != 0) return 0;
#else
    if (::localtime_r(&moment, &local) == nullptr) return 0;
#endif
    // Reads the local clock's fields as if they were UTC; what they are ahead of the true moment
    // is the offset. At second 0, one hour east, the fields say 01:00:00 and the result is 3600.
    const std::int64_t asIfUtc =
        daysFromCivil(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) *
            86400 +
        std::int64_t{local.tm_hour} * 3600 + std::int64_t{local.tm_min} * 60 + local.tm_sec;
    return static_cast<int>(asIfUtc - seconds);
}
