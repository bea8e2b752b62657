#include "package/Clock.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>

#include <cstdio>

namespace kvr {

namespace {

std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

struct PinnedClock {
    QDateTime start;  // invalid: the system clock
    double speed = 1;
    QElapsedTimer elapsed;
};

const PinnedClock& pinnedClock()
{
    static const PinnedClock pinned = [] {
        PinnedClock p;
        const QString value = qEnvironmentVariable("KVR_CLOCK");
        if (value.isEmpty())
            return p;
        const QStringList parts = value.split(u',');
        const QDateTime start = QDateTime::fromString(parts.first().trimmed(), Qt::ISODate);
        bool speedOk = true;
        const double speed = parts.size() > 1 ? parts.at(1).trimmed().toDouble(&speedOk) : 1.0;
        if (parts.size() > 2 || !start.isValid() || !speedOk || speed <= 0) {
            std::fprintf(stderr, "KVR_CLOCK \"%s\" is not <yyyy-MM-ddTHH:mm[:ss]>[,<speed>]; the system clock is used\n",
                         qPrintable(value));
            return p;
        }
        p.start = QDateTime(start.date(), start.time());  // local time
        p.speed = speed;
        p.elapsed.start();
        return p;
    }();
    return pinned;
}

} // namespace

QDateTime Now()
{
    const auto& clock = clockFunction();
    if (clock)
        return clock();
    const PinnedClock& pinned = pinnedClock();
    if (pinned.start.isValid())
        return pinned.start.addMSecs(qint64(double(pinned.elapsed.elapsed()) * pinned.speed));
    return QDateTime::currentDateTime();
}

QDate Today() { return Now().date(); }

void setClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

int clockInterval(int msecs)
{
    if (clockFunction())
        return msecs;
    return std::max(1, int(double(msecs) / pinnedClock().speed));
}

} // namespace kvr
