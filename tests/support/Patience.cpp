/*
 * Stretches the tests' deadlines by a factor read once from the environment, and polls a condition
 * until such a deadline, handling events on the main thread meanwhile.
 */
#include "tests/support/Patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <limits>

namespace kvr::test {

double timeoutScale()
{
    // Computed once on first use: an absent or unparsable value gives 1, and anything below 1 is
    // raised to 1, so "0.5" gives 1 and "3" gives 3.
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("KVR_TEST_TIMEOUT_SCALE").toDouble(&ok);
        return ok ? std::max(1.0, value) : 1.0;
    }();
    return scale;
}

int patient(int ms)
{
    const double scaled = double(ms) * timeoutScale();
    // Clamped so a large factor cannot overflow int: 420000 ms at a scale of 10000 is 4.2e9, above
    // INT_MAX, so INT_MAX is returned.
    return scaled >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(scaled);
}

bool waitUntil(const std::function<bool()>& ready, int ms)
{
    const QDeadlineTimer deadline(patient(ms));
    while (!ready()) {
        // At the deadline the condition is asked once more, so one that became true during the
        // last nap still counts.
        if (deadline.hasExpired())
            return ready();
        // Short naps: the conditions waited for are files and processes, which send no event here.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QString waitedInVain(const QString& what, int ms, const QString& lastSeen)
{
    QString text = QStringLiteral("waited %1 s in vain for %2").arg(patient(ms) / 1000.0).arg(what);
    if (!lastSeen.isEmpty())
        text += QStringLiteral("; last seen: ") + lastSeen;
    return text;
}

} // namespace kvr::test
