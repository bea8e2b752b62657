#pragma once
// The schedule string: one fixed-width line that says on which days and at which times the
// scheduler starts a query, kept in [RunService] of the product INI under the query number and
// in [RunServiceKvr] for query files. Every field has a fixed place, so it is read by position,
// never by splitting.
//
//   1-2   "A " active, two blanks inactive
//   3-15  day rule:  "S J= " + flags L M M J V S D (a blank: not that day) + blank
//                    "M J= " + two-digit day code 01-44 + " mois "
//                    "T J= LMMJVSD "  every day
//                    "P " + yyyy?mm?dd + blank  once, on that date (never written by a window)
//   16-35 time rule: "P " + hh:mm + 13 blanks  once at that time
//                    "R " + from + blank + to + blank + interval + blank  every interval
//   36    "R" minimised (background task), "N" normal window ("I" hidden is read, never written)
//   37    "W" wait until the started program ends, "N" do not wait
//   38    blank
//   39-   target: the query number, or the full path of a query file

#include <QString>

#include <array>
#include <optional>

namespace kvr::schedule {

// Positions, counted from 1.
namespace pos {
constexpr int Activation = 1;
constexpr int DayRule = 3;
constexpr int WeekdayFlags = 8;  // Monday .. Sunday at 8 .. 14
constexpr int DayCode = 8;
constexpr int OnceYear = 5;
constexpr int OnceMonth = 10;
constexpr int OnceDay = 13;
constexpr int TimeRule = 16;
constexpr int OnceAt = 18;
constexpr int From = 18;
constexpr int To = 24;
constexpr int Interval = 30;
constexpr int ShowLetter = 36;
constexpr int WaitLetter = 37;
constexpr int Target = 39;
} // namespace pos

// Length of everything before the target.
constexpr int kHeadLength = 38;
// The weekday flag letters, Monday first.
inline constexpr std::array<char16_t, 7> kWeekdayLetters = {u'L', u'M', u'M', u'J', u'V', u'S', u'D'};
// Day codes of the "M" form.
constexpr int kBeforeLastDay = 29;
constexpr int kLastDay = 30;
constexpr int kFirstWeekday = 30;  // + weekday number (Monday = 1): first Monday .. Sunday
constexpr int kLastWeekday = 37;   // + weekday number: last Monday .. Sunday
constexpr int kLastDayCode = 44;

// The character at a position counted from 1; a position beyond the end reads as a blank.
QChar charAt(const QString& s, int position);

struct HourMinute {
    int hour = 0;
    int minute = 0;
    int minutes() const { return hour * 60 + minute; }
    bool operator==(const HourMinute&) const = default;
};

// The decimal number written in `width` characters at a position; empty unless all of them are
// ASCII digits.
std::optional<int> numberAt(const QString& s, int position, int width);
// The "hh:mm" field at a position (the separator is not looked at); empty unless both parts are
// digits, the hour 0-23 and the minute 0-59.
std::optional<HourMinute> hourMinuteAt(const QString& s, int position);
// Why the field at a position holds no number or time, for messages.
QString badFieldText(const QString& s, int position, int width);

// The schedule group of a query's settings, as its controls hold it. The radios carry the Tags
// of the windows' day-rule and time-rule radios.
enum class DayRule { DayOfWeek = 1, DayOfMonth = 2, AllDays = 3 };  // RBttnAtDayWeek, RBttnAtPeriod, RBttnAllDay
enum class TimeRule { OnceAt = 0, Each = 1 };                       // RbttnTimeOnceAt, RBttnEachTime

struct ScheduleControls {
    bool activated = true;                 // CheckBox8
    DayRule dayRule = DayRule::AllDays;
    std::array<bool, 7> weekdays{};        // CheckBox1 .. CheckBox7, Monday first
    int dayItem = 0;                       // ComboBox1's item: the day code minus one
    TimeRule timeRule = TimeRule::OnceAt;
    HourMinute onceAt{0, 0};               // EdHour1:EdMinu1
    HourMinute from{0, 1};                 // EdHour3:EdMinu3
    HourMinute to{23, 59};                 // EdHour2:EdMinu2
    HourMinute interval{0, 1};             // EdHour4:EdMinu4
    bool background = false;               // CbMini
    bool wait = false;                     // CheckBox9
    bool operator==(const ScheduleControls&) const = default;
};

// The controls' defaults: first day item, once at 00:00, from 00:01 to 23:59 every 00:01, all
// days, once at, not in the background, no weekday. The activation and wait boxes keep theirs.
void Reset(ScheduleControls& controls);

// Builds the schedule string of the controls, with the query number or query-file path as target.
QString relitcomClick(const ScheduleControls& controls, const QString& target);

// What of a stored schedule string the controls read from it do not show, so that writing them
// back (`shown`, as relitcomClick builds it) would change it; empty when they show it whole.
QString unshownPart(const QString& stored, const QString& shown);
// A stored schedule string, read for `storedTarget`, written for `target`: byte for byte when the
// target is the same; else the old target at its end replaced, or what follows position 38 in a
// string that does not end with it (one too short to hold a target stays as it is).
QString withTarget(const QString& stored, const QString& storedTarget, const QString& target);

// Puts a schedule string back into controls that were just Reset. A string of fewer than 3
// characters is no schedule and changes nothing. Returns an empty text when the string was
// read whole, else what is wrong with it; the fields read before the fault stay set.
QString ListBox1Click(const QString& s, ScheduleControls& controls);

} // namespace kvr::schedule
