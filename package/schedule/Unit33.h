#pragma once
// The calendar engine: turns a schedule string (ScheduleString.h) into run times. Pure
// computation on a string and a date; it keeps no state.
//
// Date-times here are wall-clock readings, the local date and time as the clock shows them, to
// the minute. They are carried in QDateTime values of UTC spec so that adding minutes or days
// never meets a daylight-saving shift; wallClock() turns a local date-time into one. What the
// clock changes mean for the scheduler is the scheduler's business.
//
// No run is an invalid QDateTime (NoDate), so that no real date, 1996-01-01 00:00 included,
// can be taken for it.

#include <QDateTime>
#include <QString>

namespace kvr::schedule {

// The no-run value.
inline QDateTime NoDate() { return {}; }
// The wall-clock reading of a date-time (its date and time of day, seconds kept).
QDateTime wallClock(const QDateTime& dateTime);

// The run of s on the calendar day of t (a "P" date on or after that day gives its run on that
// date), or NoDate. A once-at run may lie before t: a time already past on the day is due at
// once. An every-interval rule runs at its from time and every interval after it while before
// its to time; on the day of t its first run is the first of those not before the minute of t.
QDateTime premiere(const QString& s, const QDateTime& t);
// The run of s that follows the run at t: the next one the same day, else the first one on a
// later day the day rule selects (searched 7 days ahead for weekdays, 35 for days of the month).
// On a later day an every-interval rule starts at its from time. NoDate when there is none.
QDateTime suivante(const QString& s, const QDateTime& t);
// The first run of s on a day after the calendar day of t, or NoDate.
QDateTime firstRunAfterDay(const QString& s, const QDateTime& t);
// The first run of s that is not before now, or NoDate.
QDateTime prochaine(const QString& s, const QDateTime& now);

// "hh:mm": hours and minutes in decimal, each padded with a leading "0" to two digits.
QString ajoutheur(int hours, int minutes);

// Why the engine cannot compute s (too short, an unknown day or time rule, a field that is not
// a valid number, date or time, a zero interval, a from time not before the to time); empty
// when it can. The engine gives NoDate
// for every such string.
QString scheduleError(const QString& s);

} // namespace kvr::schedule
