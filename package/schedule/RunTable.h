#pragma once
// The scheduler's table of next runs: one slot per schedule string, in load order, holding the
// entry's next run as a wall-clock reading (Unit33.h) or NoDate.
//
// Due times are compared on the wall clock, so when the clock goes back an hour the repeated
// hour starts nothing a second time (the slots have already moved past it). When the clock goes
// forward, the runs that fall in the skipped hour are due as soon as the clock resumes, and
// start once between them.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace kvr::schedule {

// When a run falls due on the clock of a zone: the run itself, or, for a time the clock skips
// when it goes forward, the first minute after the gap.
QDateTime dueOnClock(const QDateTime& run, const QTimeZone& zone);

class RunTable {
public:
    explicit RunTable(const QTimeZone& zone = QTimeZone::systemTimeZone()) : m_zone(zone) {}

    // Reads the entries and computes each one's first run from now: its run on the day of now
    // (which may already be past, and is then due at once), else its first run on a later day.
    // An entry the engine cannot read gets no run and keeps the reason.
    void load(const QStringList& schedules, const QDateTime& now);

    int size() const { return int(m_entries.size()); }
    const QString& schedule(int i) const { return m_entries.at(i).schedule; }
    QDateTime next(int i) const { return m_entries.at(i).next; }
    // Why the entry never runs; empty for a readable entry.
    const QString& skipReason(int i) const { return m_entries.at(i).skipReason; }
    // Takes an entry out for a reason found outside the engine (its target, for example).
    void skip(int i, const QString& reason);

    // The entry has a run and now is later than it.
    bool isDue(int i, const QDateTime& now) const;
    // After entry i's run was started at now: its next run is its first one after the run
    // started that is not yet due at now. Runs missed while the computer was suspended or the
    // clock moved on start once, not once for each missed run.
    void advance(int i, const QDateTime& now);

private:
    struct Entry {
        QString schedule;
        QDateTime next;
        QString skipReason;
    };
    QTimeZone m_zone;
    QList<Entry> m_entries;
};

} // namespace kvr::schedule
