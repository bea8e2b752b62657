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

// A local time that falls in the hour skipped when the clocks go forward is the time the clock
// shows then, read with the offset in force before: 02:30 on a night that goes from 02:00 to
// 03:00 reads 03:30, as a clock that ran on through the change would.
QDateTime localTimeOf(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetBefore).toLocalTime();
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
        const QDateTime start = pinnedStart(parts.first().trimmed());
        bool speedOk = true;
        const double speed = parts.size() > 1 ? parts.at(1).trimmed().toDouble(&speedOk) : 1.0;
        if (parts.size() > 2 || !start.isValid() || !speedOk || speed <= 0) {
            std::fprintf(stderr, "KVR_CLOCK \"%s\" is not <yyyy-MM-ddTHH:mm[:ss]>[,<speed>]; the system clock is used\n",
                         qPrintable(value));
            return p;
        }
        p.start = start;
        p.speed = speed;
        p.elapsed.start();
        return p;
    }();
    return pinned;
}

} // namespace

QDateTime pinnedStart(const QString& text)
{
    const qsizetype t = text.indexOf(u'T');
    if (t < 0)
        return {};
    const QDate date = QDate::fromString(text.left(t), Qt::ISODate);
    const QTime time = QTime::fromString(text.mid(t + 1), Qt::ISODate);
    if (!date.isValid() || !time.isValid())
        return {};
    return localTimeOf(date, time);
}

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
