/*
 * Reads and builds the fixed-position schedule strings and maps them to and from ScheduleControls.
 * Positions count from 1 through charAt, which reads a blank past the end, so a short string fails
 * a field check instead of reading out of range. relitcomClick builds a string from the controls
 * and ListBox1Click reads one back into reset controls. unshownPart compares a stored string with
 * its rebuilt form to tell what a round trip would lose, and withTarget swaps the target.
 */
#include "package/schedule/ScheduleString.h"

#include "package/schedule/Unit33.h"

namespace kvr::schedule {

QChar charAt(const QString& s, int position)
{
    return position >= 1 && position <= s.size() ? s.at(position - 1) : QChar(u' ');
}

std::optional<int> numberAt(const QString& s, int position, int width)
{
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const char16_t c = charAt(s, position + i).unicode();
        // Only ASCII digits count: a blank or sign gives empty. Example: "08" gives 8, and "7 "
        // gives empty.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::optional<HourMinute> hourMinuteAt(const QString& s, int position)
{
    const std::optional<int> hour = numberAt(s, position, 2);
    // The minute starts three characters on, past the separator: for "09:30" at 18, the hour is
    // read from 18-19 and the minute from 21-22.
    const std::optional<int> minute = numberAt(s, position + 3, 2);
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    return HourMinute{*hour, *minute};
}

QString badFieldText(const QString& s, int position, int width)
{
    // mid counts from 0, hence position - 1.
    return QStringLiteral("\"%1\" at position %2 is not valid").arg(s.mid(position - 1, width)).arg(position);
}

void Reset(ScheduleControls& controls)
{
    // Saved first because the assignment below clears every field.
    const bool activated = controls.activated;
    const bool wait = controls.wait;
    controls = ScheduleControls{};
    controls.activated = activated;
    controls.wait = wait;
}

QString relitcomClick(const ScheduleControls& c, const QString& target)
{
    QString s = c.activated ? QStringLiteral("A ") : QStringLiteral("  ");
    switch (c.dayRule) {
    case DayRule::DayOfWeek:
        s += QStringLiteral("S J= ");
        for (int day = 0; day < 7; ++day)
            s += c.weekdays[std::size_t(day)] ? QChar(kWeekdayLetters[std::size_t(day)]) : QChar(u' ');
        s += u' ';
        break;
    case DayRule::DayOfMonth:
        // dayItem 0 gives "01", so the form fills positions 3-15 like the other day rules.
        s += QStringLiteral("M J= ") + QStringLiteral("%1").arg(c.dayItem + 1, 2, 10, QChar(u'0'))
             + QStringLiteral(" mois ");
        break;
    case DayRule::AllDays:
        s += QStringLiteral("T J= LMMJVSD ");
        break;
    }
    if (c.timeRule == TimeRule::OnceAt) {
        // With a five-character hh:mm, 2 + 5 + 13 fills positions 16-35, as the "R" form does with
        // 2 + 5 + 1 + 5 + 1 + 5 + 1.
        s += QStringLiteral("P ") + ajoutheur(c.onceAt.hour, c.onceAt.minute) + QString(13, u' ');
    } else {
        s += QStringLiteral("R ") + ajoutheur(c.from.hour, c.from.minute) + u' ' + ajoutheur(c.to.hour, c.to.minute)
             + u' ' + ajoutheur(c.interval.hour, c.interval.minute) + u' ';
    }
    s += c.background ? u'R' : u'N';
    s += c.wait ? u'W' : u'N';
    return s + u' ' + target;
}

QString unshownPart(const QString& stored, const QString& shown)
{
    // A short string is reported before any comparison, since it cannot hold every field.
    if (stored.size() < kHeadLength)
        return QStringLiteral("it is shorter than the %1 characters of a schedule").arg(kHeadLength);
    for (int position = 1; position <= kHeadLength; ++position) {
        if (charAt(stored, position) == charAt(shown, position))
            continue;
        // The once-on-date form has no control, so it gets its own message.
        if (position == pos::DayRule && charAt(stored, position) == u'P')
            return QStringLiteral("it runs once, on the date at position %1").arg(pos::OnceYear);
        return QStringLiteral("\"%1\" at position %2 is not one of the window's choices")
            .arg(charAt(stored, position))
            .arg(position);
    }
    return {};
}

QString withTarget(const QString& stored, const QString& storedTarget, const QString& target)
{
    // A string the windows cannot read may have its fields out of place: its target is not
    // looked for at position 39 while it stays the same.
    if (target == storedTarget)
        return stored;
    // Compared without case, so a path stored in another case is still found and replaced.
    if (!storedTarget.isEmpty() && stored.endsWith(storedTarget, Qt::CaseInsensitive))
        return stored.chopped(storedTarget.size()) + target;
    // When the old target is not at the end, the head is kept and everything after position 38 is
    // replaced.
    return stored.size() < kHeadLength ? stored : stored.left(kHeadLength) + target;
}

QString ListBox1Click(const QString& s, ScheduleControls& c)
{
    // Returns the empty text that means success while leaving the controls as they were.
    if (s.size() < 3)
        return {};
    c.activated = charAt(s, pos::Activation) == u'A';

    // Any other letter, the once-on-date "P" included, leaves the day rule that Reset set.
    const QChar day = charAt(s, pos::DayRule);
    if (day == u'S') {
        c.dayRule = DayRule::DayOfWeek;
        for (int i = 0; i < 7; ++i)
            c.weekdays[std::size_t(i)] = charAt(s, pos::WeekdayFlags + i) == QChar(kWeekdayLetters[std::size_t(i)]);
    } else if (day == u'M') {
        c.dayRule = DayRule::DayOfMonth;
        const std::optional<int> code = numberAt(s, pos::DayCode, 2);
        // Day codes outside 1-44 are refused; dayItem keeps the code minus one.
        if (!code || *code < 1 || *code > kLastDayCode)
            return badFieldText(s, pos::DayCode, 2);
        c.dayItem = *code - 1;
    } else if (day == u'T') {
        c.dayRule = DayRule::AllDays;
    }

    const QChar time = charAt(s, pos::TimeRule);
    if (time == u'P') {
        c.timeRule = TimeRule::OnceAt;
        const std::optional<HourMinute> at = hourMinuteAt(s, pos::OnceAt);
        if (!at)
            return badFieldText(s, pos::OnceAt, 5);
        c.onceAt = *at;
    } else if (time == u'R') {
        c.timeRule = TimeRule::Each;
        struct Field {
            int position;
            HourMinute ScheduleControls::*member;
        };
        // Stops at the first bad field; the fields read before it stay set.
        for (const Field f : {Field{pos::From, &ScheduleControls::from}, Field{pos::To, &ScheduleControls::to},
                              Field{pos::Interval, &ScheduleControls::interval}}) {
            const std::optional<HourMinute> value = hourMinuteAt(s, f.position);
            if (!value)
                return badFieldText(s, f.position, 5);
            c.*f.member = *value;
        }
    }

    // Any other letter, the hidden "I" included, reads as a normal window.
    c.background = charAt(s, pos::ShowLetter) == u'R';
    c.wait = charAt(s, pos::WaitLetter) == u'W';
    return {};
}

} // namespace kvr::schedule
