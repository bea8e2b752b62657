#pragma once
// The date-time clock of the package. Date prefixes, rotation and schedules read it through
// here so tests can pin "now" to any day.
//
// KVR_CLOCK="<yyyy-MM-ddTHH:mm[:ss]>[,<speed>]" pins it from outside the process: the clock
// reads that local date-time when the process first asks for it and runs `speed` times as fast
// as real time from there (1 when not given). Timers that count the clock's seconds take their
// real interval from clockInterval.

#include <QDateTime>

#include <functional>

namespace kvr {

// Local date and time now (the test clock when one is set).
QDateTime Now();
QDate Today();

// The local date-time of KVR_CLOCK's "<yyyy-MM-ddTHH:mm[:ss]>"; invalid when malformed. A time
// in the hour skipped when the clocks go forward reads as the clock shows it then (02:30 on such
// a night is 03:30).
QDateTime pinnedStart(const QString& text);

// Replaces the clock; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

// The real time in ms that `msecs` of the clock take (at least 1).
int clockInterval(int msecs);

} // namespace kvr
