#include "package/schedule/Unit33.h"

#include "package/schedule/ScheduleString.h"

#include <array>
#include <optional>

namespace kvr::schedule {

namespace {

// The fields of a schedule string the engine reads, checked once.
struct Rules {
    char16_t dayRule = 0;  // 'S', 'M', 'T' or 'P'
    std::array<bool, 7> weekdays{};
    int dayCode = 0;
    QDate once;
    char16_t timeRule = 0;  // 'P' or 'R'
    int at = 0;             // minutes of the day
    int from = 0;
    int to = 0;
    int every = 0;
};

std::optional<Rules> parse(const QString& s, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<Rules> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (s.size() < kHeadLength)
        return fail(QStringLiteral("shorter than %1 characters").arg(kHeadLength));

    Rules r;
    r.dayRule = charAt(s, pos::DayRule).unicode();
    switch (r.dayRule) {
    case u'S':
        for (int i = 0; i < 7; ++i)
            r.weekdays[std::size_t(i)] = charAt(s, pos::WeekdayFlags + i) != u' ';
        break;
    case u'M': {
        const std::optional<int> code = numberAt(s, pos::DayCode, 2);
        if (!code || *code < 1 || *code > kLastDayCode)
            return fail(QStringLiteral("day code ") + badFieldText(s, pos::DayCode, 2));
        r.dayCode = *code;
        break;
    }
    case u'T':
        break;
    case u'P': {
        const std::optional<int> year = numberAt(s, pos::OnceYear, 4);
        const std::optional<int> month = numberAt(s, pos::OnceMonth, 2);
        const std::optional<int> day = numberAt(s, pos::OnceDay, 2);
        if (year && month && day)
            r.once = QDate(*year, *month, *day);
        if (!r.once.isValid())
            return fail(QStringLiteral("date ") + badFieldText(s, pos::OnceYear, 10));
        break;
    }
    default:
        return fail(QStringLiteral("unknown day rule \"%1\" at position %2").arg(charAt(s, pos::DayRule)).arg(pos::DayRule));
    }

    r.timeRule = charAt(s, pos::TimeRule).unicode();
    auto minutesAt = [&s](int position) -> std::optional<int> {
        const std::optional<HourMinute> hm = hourMinuteAt(s, position);
        return hm ? std::optional<int>(hm->minutes()) : std::nullopt;
    };
    if (r.timeRule == u'P') {
        const std::optional<int> at = minutesAt(pos::OnceAt);
        if (!at)
            return fail(QStringLiteral("time ") + badFieldText(s, pos::OnceAt, 5));
        r.at = *at;
    } else if (r.timeRule == u'R') {
        const std::optional<int> from = minutesAt(pos::From);
        const std::optional<int> to = minutesAt(pos::To);
        const std::optional<int> every = minutesAt(pos::Interval);
        if (!from)
            return fail(QStringLiteral("from time ") + badFieldText(s, pos::From, 5));
        if (!to)
            return fail(QStringLiteral("to time ") + badFieldText(s, pos::To, 5));
        if (!every || *every == 0)
            return fail(QStringLiteral("interval ") + badFieldText(s, pos::Interval, 5));
        // Such an entry has no slot on any day.
        if (*from >= *to)
            return fail(QStringLiteral("from time %1 is not before the to time %2")
                            .arg(s.mid(pos::From - 1, 5), s.mid(pos::To - 1, 5)));
        r.from = *from;
        r.to = *to;
        r.every = *every;
    } else {
        return fail(QStringLiteral("unknown time rule \"%1\" at position %2").arg(charAt(s, pos::TimeRule)).arg(pos::TimeRule));
    }
    return r;
}

QDateTime atMinute(const QDate& day, int minutes)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(qint64(minutes) * 60);
}

int minuteOfDay(const QDateTime& t) { return t.time().hour() * 60 + t.time().minute(); }

// The reading to the minute: seconds play no part in the arithmetic.
QDateTime toTheMinute(const QDateTime& t)
{
    const QDateTime w = wallClock(t);
    return w.isValid() ? atMinute(w.date(), minuteOfDay(w)) : w;
}

// The rules of an active, readable string asked about a valid date-time.
std::optional<Rules> activeRules(const QString& s, const QDateTime& t)
{
    if (charAt(s, pos::Activation) != u'A' || !t.isValid())
        return std::nullopt;
    return parse(s, nullptr);
}

// The first slot of an every-interval rule (the from time + k intervals, before the to time)
// that is not before the given minute of the day.
std::optional<int> firstSlot(const Rules& r, int notBefore)
{
    const int k = notBefore <= r.from ? 0 : (notBefore - r.from + r.every - 1) / r.every;
    const int slot = r.from + k * r.every;
    return slot < r.to ? std::optional<int>(slot) : std::nullopt;
}

bool dayMatches(const Rules& r, const QDate& date)
{
    const int weekday = date.dayOfWeek();  // Monday 1 .. Sunday 7
    switch (r.dayRule) {
    case u'S':
        return r.weekdays[std::size_t(weekday - 1)];
    case u'M': {
        const int d = date.day();
        const int last = date.daysInMonth();
        const int c = r.dayCode;
        if (c < kBeforeLastDay)
            return d == c;
        if (c == kBeforeLastDay)
            return d == last - 1;
        if (c == kLastDay)
            return d == last;
        if (c <= kLastWeekday)
            return d <= 7 && weekday == c - kFirstWeekday;
        // The last seven days of the month hold each weekday exactly once.
        return d > last - 7 && weekday == c - kLastWeekday;
    }
    case u'T':
        return true;
    default:
        return false;
    }
}

} // namespace

