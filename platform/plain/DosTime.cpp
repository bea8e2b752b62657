#include "platform/plain/DosTime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace kvr::plain {

namespace {

struct DosParts {
    int year, month, day, hour, minute, second;
};

std::optional<DosParts> partsOf(std::uint32_t dos)
{
    const std::uint32_t date = dos >> 16;
    const std::uint32_t tm = dos & 0xFFFF;
    DosParts p{1980 + int(date >> 9), int((date >> 5) & 0x0F), int(date & 0x1F),
               int(tm >> 11),         int((tm >> 5) & 0x3F),   int((tm & 0x1F) * 2)};
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > kDays[p.month - 1] || p.hour > 23 || p.minute > 59
        || p.second > 59)
        return std::nullopt;
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    if (p.month == 2 && p.day == 29 && !leap)
        return std::nullopt;
    return p;
}

// A local date and hour as mktime reads it, out-of-range fields carried over.
time_t localTime(std::uint32_t dos, int minute, int second)
{
    const std::uint32_t date = dos >> 16;
    struct tm tm {};
    tm.tm_isdst = -1;
    tm.tm_year = static_cast<int>(((date >> 9) & 127) + 1980 - 1900);
    tm.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
    tm.tm_mday = static_cast<int>(date & 31);
    tm.tm_hour = static_cast<int>((dos >> 11) & 31);
    tm.tm_min = minute;
    tm.tm_sec = second;
    return ::mktime(&tm);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468;
}

// The start of a DOS date and hour read as UTC, carried over as mktime carries the fields over:
// months into years, days and hours by their length.
std::int64_t hourAsUtc(std::uint32_t dos)
{
    const std::uint32_t date = dos >> 16;
    const int months = static_cast<int>((date >> 9) & 127) * 12 + static_cast<int>((date >> 5) & 15) - 1 + 12;  // since January 1979
    const std::int64_t days = daysFromCivil(1979 + months / 12, months % 12 + 1, 1) + static_cast<int>(date & 31) - 1;
    return days * 86400 + static_cast<std::int64_t>((dos >> 11) & 31) * 3600;
}

std::optional<long> offsetAt(std::int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return std::nullopt;
    return local.tm_gmtoff;
}

// A local time read as UTC, as local time: the zone's offset, when it is the same a day either
// side (no change of the offset near the time, where a local time can be missing or there
// twice); else nullopt, and mktime decides.
std::optional<std::int64_t> steadyLocal(std::int64_t asUtc)
{
    constexpr std::int64_t kWindow = 26 * 3600;
    const std::optional<long> offset = offsetAt(asUtc);
    if (!offset)
        return std::nullopt;
    const std::int64_t seconds = asUtc - *offset;
    if (offsetAt(seconds) == offset && offsetAt(seconds - kWindow) == offset && offsetAt(seconds + kWindow) == offset)
        return seconds;
    return std::nullopt;
}

} // namespace

std::uint32_t dosDateTimeOf(std::int64_t secondsSinceEpoch)
{
    // localtime_r keeps the zone it read, where mktime reads the zone file again on every call.
    const time_t t = static_cast<time_t>(secondsSinceEpoch);
    struct tm local {};
    if (!::localtime_r(&t, &local) || local.tm_year + 1900 < 1980)
        return (0u << 25) | (1u << 21) | (1u << 16);
    const std::uint32_t date = (static_cast<std::uint32_t>(std::min(local.tm_year + 1900 - 1980, 127)) << 9)
        | (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) | static_cast<std::uint32_t>(local.tm_mday);
    const std::uint32_t time = (static_cast<std::uint32_t>(local.tm_hour) << 11)
        | (static_cast<std::uint32_t>(local.tm_min) << 5) | static_cast<std::uint32_t>(std::min(local.tm_sec, 59) / 2);
    return (date << 16) | time;
}

std::optional<std::int64_t> secondsOfDosTime(std::uint32_t dosDateTime)
{
    const int minute = static_cast<int>((dosDateTime >> 5) & 63);
    const int second = static_cast<int>((dosDateTime << 1) & 62);
    // mktime reads the zone's state again on every call, which costs more than the rest of a zip
    // directory entry or the setting of a file's time: each hour's start is worked out once per
    // thread, from the zone's offset away from its changes, and the minutes added, unless the
    // zone changes its offset within that hour. The hours kept are dropped when TZ changes.
    struct Slot {
        std::uint32_t key = 0xFFFFFFFF;
        time_t start = -1;
        bool even = false;  // one offset from the hour's start to its end
    };
    struct Hours {
        bool zoneSet = false;
        std::string zone;
        time_t dosEpoch = -1;
        Slot slots[512];
    };
    thread_local Hours hours;
    const char* zone = std::getenv("TZ");
    if (hours.dosEpoch == -1 || (zone != nullptr) != hours.zoneSet || (zone && hours.zone != zone)) {
        hours = Hours{};
        hours.zoneSet = zone != nullptr;
        hours.zone = zone ? zone : "";
        ::tzset();  // localtime_r reads the zone only then
        struct tm first {};
        first.tm_isdst = -1;
        first.tm_year = 80;
        first.tm_mday = 1;
        hours.dosEpoch = ::mktime(&first);
    }
    const std::uint32_t key = dosDateTime >> 11;  // date and hour
    Slot& slot = hours.slots[(key ^ (key >> 9)) & 511];
    if (slot.key != key) {
        slot.key = key;
        if (const std::optional<std::int64_t> steady = steadyLocal(hourAsUtc(dosDateTime))) {
            slot.start = static_cast<time_t>(*steady);
            slot.even = true;
        } else {
            slot.start = localTime(dosDateTime, 0, 0);
            slot.even = slot.start != static_cast<time_t>(-1) && localTime(dosDateTime, 59, 58) == slot.start + 3598;
        }
    }
    const time_t t = slot.even ? slot.start + minute * 60 + second : localTime(dosDateTime, minute, second);
    // A result before 1980 is no DOS time.
    if (t == static_cast<time_t>(-1) || t < hours.dosEpoch)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> secondsOfDosDateTime(std::uint32_t dosDateTime)
{
    if (!partsOf(dosDateTime))
        return std::nullopt;
    return secondsOfDosTime(dosDateTime);
}

bool setFileDosDateTime(const std::string& native, std::uint32_t dosDateTime)
{
    const std::optional<std::int64_t> seconds = secondsOfDosDateTime(dosDateTime);
    if (!seconds || native.empty()) {
        errno = EINVAL;
        return false;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(*seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

} // namespace kvr::plain
