#include "platform/plain/DosTime.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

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

std::optional<long> offsetAt(std::int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return std::nullopt;
    return local.tm_gmtoff;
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

std::optional<std::int64_t> secondsOfDosDateTime(std::uint32_t dosDateTime)
{
    const std::optional<DosParts> p = partsOf(dosDateTime);
    if (!p)
        return std::nullopt;
    const std::int64_t asUtc = daysFromCivil(p->year, p->month, p->day) * 86400 + p->hour * 3600 + p->minute * 60 + p->second;
    // The zone's offset, when it is the same a day either side (no change of the offset near the
    // time, where a local time can be missing or there twice); else mktime decides.
    constexpr std::int64_t kWindow = 26 * 3600;
    const std::optional<long> offset = offsetAt(asUtc);
    if (offset) {
        const std::int64_t seconds = asUtc - *offset;
        if (offsetAt(seconds) == offset && offsetAt(seconds - kWindow) == offset && offsetAt(seconds + kWindow) == offset)
            return seconds;
    }
    struct tm local {};
    local.tm_year = p->year - 1900;
    local.tm_mon = p->month - 1;
    local.tm_mday = p->day;
    local.tm_hour = p->hour;
    local.tm_min = p->minute;
    local.tm_sec = p->second;
    local.tm_isdst = -1;
    const time_t t = ::mktime(&local);
    if (t == time_t(-1))
        return std::nullopt;
    return std::int64_t(t);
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