QDateTime wallClock(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

QDateTime premiere(const QString& s, const QDateTime& t)
{
    const QDateTime now = toTheMinute(t);
    const std::optional<Rules> r = activeRules(s, now);
    if (!r)
        return NoDate();

    QDate day = now.date();
    if (r->dayRule == u'P') {
        // The once-only date counts on its whole day, not only from its midnight on.
        if (r->once < day)
            return NoDate();
        day = r->once;
    } else if (!dayMatches(*r, day)) {
        return NoDate();
    }

    if (r->timeRule == u'P')
        return atMinute(day, r->at);
    // Every interval: the runs keep to their slots from the from time on, also on the day the
    // scheduler starts; slots already past that day are not made up.
    const std::optional<int> slot = firstSlot(*r, day == now.date() ? minuteOfDay(now) : 0);
    return slot ? atMinute(day, *slot) : NoDate();
}

QDateTime firstRunAfterDay(const QString& s, const QDateTime& t)
{
    const QDateTime after = toTheMinute(t);
    const std::optional<Rules> r = activeRules(s, after);
    if (!r)
        return NoDate();
    const int daysAhead = r->dayRule == u'S' ? 7 : r->dayRule == u'M' ? 35 : r->dayRule == u'T' ? 1 : 0;
    for (int i = 1; i <= daysAhead; ++i) {
        const QDate day = after.date().addDays(i);
        if (!day.isValid() || !dayMatches(*r, day))
            continue;
        if (r->timeRule == u'P')
            return atMinute(day, r->at);
        return atMinute(day, r->from);
    }
    return NoDate();
}

QDateTime suivante(const QString& s, const QDateTime& t)
{
    const QDateTime run = toTheMinute(t);
    if (!run.isValid())
        return NoDate();
    const std::optional<Rules> r = parse(s, nullptr);
    if (!r)
        return NoDate();
    if (r->timeRule == u'R' && minuteOfDay(run) + r->every < r->to)
        return run.addSecs(qint64(r->every) * 60);
    return firstRunAfterDay(s, run);
}

QDateTime prochaine(const QString& s, const QDateTime& now)
{
    const QDateTime wallNow = wallClock(now);
    QDateTime r = premiere(s, wallNow);
    if (!r.isValid())
        r = firstRunAfterDay(s, wallNow);
    // suivante moves forward by a minute at least and r starts on the day of now: this ends.
    while (r.isValid() && wallNow > r)
        r = suivante(s, r);
    return r;
}

QString ajoutheur(int hours, int minutes)
{
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QChar(u'0')).arg(minutes, 2, 10, QChar(u'0'));
}

QString scheduleError(const QString& s)
{
    QString error;
    parse(s, &error);
    return error;
}

} // namespace kvr::schedule
