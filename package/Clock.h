#pragma once
// The date-time clock of the package. Date prefixes, rotation and schedules read it through
// here so tests can pin "now" to any day.

#include <QDateTime>

#include <functional>

namespace kvr {

// Local date and time now (the test clock when one is set).
QDateTime Now();
QDate Today();

// Replaces the clock; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace kvr
