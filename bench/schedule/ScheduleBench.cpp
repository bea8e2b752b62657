// Computes next runs for many schedule strings: the scheduler's load (each entry's first run),
// a day of its checks (every due run advanced) and prochaine, the first run not in the past.
//   build/bench/schedule_bench [count]     (default 100000)

#include "package/schedule/RunTable.h"
#include "package/schedule/ScheduleString.h"
#include "package/schedule/Unit33.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

using namespace kvr::schedule;

namespace {

// Every form the windows write, drawn at random.
QStringList makeSchedules(int count)
{
    // A fixed seed, so every run times the same strings.
    QRandomGenerator random(1234);
    QStringList schedules;
    schedules.reserve(count);
    for (int i = 0; i < count; ++i) {
        ScheduleControls c;
        Reset(c);
        c.activated = random.bounded(10) != 0;
        // The day rule is drawn from 1 to 3, the day item from 0 up to kLastDayCode exclusive.
        c.dayRule = DayRule(1 + random.bounded(3));
        for (bool& day : c.weekdays)
            day = random.bounded(2);
        c.dayItem = int(random.bounded(kLastDayCode));
        c.timeRule = TimeRule(random.bounded(2));
        c.onceAt = {int(random.bounded(24)), int(random.bounded(60))};
        c.from = {int(random.bounded(12)), int(random.bounded(60))};
        // The start is always before noon and the end at or after it, so every window's start
        // precedes its end.
        c.to = {12 + int(random.bounded(12)), int(random.bounded(60))};
        // Hours 0 to 2 and minutes 1 to 59, so no interval is zero long.
        c.interval = {int(random.bounded(3)), 1 + int(random.bounded(59))};
        c.background = random.bounded(2);
        c.wait = random.bounded(2);
        // The names cycle from 1 to 151 and repeat.
        schedules.append(relitcomClick(c, QString::number(1 + i % 151)));
    }
    return schedules;
}

double millis(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QStringList schedules = makeSchedules(count);
    const QDateTime start(QDate(2024, 3, 4), QTime(7, 30), Qt::UTC);

    QElapsedTimer timer;
    timer.start();
    // The table works in the Paris zone while the start is given in UTC.
    RunTable table(QTimeZone("Europe/Paris"));
    table.load(schedules, start);
    const double loadMs = millis(timer);

    timer.restart();
    qint64 starts = 0;
    const QDateTime evening = start.addSecs(12 * 3600);
    // Each entry is advanced while it is due, counting a start each time; the loop ends only once
    // advance has moved its next run past the evening.
    for (int i = 0; i < table.size(); ++i)
        while (table.isDue(i, evening)) {
            table.advance(i, evening);
            ++starts;
        }
    const double checkMs = millis(timer);

    timer.restart();
    int withRun = 0;
    for (const QString& s : schedules)
        withRun += prochaine(s, start).isValid();
    const double prochaineMs = millis(timer);

    std::printf("%d schedule strings\n", count);
    std::printf("first runs (scheduler load):      %8.1f ms  (%.2f us per string)\n", loadMs, loadMs * 1000 / count);
    std::printf("12 hours of checks, %lld starts: %8.1f ms  (%.2f us per start)\n", static_cast<long long>(starts),
                checkMs, starts ? checkMs * 1000 / double(starts) : 0.0);
    std::printf("prochaine (%d with a run):    %8.1f ms  (%.2f us per string)\n", withRun, prochaineMs,
                prochaineMs * 1000 / count);
    return 0;
}
