/*
 * Tests the fixed-position schedule string built from the schedule window's controls.
 * relitcomClick writes ScheduleControls plus a target into a string whose target starts at
 * pos::Target, so its length is 38 plus the target's length. ListBox1Click parses such a string
 * back into the controls and returns error text, empty on success, keeping what it read before a
 * fault. Reset clears every control except activated and wait, and withTarget rewrites only the
 * target of a stored string. The builders in ScheduleForms produce the day-rule and time-rule
 * pieces that the reader tests feed in.
 */
#include "package/schedule/ScheduleString.h"
#include "tests/package/schedule/ScheduleForms.h"

#include <gtest/gtest.h>

namespace kvr::schedule {
namespace {

// Reset on default-constructed controls yields the default-constructed state, as
// ResetKeepsActivationAndWait shows.
ScheduleControls defaults()
{
    ScheduleControls c;
    Reset(c);
    return c;
}

TEST(ScheduleString, EveryDayAtHalfPastEight)
{
    ScheduleControls c = defaults();
    c.onceAt = {8, 30};
    const QString s = relitcomClick(c, QStringLiteral("3"));
    EXPECT_EQ(s, QStringLiteral("A ") + QStringLiteral("T J= LMMJVSD ") + QStringLiteral("P ") + QStringLiteral("08:30")
                     + QString(13, u' ') + QStringLiteral("NN 3"));
    // 2 + 13 + 2 + 5 + 13 + 4 = 39: "A ", the day rule, "P ", the time, padding, then "NN " and
    // the one-character target.
    EXPECT_EQ(s.size(), 39);
}

TEST(ScheduleString, MondayAndFridayFlags)
{
    ScheduleControls c = defaults();
    c.dayRule = DayRule::DayOfWeek;
    c.weekdays = {true, false, false, false, true, false, false};
    const QString s = relitcomClick(c, QStringLiteral("1"));
    // pos::WeekdayFlags is 1-based, hence the - 1. Each chosen day writes its letter at its own
    // position and the others stay blank: Monday L at offset 0, Friday V at offset 4.
    EXPECT_EQ(s.mid(pos::WeekdayFlags - 1, 8), QStringLiteral("L   V   "));
}

TEST(ScheduleString, LastSundayIsCode44)
{
    ScheduleControls c = defaults();
    c.dayRule = DayRule::DayOfMonth;
    // dayItem is a zero-based list index, and the written code is dayItem + 1 in two digits: 43
    // gives 44 and 0 gives 01.
    c.dayItem = 43;
    EXPECT_EQ(relitcomClick(c, QStringLiteral("1")).mid(2, 13), QStringLiteral("M J= 44 mois "));
    c.dayItem = 0;
    EXPECT_EQ(relitcomClick(c, QStringLiteral("1")).mid(2, 13), QStringLiteral("M J= 01 mois "));
}

TEST(ScheduleString, EachWritesFromToAndInterval)
{
    ScheduleControls c = defaults();
    c.timeRule = TimeRule::Each;
    c.from = {8, 0};
    c.to = {17, 5};
    c.interval = {0, 45};
    c.background = true;
    c.wait = true;
    c.activated = false;
    // Inactive gives two blanks in place of "A ", and with both background and wait set the flags
    // read "RW" where the defaults give "NN".
    EXPECT_EQ(relitcomClick(c, QStringLiteral("12")),
              QStringLiteral("  T J= LMMJVSD R 08:00 17:05 00:45 RW 12"));
}

TEST(ScheduleString, LengthFollowsTheTarget)
{
    const ScheduleControls c = defaults();
    // A three-character target: 38 + 3 = 41.
    EXPECT_EQ(relitcomClick(c, QStringLiteral("151")).size(), 41);
    const QString path = QStringLiteral("C:\\Program Files\\Kelvaris\\Kvr\\Mes documents.kvr");
    EXPECT_EQ(relitcomClick(c, path).size(), path.size() + 38);
    EXPECT_EQ(relitcomClick(c, path).mid(pos::Target - 1), path);
}

// Every form the window can produce reads back into the same controls.
TEST(ScheduleString, RoundTripsEveryForm)
{
    // Covers every day code, all 128 weekday subsets, 9 once-at times, 9 each rules and the 8 flag
    // combinations.
    std::vector<ScheduleControls> forms;
    for (int code = 1; code <= kLastDayCode; ++code) {
        ScheduleControls c = defaults();
        c.dayRule = DayRule::DayOfMonth;
        c.dayItem = code - 1;
        forms.push_back(c);
    }
    for (int mask = 0; mask < 128; ++mask) {
        ScheduleControls c = defaults();
        c.dayRule = DayRule::DayOfWeek;
        for (int day = 0; day < 7; ++day)
            c.weekdays[std::size_t(day)] = mask & (1 << day);
        forms.push_back(c);
    }
    for (int h : {0, 9, 23})
        for (int m : {0, 7, 59}) {
            ScheduleControls once = defaults();
            once.onceAt = {h, m};
            forms.push_back(once);
            ScheduleControls each = defaults();
            each.timeRule = TimeRule::Each;
            each.from = {h, m};
            each.to = {23 - h, 59 - m};
            // The interval minutes are never 0: m == 0 gives 1.
            each.interval = {h / 2, m == 0 ? 1 : m};
            forms.push_back(each);
        }
    for (bool activated : {false, true})
        for (bool background : {false, true})
            for (bool wait : {false, true}) {
                ScheduleControls c = defaults();
                c.activated = activated;
                c.background = background;
                c.wait = wait;
                forms.push_back(c);
            }

    for (const ScheduleControls& written : forms) {
        for (const QString& target : {QStringLiteral("7"), QStringLiteral("C:\\Kvr\\x.kvr")}) {
            const QString s = relitcomClick(written, target);
            ScheduleControls read;
            // Reset keeps these two boxes, so inverting them first proves the reader sets them
            // from the string.
            read.activated = !written.activated;  // the reader sets both boxes itself
            read.wait = !written.wait;
            Reset(read);
            EXPECT_EQ(ListBox1Click(s, read), QString()) << s.toStdString();
            EXPECT_EQ(read, written) << s.toStdString();
        }
    }
}

TEST(ScheduleString, ShortStringIsNoScheduleAndKeepsTheBoxes)
{
    // Strings of length 0, 1 and 2 return no error and leave every control, activated and wait
    // included, as it was.
    for (const QString& s : {QString(), QStringLiteral("A"), QStringLiteral("A ")}) {
        ScheduleControls c;
        c.activated = false;
        c.wait = true;
        Reset(c);
        const ScheduleControls before = c;
        EXPECT_EQ(ListBox1Click(s, c), QString());
        EXPECT_EQ(c, before);
    }
}

TEST(ScheduleString, ResetKeepsActivationAndWait)
{
    ScheduleControls c;
    c.activated = false;
    c.wait = true;
    c.background = true;
    c.dayRule = DayRule::DayOfMonth;
    c.dayItem = 12;
    c.timeRule = TimeRule::Each;
    c.weekdays[3] = true;
    Reset(c);
    ScheduleControls expected;
    expected.activated = false;
    expected.wait = true;
    EXPECT_EQ(c, expected);
    // Default-constructed controls start with from 00:01, to 23:59 and interval 00:01.
    EXPECT_EQ(expected.from, (HourMinute{0, 1}));
    EXPECT_EQ(expected.to, (HourMinute{23, 59}));
    EXPECT_EQ(expected.interval, (HourMinute{0, 1}));
}

TEST(ScheduleString, ReaderTakesOnlyTheFlagLetterOfEachDay)
{
    using namespace test;
    ScheduleControls c = defaults();
    // Position 9 (Tuesday) holds "L": not Tuesday's letter.
    EXPECT_EQ(ListBox1Click(active(weekdays("LLMJVSD"), at("08:00")), c), QString());
    // Each position is matched only against its own day's letter, so Tuesday stays unset while the
    // other six days match.
    EXPECT_EQ(c.weekdays, (std::array<bool, 7>{true, false, true, true, true, true, true}));
}

TEST(ScheduleString, OnceOnlyDateIsNotShown)
{
    using namespace test;
    ScheduleControls c = defaults();
    // The once-only date is read as AllDays with its time, and the date itself is dropped.
    EXPECT_EQ(ListBox1Click(active(onceOn("2024/03/15"), at("10:20")), c), QString());
    EXPECT_EQ(c.dayRule, DayRule::AllDays);
    EXPECT_EQ(c.onceAt, (HourMinute{10, 20}));
}

TEST(ScheduleString, AStringKeptAsStoredChangesOnlyWithItsTarget)
{
    const struct {
        const char* stored;
        const char* storedTarget;
        const char* target;
        const char* written;
    } cases[] = {
        // Its own target: byte for byte, also with the fields out of place.
        {"A T J= LMMJVSD R 08:00 18:00 01:3 NN 2", "2", "2", "A T J= LMMJVSD R 08:00 18:00 01:3 NN 2"},
        {"A T J= LMMJVSD P 12:3              NN 6", "6", "6", "A T J= LMMJVSD P 12:3              NN 6"},
        {"A T J= LMMJVSD P 10:20", "6", "6", "A T J= LMMJVSD P 10:20"},
        // Another target: the old one at the end gives way.
        {"A T J= LMMJVSD R 08:00 18:00 01:3 NN C:\\Kvr\\Daily.kvr", "C:\\Kvr\\Daily.kvr", "C:\\Kvr\\Weekly.kvr",
         "A T J= LMMJVSD R 08:00 18:00 01:3 NN C:\\Kvr\\Weekly.kvr"},
        {"A T J= LMMJVSD P 12:3              NN c:\\kvr\\daily.kvr", "C:\\Kvr\\Daily.kvr", "C:\\Kvr\\Weekly.kvr",
         "A T J= LMMJVSD P 12:3              NN C:\\Kvr\\Weekly.kvr"},
        // A string that does not end with it has its target at position 39.
        {"A T J= LMMJVSD P 12:3              NN C:\\Kvr\\Moved.kvr", "C:\\Kvr\\Daily.kvr", "C:\\Kvr\\Weekly.kvr",
         "A T J= LMMJVSD P 12:3              NN C:\\Kvr\\Weekly.kvr"},
        {"A T J= LMMJVSD P 10:20", "C:\\Kvr\\Daily.kvr", "C:\\Kvr\\Weekly.kvr", "A T J= LMMJVSD P 10:20"},
    };
    // When the stored string ends with the old target, compared without regard to case, that end
    // is replaced. Otherwise everything from position 39 is replaced, and a string too short to
    // reach 39 comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(withTarget(QLatin1String(c.stored), QLatin1String(c.storedTarget), QLatin1String(c.target)),
                  QLatin1String(c.written))
            << c.stored << " for " << c.target;
}

struct BadCase {
    const char* what;
    QString s;
};
// Gives gtest the case description in place of a byte dump in failure messages.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class ReaderFaults : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReaderFaults, AreReportedAndKeepWhatWasRead)
{
    ScheduleControls c = defaults();
    const QString error = ListBox1Click(GetParam().s, c);
    EXPECT_FALSE(error.isEmpty());
    // The leading "A" is read before the fault, so activated stays set.
    EXPECT_TRUE(c.activated);  // read before the fault
}

using namespace test;
// Each value carries a fault at a different point of the string: a bad day code, a bad hour, a bad
// interval, or a cut inside the time rule.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderFaults, ::testing::Values(
    BadCase{"letters in the day code", active(QStringLiteral("M J= x1 mois "), at("08:00"))},
    BadCase{"day code 45", active(dayOfMonth(45), at("08:00"))},
    BadCase{"letters in the hour", active(allDays, at("ab:00"))},
    BadCase{"hour 25", active(allDays, at("25:00"))},
    BadCase{"letters in the interval", active(allDays, each("08:00", "17:00", "00:x5"))},
    BadCase{"cut inside the time rule", QStringLiteral("A T J= LMMJVSD R 08:00 17")}));

} // namespace
} // namespace kvr::schedule
