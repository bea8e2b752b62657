#include "package/Clock.h"

namespace kvr {

namespace {
std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime Now()
{
    const auto& clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate Today() { return Now().date(); }

void setClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

} // namespace kvr
