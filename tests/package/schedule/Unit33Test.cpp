/*
 * Exercises the schedule-entry reader through its three run queries, premiere, suivante and
 * prochaine, plus ajoutheur and scheduleError. Entry strings are built with the ScheduleForms
 * helpers, and moments are given as texts turned into QDateTime by wall(). Each parameterised
 * suite pairs an entry and a moment with the expected run, where a null expected text means the
 * query must return an invalid QDateTime. The error suite then ties each case that scheduleError
 * rejects to all three queries giving no run.
 */
#include "package/schedule/Unit33.h"
#include "tests/package/schedule/ScheduleForms.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace kvr::schedule {
namespace {

using namespace test;

// One query case: the description printed on failure, the entry text s, the moment t as a wall()
// text, and the expected run as a wall() text.
struct RunCase {
    const char* what;
    QString s;
    const char* t;
    const char* expected;  // nullptr: no run
};

// Lets gtest print a parameter by its description instead of dumping the struct's bytes, so a
// failing case is named in the output.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

// A non-null expected text is turned into a QDateTime by wall() and must match exactly; a null one
// demands an invalid result, and the unexpected run's ISO text is printed if it is valid.
void expectRun(const QDateTime& got, const char* expected, const char* what)
{
    if (expected)
        EXPECT_EQ(got, wall(expected)) << what;
    else
        EXPECT_FALSE(got.isValid()) << what << ": " << got.toString(Qt::ISODate).toStdString();
}

class Premiere : public ::testing::TestWithParam<RunCase> {};

// For a fixed time, premiere gives the run of t's day even when that time is already past (Monday
// 10:00 gives 08:00), and nothing on a day the entry does not run. For an each-range it gives the
// first slot not before t's minute, counting from the from time in steps of the interval and
// stopping before the to time. From 08:10 every 45 minutes the slots are 08:10, 08:55 and 09:40,
// so 09:00 gives 09:40; 16:31 with a 17:00 end gives nothing, because 17:00 is no slot.
TEST_P(Premiere, GivesTheRunOnTheDayOfT)
{
    // The day codes the cases use: 30 is the month's last day and 29 the day before it; 31 is the
    // first Monday and 37 the first Sunday; 38, 42 and 44 are the last Monday, Friday and Sunday.
    // 2000 divides by 400, so it is a leap year and its last February day is the 29th.
    const RunCase& c = GetParam();
    // A once-only date departs from t's day. From an earlier t, premiere returns it (03-01 gives
    // 03-15 10:00); on its own day it returns it even when the time is past; once the date is
    // behind t it gives nothing. The separators inside the date do not matter.
    expectRun(premiere(c.s, wall(c.t)), c.expected, c.what);
}

// 2024-03-04 is a Monday; 2024 is a leap year, 2023 a common one.
INSTANTIATE_TEST_SUITE_P(Cases, Premiere, ::testing::Values(
    RunCase{"inactive", QStringLiteral("  ") + allDays + at("08:00") + QStringLiteral("NN 1"), "2024-03-04T07:00", nullptr},
    RunCase{"Monday only, on a Tuesday", active(weekdays("L      "), at("08:00")), "2024-03-05T07:00", nullptr},
    RunCase{"Monday only, on a Monday, time already past", active(weekdays("L      "), at("08:00")), "2024-03-04T10:00", "2024-03-04T08:00"},
    RunCase{"Sunday flag", active(weekdays("      D"), at("12:30")), "2024-03-10T01:00", "2024-03-10T12:30"},
    RunCase{"any letter is a flag", active(weekdays("    x  "), at("12:30")), "2024-03-08T01:00", "2024-03-08T12:30"},
    RunCase{"every day", active(allDays, at("23:59")), "2024-12-31T23:58:59", "2024-12-31T23:59"},
    RunCase{"each: started before the from time, at the from time", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T05:00", "2024-03-04T08:00"},
    RunCase{"each: the next slot from the from time on", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T10:03:27", "2024-03-04T10:30"},
    RunCase{"each: a slot of the minute of t", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T10:30:40", "2024-03-04T10:30"},
    RunCase{"each: last slot before the to time", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T16:29", "2024-03-04T16:30"},
    RunCase{"each: never at the to time", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T16:31", nullptr},
    RunCase{"each: slots of an interval that does not divide the hour", active(allDays, each("08:10", "17:00", "00:45")), "2024-03-04T09:00", "2024-03-04T09:40"},
    RunCase{"each: from after to has no slot", active(allDays, each("10:00", "09:00", "00:30")), "2024-03-04T05:00", nullptr},
    RunCase{"each, once on a later date: from the from time", active(onceOn("2024/03/15"), each("08:00", "12:00", "01:00")), "2024-03-04T10:00", "2024-03-15T08:00"},
    RunCase{"day 15", active(dayOfMonth(15), at("09:00")), "2024-03-15T00:00", "2024-03-15T09:00"},
    RunCase{"day 15, on the 16th", active(dayOfMonth(15), at("09:00")), "2024-03-16T00:00", nullptr},
    RunCase{"day 28 in February", active(dayOfMonth(28), at("09:00")), "2023-02-28T00:00", "2023-02-28T09:00"},
    RunCase{"last day, leap February", active(dayOfMonth(30), at("09:00")), "2000-02-29T00:00", "2000-02-29T09:00"},
    RunCase{"last day is not the 28th of a leap February", active(dayOfMonth(30), at("09:00")), "2000-02-28T00:00", nullptr},
    RunCase{"before last day, leap February", active(dayOfMonth(29), at("09:00")), "2000-02-28T00:00", "2000-02-28T09:00"},
    RunCase{"last day, common February", active(dayOfMonth(30), at("09:00")), "2023-02-28T00:00", "2023-02-28T09:00"},
    RunCase{"before last day, common February", active(dayOfMonth(29), at("09:00")), "2023-02-27T00:00", "2023-02-27T09:00"},
    RunCase{"last day of a 31-day month", active(dayOfMonth(30), at("09:00")), "2024-03-31T00:00", "2024-03-31T09:00"},
    RunCase{"last day is not the 30th of a 31-day month", active(dayOfMonth(30), at("09:00")), "2024-03-30T00:00", nullptr},
    RunCase{"last day at year end", active(dayOfMonth(30), at("23:00")), "2024-12-31T00:00", "2024-12-31T23:00"},
    RunCase{"first Monday on the 4th", active(dayOfMonth(31), at("09:00")), "2024-03-04T00:00", "2024-03-04T09:00"},
    RunCase{"first Monday, a Monday the 11th", active(dayOfMonth(31), at("09:00")), "2024-03-11T00:00", nullptr},
    RunCase{"first Monday, a Tuesday the 5th", active(dayOfMonth(31), at("09:00")), "2024-03-05T00:00", nullptr},
    RunCase{"first Sunday on the 7th", active(dayOfMonth(37), at("09:00")), "2024-04-07T00:00", "2024-04-07T09:00"},
    RunCase{"last Sunday of March 2024 is the 31st", active(dayOfMonth(44), at("09:00")), "2024-03-31T00:00", "2024-03-31T09:00"},
    RunCase{"the Sunday a week before the last is not the last", active(dayOfMonth(44), at("09:00")), "2024-03-24T00:00", nullptr},
    RunCase{"last Sunday of a 30-day month on the 30th", active(dayOfMonth(44), at("09:00")), "2024-06-30T00:00", "2024-06-30T09:00"},
    RunCase{"the 23rd of a 30-day month is never a last weekday", active(dayOfMonth(44), at("09:00")), "2024-06-23T00:00", nullptr},
    RunCase{"last Monday on the 25th of a leap February", active(dayOfMonth(38), at("09:00")), "2008-02-25T00:00", "2008-02-25T09:00"},
    RunCase{"last Friday on the 23rd of a common February", active(dayOfMonth(42), at("09:00")), "2018-02-23T00:00", "2018-02-23T09:00"},
    RunCase{"once, later that day", active(onceOn("2024/03/15"), at("10:00")), "2024-03-15T09:00:10", "2024-03-15T10:00"},
    RunCase{"once, on its day after midnight", active(onceOn("2024/03/15"), at("08:00")), "2024-03-15T09:00", "2024-03-15T08:00"},
    RunCase{"once, on a later date", active(onceOn("2024/03/15"), at("10:00")), "2024-03-01T09:00", "2024-03-15T10:00"},
    RunCase{"once, in the past", active(onceOn("2024/03/15"), at("10:00")), "2024-03-16T00:00", nullptr},
    RunCase{"once, any separators", active(onceOn("2024-03-15"), at("10:00")), "2024-03-15T00:00", "2024-03-15T10:00"},
    RunCase{"once on 29 February", active(onceOn("2024/02/29"), at("00:00")), "2024-02-01T00:00", "2024-02-29T00:00"},
    RunCase{"a run at 1996-01-01 00:00 is a run", active(onceOn("1996/01/01"), at("00:00")), "1995-12-31T12:00", "1996-01-01T00:00"},
    RunCase{"unknown day rule", active(QStringLiteral("X J= LMMJVSD "), at("08:00")), "2024-03-04T07:00", nullptr},
    RunCase{"unknown time rule", active(allDays, QStringLiteral("Q 08:00") + QString(13, u' ')), "2024-03-04T07:00", nullptr},
    RunCase{"short", QStringLiteral("A T J= LMMJVSD P 08:00"), "2024-03-04T07:00", nullptr}));

class Suivante : public ::testing::TestWithParam<RunCase> {};

// suivante steps from t's minute rather than from the slot grid. Each 30 minutes from 11:03 gives
// 11:33; from 16:33 the step lands on 17:03, past the 17:00 end, so the run moves to the next
// scheduled day's from time, 08:00. Mondays-only hourly from 16:15 reaches 17:15, so it jumps to
// 2024-03-11 08:15.
TEST_P(Suivante, GivesTheRunAfterT)
{
    const RunCase& c = GetParam();
    // Month-based codes move month by month. The last day from 2024-01-31 lands on 2024-02-29, and
    // the day before the last from 2023-12-30 lands on 2024-01-30. The first Monday from
    // 2024-01-01 is 35 days on, 2024-02-05, and the last Sunday from 2024-02-25 passes March's
    // earlier Sundays to reach 2024-03-31.
    expectRun(suivante(c.s, wall(c.t)), c.expected, c.what);
}

// A once-only entry has no run after its own, except the remaining slots of its day when it is an
// each-range; an entry that cannot be read gives no run rather than t itself.
INSTANTIATE_TEST_SUITE_P(Cases, Suivante, ::testing::Values(
    RunCase{"each: one interval on", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T11:03", "2024-03-04T11:33"},
    RunCase{"each: the day's runs are over, the next day starts at the from time", active(allDays, each("08:00", "17:00", "00:30")), "2024-03-04T16:33", "2024-03-05T08:00"},
    RunCase{"each: Mondays only, on to next Monday", active(weekdays("L      "), each("08:15", "17:00", "01:00")), "2024-03-04T16:15", "2024-03-11T08:15"},
    RunCase{"each: from after to never runs on a later day", active(allDays, each("18:00", "17:00", "00:30")), "2024-03-04T16:33", nullptr},
    RunCase{"once a day: tomorrow", active(allDays, at("12:30")), "2024-03-04T12:30", "2024-03-05T12:30"},
    RunCase{"once a day across the year end", active(allDays, at("23:30")), "2023-12-31T23:30", "2024-01-01T23:30"},
    RunCase{"weekdays: Monday to Friday", active(weekdays("    V  "), at("12:30")), "2024-03-04T12:30", "2024-03-08T12:30"},
    RunCase{"weekdays: a week on", active(weekdays("L      "), at("12:30")), "2024-03-04T12:30", "2024-03-11T12:30"},
    RunCase{"weekdays: all flags blank", active(weekdays("       "), at("12:30")), "2024-03-04T12:30", nullptr},
    RunCase{"last day: into leap February", active(dayOfMonth(30), at("09:00")), "2024-01-31T09:00", "2024-02-29T09:00"},
    RunCase{"last day: into common February", active(dayOfMonth(30), at("09:00")), "2023-01-31T09:00", "2023-02-28T09:00"},
    RunCase{"before last day: across the year end", active(dayOfMonth(29), at("09:00")), "2023-12-30T09:00", "2024-01-30T09:00"},
    RunCase{"first Monday: 35 days on", active(dayOfMonth(31), at("09:00")), "2024-01-01T09:00", "2024-02-05T09:00"},
    RunCase{"last Sunday: the next month, not the next week", active(dayOfMonth(44), at("09:00")), "2024-02-25T09:00", "2024-03-31T09:00"},
    RunCase{"once: no further run", active(onceOn("2024/03/15"), at("10:00")), "2024-03-15T10:00", nullptr},
    RunCase{"once with each: the rest of its day only", active(onceOn("2024/03/15"), each("08:00", "12:00", "01:00")), "2024-03-15T10:00", "2024-03-15T11:00"},
    RunCase{"unknown time rule does not return t", active(allDays, QStringLiteral("Q 08:00") + QString(13, u' ')), "2024-03-04T08:00", nullptr},
    RunCase{"inactive: nothing on later days", QStringLiteral("  ") + allDays + at("08:00") + QStringLiteral("NN 1"), "2024-03-04T08:00", nullptr}));

TEST(Suivante, OfNoDateIsNoDate)
{
    // Even an entry that runs every day gives no valid run when suivante starts from NoDate().
    EXPECT_FALSE(suivante(active(allDays, at("12:30")), NoDate()).isValid());
}

TEST(Unit33, SecondsPlayNoPart)
{
    // Seconds of t are dropped before the rules apply. premiere at 10:10:59 still gets the 10:10
    // slot, and suivante from 10:23:45 counts ten minutes from 10:23, giving 10:33 rather than a
    // slot on the ten-minute grid.
    const QString s = active(allDays, each("00:00", "23:59", "00:10"));
    EXPECT_EQ(premiere(s, wall("2024-03-04T10:10:59")), wall("2024-03-04T10:10"));
    EXPECT_EQ(suivante(s, wall("2024-03-04T10:23:45")), wall("2024-03-04T10:33"));
}

TEST(Unit33, LocalDateTimesAreTakenAsTheyReadOnTheClock)
{
    // The morning the clock goes forward in Paris: 02:30 is no time on that clock, yet the run
    // stays at 02:30 of that day and the next one is at 02:30 the next day.
    const QTimeZone paris("Europe/Paris");
    const QString s = active(allDays, at("02:30"));
    const QDateTime before(QDate(2024, 3, 31), QTime(1, 0), paris);
    EXPECT_EQ(premiere(s, before), wall("2024-03-31T02:30"));
    // suivante is fed premiere's own result, so the step to the next day starts from a 02:30 the
    // Paris clock skipped, and it must still land on 02:30 of April 1.
    EXPECT_EQ(suivante(s, premiere(s, before)), wall("2024-04-01T02:30"));
}

// Same shape as RunCase, with now as the moment prochaine measures from.
struct ProchaineCase {
    const char* what;
    QString s;
    const char* now;
    const char* expected;
};
void PrintTo(const ProchaineCase& c, std::ostream* os) { *os << c.what; }

class Prochaine : public ::testing::TestWithParam<ProchaineCase> {};

TEST_P(Prochaine, GivesTheFirstRunNotInThePast)
{
    const ProchaineCase& c = GetParam();
    // Unlike premiere, prochaine never returns a run before now. A daily 08:30 asked at 10:00
    // moves to the next day, and a once-only run earlier the same day gives nothing.
    expectRun(prochaine(c.s, wall(c.now)), c.expected, c.what);
}

INSTANTIATE_TEST_SUITE_P(Cases, Prochaine, ::testing::Values(
    ProchaineCase{"later today", active(allDays, at("12:30")), "2024-03-04T10:00", "2024-03-04T12:30"},
    ProchaineCase{"past today: tomorrow", active(allDays, at("08:30")), "2024-03-04T10:00", "2024-03-05T08:30"},
    ProchaineCase{"each, Mondays only, on a Tuesday: next Monday", active(weekdays("L      "), each("08:00", "17:00", "00:30")), "2024-03-05T10:00", "2024-03-11T08:00"},
    ProchaineCase{"once in the past", active(onceOn("2024/03/01"), at("08:30")), "2024-03-04T10:00", nullptr},
    ProchaineCase{"once, earlier today", active(onceOn("2024/03/04"), at("08:30")), "2024-03-04T10:00", nullptr},
    ProchaineCase{"unknown time rule ends", active(allDays, QStringLiteral("Z 08:00") + QString(13, u' ')), "2024-03-04T10:00", nullptr},
    ProchaineCase{"inactive", QStringLiteral("  ") + allDays + at("12:30") + QStringLiteral("NN 1"), "2024-03-04T10:00", nullptr}));

TEST(Unit33, AjoutheurPadsToTwoDigits)
{
    // Each part gets a leading zero up to two digits, so 7 and 5 give 07:05.
    EXPECT_EQ(ajoutheur(7, 5), QStringLiteral("07:05"));
    EXPECT_EQ(ajoutheur(23, 59), QStringLiteral("23:59"));
    EXPECT_EQ(ajoutheur(0, 0), QStringLiteral("00:00"));
    // The nested loops cover all 1440 hour and minute pairs; ASSERT stops at the first wrong
    // width, so a fault prints one failure instead of hundreds.
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m)
            ASSERT_EQ(ajoutheur(h, m).size(), 5);
}

struct ErrorCase {
    const char* what;
    QString s;
    // bad: whether scheduleError must return a non-empty message for s.
    bool bad;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class ScheduleError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScheduleError, TellsWhatTheEngineCannotRead)
{
    const ErrorCase& c = GetParam();
    const QString error = scheduleError(c.s);
    // scheduleError returns an empty text for a readable entry and a message otherwise; the
    // message is printed when the expectation fails.
    EXPECT_EQ(!error.isEmpty(), c.bad) << c.what << ": " << error.toStdString();
    if (c.bad) {
        // Such an entry never runs, however it is asked.
        const QDateTime t = wall("2024-03-04T00:00");
        EXPECT_FALSE(premiere(c.s, t).isValid()) << c.what;
        EXPECT_FALSE(suivante(c.s, t).isValid()) << c.what;
        EXPECT_FALSE(prochaine(c.s, t).isValid()) << c.what;
    }
}

// The limits these cases set: hours run 0 to 23 and minutes 0 to 59 in every time field, so a to
// time of 24:00 is rejected, and day codes run 1 to 44. A once date must exist, so 2024/02/30 and
// 2023/02/29 fail, 2024/02/29 passes and year 0000 fails. An each-range needs a non-zero interval
// without a sign and a from time strictly before the to time, so 09:59 to 10:00 passes while 10:00
// to 10:00 does not.
INSTANTIATE_TEST_SUITE_P(Cases, ScheduleError, ::testing::Values(
    ErrorCase{"every day", active(allDays, at("08:30")), false},
    ErrorCase{"weekdays", active(weekdays("L   V  "), each("00:01", "23:59", "00:01")), false},
    ErrorCase{"day code 01", active(dayOfMonth(1), at("08:30")), false},
    ErrorCase{"day code 44", active(dayOfMonth(44), at("08:30")), false},
    ErrorCase{"once", active(onceOn("2024/02/29"), at("08:30")), false},
    ErrorCase{"empty", QString(), true},
    ErrorCase{"blank", QString(40, u' '), true},
    ErrorCase{"short", QStringLiteral("A T J= LMMJVSD P 08:30"), true},
    ErrorCase{"letters in the time", active(allDays, at("o8:30")), true},
    ErrorCase{"hour 25", active(allDays, at("25:00")), true},
    ErrorCase{"minute 60", active(allDays, at("08:60")), true},
    ErrorCase{"letters in the day code", active(QStringLiteral("M J= 1a mois "), at("08:30")), true},
    ErrorCase{"day code 00", active(dayOfMonth(0), at("08:30")), true},
    ErrorCase{"day code 45", active(dayOfMonth(45), at("08:30")), true},
    ErrorCase{"30 February", active(onceOn("2024/02/30"), at("08:30")), true},
    ErrorCase{"29 February of a common year", active(onceOn("2023/02/29"), at("08:30")), true},
    ErrorCase{"year 0000", active(onceOn("0000/01/01"), at("08:30")), true},
    ErrorCase{"unknown day rule", active(QStringLiteral("Q J= LMMJVSD "), at("08:30")), true},
    ErrorCase{"unknown time rule", active(allDays, QStringLiteral("X 08:30") + QString(13, u' ')), true},
    ErrorCase{"zero interval", active(allDays, each("08:00", "17:00", "00:00")), true},
    ErrorCase{"from after to", active(allDays, each("10:00", "09:00", "00:30")), true},
    ErrorCase{"from equal to to", active(allDays, each("10:00", "10:00", "00:30")), true},
    ErrorCase{"from just before to", active(allDays, each("09:59", "10:00", "00:30")), false},
    ErrorCase{"to hour 24", active(allDays, each("08:00", "24:00", "00:10")), true},
    ErrorCase{"sign in the interval", active(allDays, each("08:00", "17:00", "-0:10")), true}));

} // namespace
} // namespace kvr::schedule
