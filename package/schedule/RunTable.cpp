/*
 * Keeps one next-run slot per schedule string and moves it on with the engine's premiere and
 * suivante, comparing wall-clock readings. dueOnClock maps a run that falls in a forward gap of
 * the zone to the first minute the clock shows after it. load fills the slots; the index-taking
 * members assume it has run and take an index within size().
 */
#include "package/schedule/RunTable.h"

#include "package/schedule/Unit33.h"

namespace kvr::schedule {

namespace {

bool shownByClock(const QDateTime& wall, const QTimeZone& zone)
{
    // A reading inside a forward gap makes no valid date-time in the zone.
    return QDateTime(wall.date(), wall.time(), zone).isValid();
}

} // namespace

QDateTime dueOnClock(const QDateTime& run, const QTimeZone& zone)
{
    if (!run.isValid() || !zone.isValid() || shownByClock(run, zone))
        return run;
    // Gaps last an hour or two; a whole skipped day is the longest ever seen.
    QDateTime t = QDateTime(run.date(), QTime(run.time().hour(), run.time().minute()), Qt::UTC);
    for (int minute = 0; minute < 2 * 24 * 60; ++minute) {
        t = t.addSecs(60);
        if (shownByClock(t, zone))
            return t;
    }
    return run;
}

void RunTable::load(const QStringList& schedules, const QDateTime& now)
{
    m_entries.clear();
    m_entries.reserve(schedules.size());
    for (const QString& s : schedules) {
        Entry e;
        e.schedule = s;
        // An empty reason marks a readable string. Only such strings get a run: the one on the day
        // of now, else the first one on a later day.
        e.skipReason = scheduleError(s);
        if (e.skipReason.isEmpty()) {
            e.next = premiere(s, now);
            if (!e.next.isValid())
                e.next = firstRunAfterDay(s, now);
        }
        m_entries.append(e);
    }
}

void RunTable::skip(int i, const QString& reason)
{
    m_entries[i].skipReason = reason;
    m_entries[i].next = NoDate();
}

bool RunTable::isDue(int i, const QDateTime& now) const
{
    const QDateTime& next = m_entries.at(i).next;
    // Strictly later: at now equal to next the entry is not yet due.
    return next.isValid() && wallClock(now) > next;
}

void RunTable::advance(int i, const QDateTime& now)
{
    Entry& e = m_entries[i];
    const QDateTime startedFor = dueOnClock(e.next, m_zone);
    const QDateTime wallNow = wallClock(now);
    QDateTime next = suivante(e.schedule, e.next);
    // Skips the runs that map to a due time no later than the one just started, and those already
    // passed at now. Example: for runs at 02:30 and 02:45 inside a gap that ends at 03:00, both
    // are due at 03:00, so the second is skipped.
    while (next.isValid() && (dueOnClock(next, m_zone) <= startedFor || wallNow > next))
        next = suivante(e.schedule, next);
    e.next = next;
}

} // namespace kvr::schedule
