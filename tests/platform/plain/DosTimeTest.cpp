// DOS date-times read as local time: the zip listing's reading carries fields out of range over
// as mktime does, the restoring programs' reading refuses them; both agree on every valid time,
// also on the days a zone changes its offset.

#include "platform/plain/DosTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using kvr::plain::secondsOfDosDateTime;
using kvr::plain::secondsOfDosTime;

namespace {

// Sets TZ for the life of the object.
class Zone {
public:
    explicit Zone(const char* zone)
    {
        if (const char* saved = std::getenv("TZ"))
            saved_ = saved;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

std::uint32_t dos(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned halves)
{
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | halves;
}

std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm {};
    tm.tm_isdst = -1;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(::mktime(&tm));
}

} // namespace

// Fields out of range: the listing reads the time they carry over to, the restoring programs
// read no time at all.
TEST(DosTime, FieldsOutOfRangeCarryOverOnlyInTheListing)
{
    const Zone zone("Europe/Berlin");
    struct Case {
        const char* what;
        std::uint32_t dos;
        int year, month, day, hour, minute, second;  // where it carries over to
    };
    const Case cases[] = {
        {"month 0", dos(2024, 0, 15, 12, 0, 0), 2023, 12, 15, 12, 0, 0},
        {"month 13", dos(2024, 13, 15, 12, 0, 0), 2025, 1, 15, 12, 0, 0},
        {"month 15, day 31, hour 31", dos(2024, 15, 31, 31, 0, 0), 2025, 4, 1, 7, 0, 0},
        {"day 0", dos(2024, 3, 0, 8, 30, 0), 2024, 2, 29, 8, 30, 0},
        {"29 February of a common year", dos(2023, 2, 29, 8, 0, 0), 2023, 3, 1, 8, 0, 0},
        {"31 April", dos(2022, 4, 31, 8, 0, 0), 2022, 5, 1, 8, 0, 0},
        {"hour 24", dos(2022, 6, 30, 24, 10, 0), 2022, 7, 1, 0, 10, 0},
        {"minute 60", dos(2022, 6, 30, 23, 60, 0), 2022, 7, 1, 0, 0, 0},
        {"second 60", dos(2022, 6, 30, 23, 59, 30), 2022, 7, 1, 0, 0, 0},
        {"hour 26 into the hour summer time skips", dos(2021, 3, 27, 26, 30, 0), 2021, 3, 28, 2, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(secondsOfDosDateTime(c.dos).has_value());
        const std::optional<std::int64_t> listed = secondsOfDosTime(c.dos);
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(*listed, localSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
    // Before 1980 there is no DOS time, even carried over.
    EXPECT_FALSE(secondsOfDosTime(dos(1980, 0, 15, 12, 0, 0)).has_value());
    EXPECT_FALSE(secondsOfDosTime(dos(1980, 1, 0, 12, 0, 0)).has_value());
    EXPECT_FALSE(secondsOfDosDateTime(dos(1980, 1, 0, 12, 0, 0)).has_value());
    EXPECT_EQ(secondsOfDosDateTime(dos(1980, 1, 1, 0, 0, 0)), localSeconds(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(secondsOfDosDateTime(dos(2024, 2, 29, 23, 59, 29)), localSeconds(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(secondsOfDosDateTime(dos(2107, 12, 31, 23, 59, 29)), localSeconds(2107, 12, 31, 23, 59, 58));
}

// Both readings give what mktime gives, on the days the zones change their offset too, where a
// local hour is missing or there twice (the listing keeps each hour's start instead of asking
// mktime for every entry).
TEST(DosTime, ValidTimesReadAsMktimeReadsThem)
{
    for (const char* name : {"Europe/Paris", "Australia/Lord_Howe", "America/St_Johns", "UTC"}) {
        const Zone zone(name);
        for (const std::uint32_t date : {(46u << 9) | (3u << 5) | 29u, (46u << 9) | (10u << 5) | 25u, (46u << 9) | (4u << 5) | 5u,
                                         (46u << 9) | (0u << 5) | 3u, (0u << 9) | (1u << 5) | 1u}) {
            for (std::uint32_t hour = 0; hour < 24; ++hour)
                for (std::uint32_t minute = 0; minute < 60; minute += 7)
                    for (std::uint32_t half : {0u, 1u, 29u}) {
                        const std::uint32_t time = date << 16 | hour << 11 | minute << 5 | half;
                        const std::int64_t expected = localSeconds(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 15),
                                                                   static_cast<int>(date & 31), static_cast<int>(hour),
                                                                   static_cast<int>(minute), static_cast<int>(half * 2));
                        const std::optional<std::int64_t> listed = secondsOfDosTime(time);
                        ASSERT_TRUE(listed.has_value()) << name << " " << time;
                        EXPECT_EQ(*listed, expected) << name << " " << hour << ":" << minute;
                        if (((date >> 5) & 15) != 0) {
                            const std::optional<std::int64_t> restored = secondsOfDosDateTime(time);
                            ASSERT_TRUE(restored.has_value()) << name << " " << time;
                            EXPECT_EQ(*restored, expected) << name << " " << hour << ":" << minute;
                        }
                    }
        }
        // Day 0 of January 1980 is the last day of 1979: no DOS time.
        EXPECT_FALSE(secondsOfDosTime((0u << 9 | 1u << 5 | 0u) << 16).has_value()) << name;
    }
}

// A change of TZ within the program is followed at once, by the hours kept as well.
TEST(DosTime, ReadingsFollowAChangeOfZone)
{
    const std::uint32_t noon = dos(2024, 5, 6, 12, 0, 0);
    std::optional<std::int64_t> inUtc, inTokyo;
    {
        const Zone zone("UTC");
        inUtc = secondsOfDosTime(noon);
        EXPECT_EQ(secondsOfDosDateTime(noon), inUtc);
    }
    {
        const Zone zone("Asia/Tokyo");
        inTokyo = secondsOfDosTime(noon);
        EXPECT_EQ(secondsOfDosDateTime(noon), inTokyo);
    }
    ASSERT_TRUE(inUtc && inTokyo);
    EXPECT_EQ(*inUtc - *inTokyo, 9 * 3600);
}
