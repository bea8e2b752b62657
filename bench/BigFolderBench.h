#pragma once
// What the benchmarks of the windows' lists share: their arguments, a drive D: over the work
// folder, the time `find` takes to list a big folder, and how long the event loop went without
// turning while a control filled.

#include "platform/Drives.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace kvr::bench {

inline QString argument(const QStringList& args, const QString& name, const QString& def)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
}

// The work folder's "drive" becomes D:.
inline void useDriveD(const QString& work)
{
    platform::DriveTable table;
    platform::Drive d;
    d.letter = u'D';
    d.folder = work + QStringLiteral("/drive");
    table.add(d);
    platform::setDrives(table);
}

// Seconds `find` takes to list the entries of the folder of one type ("d" or "f").
inline double findSeconds(const QString& folder, const QString& type)
{
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"%1\" -mindepth 1 -maxdepth 1 -type %2 | wc -l")
                                                               .arg(folder, type)});
    find.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

// The longest time between two turns of the event loop while it runs.
class StallWatch {
public:
    StallWatch()
    {
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTurn.nsecsElapsed());
            m_sinceTurn.restart();
        });
    }
    void start()
    {
        m_sinceTurn.start();
        m_turn.start(0);
    }
    void stop() { m_turn.stop(); }
    double longestSeconds() const { return m_longest / 1e9; }
    // A stall measured outside the loop (a call that did not return at once).
    void note(double seconds) { m_longest = std::max(m_longest, qint64(seconds * 1e9)); }

private:
    QTimer m_turn;
    QElapsedTimer m_sinceTurn;
    qint64 m_longest = 0;
};

} // namespace kvr::bench
