// Feeds arbitrary schedule strings to the windows' reader, the calendar engine and the
// scheduler's run table. The first four bytes pick the date-time asked about (a day between
// 1900 and 2173 and a minute of it); the rest, as Latin-1, is the schedule string. Every run the
// engine gives must lie after the one it follows, so nothing can start in a loop, and a string
// the engine calls unreadable must never run.

#include "package/schedule/RunTable.h"
#include "package/schedule/ScheduleString.h"
#include "package/schedule/Unit33.h"

#include <cstdint>
#include <cstdlib>

using namespace kvr::schedule;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const quint32 pick = quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16 | quint32(data[3]) << 24;
    const QDateTime t = QDateTime(QDate(1900, 1, 1).addDays(pick % 100000), QTime(0, 0), Qt::UTC)
                            .addSecs(qint64(pick / 100000 % 1440) * 60 + pick % 60);
    const QString s = QString::fromLatin1(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));

    ScheduleControls controls;
    Reset(controls);
    (void)ListBox1Click(s, controls);
    (void)relitcomClick(controls, s.mid(pos::Target - 1));

    const bool unreadable = !scheduleError(s).isEmpty();
    QDateTime run = premiere(s, t);
    if (unreadable && (run.isValid() || firstRunAfterDay(s, t).isValid() || prochaine(s, t).isValid()))
        std::abort();
    (void)prochaine(s, t);
    if (!run.isValid())
        run = suivante(s, t);
    for (int i = 0; i < 50 && run.isValid(); ++i) {
        const QDateTime next = suivante(s, run);
        if (next.isValid() && next <= run)
            std::abort();
        run = next;
    }

    static const QTimeZone paris("Europe/Paris");
    RunTable table(paris);
    table.load({s}, t);
    const QDateTime later = t.addDays(3);
    for (int i = 0; i < 50 && table.isDue(0, later); ++i) {
        const QDateTime before = table.next(0);
        table.advance(0, later);
        if (table.next(0).isValid() && table.next(0) <= before)
            std::abort();
    }
    return 0;
}
