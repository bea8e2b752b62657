#include "package/schedule/RunTable.h"
#include "package/schedule/Unit33.h"
#include "tests/package/schedule/ScheduleForms.h"

#include <gtest/gtest.h>

#include <map>

namespace kvr::schedule {
namespace {

using namespace test;

// Runs the scheduler's check every 15 seconds of real time from `from` to `to` (UTC instants)
// on the clock of `zone`, and records the wall-clock reading of every start per entry.
std::map<int, QStringList> simulate(RunTable& table, const QTimeZone& zone, const QDateTime& from, const QDateTime& to)
{
    std::map<int, QStringList> starts;
    for (QDateTime instant = from; instant < to; instant = instant.addSecs(15)) {
        const QDateTime now = instant.toTimeZone(zone);
        for (int i = 0; i < table.size(); ++i) {
            if (table.isDue(i, now)) {
                starts[i].append(now.toString(QStringLiteral("HH:mm")));
                table.advance(i, now);
            }
        }
    }
    return starts;
}

const QTimeZone paris("Europe/Paris");

TEST(RunTable, SpringForwardStartsARunOfTheSkippedHourOnce)
{
    // 2024-03-31 in Paris: 02:00 becomes 03:00.
    RunTable table(paris);
    table.load({active(allDays, at("02:30")), active(allDays, each("00:00", "23:59", "00:20")),
                active(allDays, at("03:00"))},
               QDateTime(QDate(2024, 3, 31), QTime(1, 0), paris));
    const auto starts = simulate(table, paris, QDateTime(QDate(2024, 3, 31), QTime(1, 0), paris),
                                 QDateTime(QDate(2024, 3, 31), QTime(4, 0), paris));
    EXPECT_EQ(starts.at(0), QStringList{QStringLiteral("03:00")});
    // Loaded at 01:00, its slot of 01:00 is the first run; 02:00, 02:20, 02:40 and 03:00 all fall
    // due when the clock resumes at 03:00 and start once.
    EXPECT_EQ(starts.at(1), (QStringList{QStringLiteral("01:00"), QStringLiteral("01:20"), QStringLiteral("01:40"),
                                         QStringLiteral("03:00"), QStringLiteral("03:20"), QStringLiteral("03:40")}));
    EXPECT_EQ(starts.at(2), QStringList{QStringLiteral("03:00")});
    EXPECT_EQ(table.next(0), wall("2024-04-01T02:30"));
}

TEST(RunTable, FallBackDoesNotRepeatTheRepeatedHour)
{
    // 2024-10-27 in Paris: 03:00 becomes 02:00 again; four hours of real time pass until 04:00.
    RunTable table(paris);
    table.load({active(allDays, at("02:30")), active(allDays, each("00:00", "23:59", "00:30"))},
               QDateTime(QDate(2024, 10, 27), QTime(1, 0), paris));
    const auto starts = simulate(table, paris, QDateTime(QDate(2024, 10, 27), QTime(1, 0), paris),
                                 QDateTime(QDate(2024, 10, 27), QTime(4, 0), paris));
    EXPECT_EQ(starts.at(0), QStringList{QStringLiteral("02:30")});
    // 01:00 to 02:30 once before the clock goes back, then 03:00 and 03:30 once it reads them.
    EXPECT_EQ(starts.at(1), (QStringList{QStringLiteral("01:00"), QStringLiteral("01:30"), QStringLiteral("02:00"),
                                         QStringLiteral("02:30"), QStringLiteral("03:00"), QStringLiteral("03:30")}));
    EXPECT_EQ(table.next(0), wall("2024-10-28T02:30"));
}

TEST(RunTable, DueOnClockMovesOnlySkippedTimes)
{
    EXPECT_EQ(dueOnClock(wall("2024-03-31T02:30"), paris), wall("2024-03-31T03:00"));
    EXPECT_EQ(dueOnClock(wall("2024-03-31T01:59"), paris), wall("2024-03-31T01:59"));
    EXPECT_EQ(dueOnClock(wall("2024-10-27T02:30"), paris), wall("2024-10-27T02:30"));
    EXPECT_FALSE(dueOnClock(NoDate(), paris).isValid());
}

TEST(RunTable, LoadTakesTodaysRunElseTheFirstOnALaterDay)
{
    RunTable table(QTimeZone::utc());
    // Monday 2024-03-04, 10:00.
    table.load({active(allDays, at("08:00")),                               // past today: due at once
                active(weekdays(" M     "), at("12:30")),                    // Tuesdays: tomorrow
                active(allDays, each("08:00", "10:00", "00:30")),            // today's runs are over
                QStringLiteral("  ") + allDays + at("12:00") + QStringLiteral("NN 4"),  // inactive
                active(allDays, at("25:00")),                                // unreadable
                active(onceOn("2024/03/01"), at("12:00"))},                  // once, in the past
               wall("2024-03-04T10:00"));
    ASSERT_EQ(table.size(), 6);
    EXPECT_EQ(table.next(0), wall("2024-03-04T08:00"));
    EXPECT_TRUE(table.isDue(0, wall("2024-03-04T10:00")));
    EXPECT_EQ(table.next(1), wall("2024-03-05T12:30"));
    EXPECT_EQ(table.next(2), wall("2024-03-05T08:00"));
    EXPECT_FALSE(table.next(3).isValid());
    EXPECT_TRUE(table.skipReason(3).isEmpty());
    EXPECT_FALSE(table.next(4).isValid());
    EXPECT_FALSE(table.skipReason(4).isEmpty());
    EXPECT_FALSE(table.next(5).isValid());
}

TEST(RunTable, AMissedRunStartsOnceAndTheNextIsTheNextSlotAfterNow)
{
    // Every minute, then the computer is suspended for two hours: one start, not 120.
    RunTable table(QTimeZone::utc());
    table.load({active(allDays, each("00:00", "23:59", "00:01")), active(allDays, at("09:00")),
                active(weekdays("L     D"), at("12:00"))},
               wall("2024-03-04T10:00"));
    ASSERT_EQ(table.next(0), wall("2024-03-04T10:00"));
    const QDateTime late = wall("2024-03-04T12:00:30");
    int started = 0;
    while (table.isDue(0, late)) {
        table.advance(0, late);
        ++started;
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(table.next(0), wall("2024-03-04T12:01"));

    // A once-a-day run missed on three days starts once; then tomorrow's.
    const QDateTime days = wall("2024-03-07T10:00");
    ASSERT_TRUE(table.isDue(1, days));
    table.advance(1, days);
    EXPECT_FALSE(table.isDue(1, days));
    EXPECT_EQ(table.next(1), wall("2024-03-08T09:00"));
    // Mondays and Sundays: suspended from Monday to the next Monday afternoon, once, then Sunday.
    const QDateTime week = wall("2024-03-11T15:00");
    ASSERT_TRUE(table.isDue(2, week));
    table.advance(2, week);
    EXPECT_EQ(table.next(2), wall("2024-03-17T12:00"));
}

TEST(RunTable, NotDueWithinItsOwnMinuteTwice)
{
    RunTable table(QTimeZone::utc());
    table.load({active(allDays, at("12:30"))}, wall("2024-03-04T12:00"));
    EXPECT_FALSE(table.isDue(0, wall("2024-03-04T12:30")));
    EXPECT_TRUE(table.isDue(0, wall("2024-03-04T12:30:05")));
    table.advance(0, wall("2024-03-04T12:30:05"));
    EXPECT_FALSE(table.isDue(0, wall("2024-03-04T12:30:50")));
    EXPECT_EQ(table.next(0), wall("2024-03-05T12:30"));
}

TEST(RunTable, SkipTakesAnEntryOut)
{
    RunTable table(QTimeZone::utc());
    table.load({active(allDays, at("08:00"))}, wall("2024-03-04T10:00"));
    table.skip(0, QStringLiteral("no such query file"));
    EXPECT_FALSE(table.isDue(0, wall("2024-03-04T10:00")));
    EXPECT_EQ(table.skipReason(0), QStringLiteral("no such query file"));
}

} // namespace
} // namespace kvr::schedule
