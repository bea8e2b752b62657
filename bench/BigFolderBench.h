#pragma once
// What the benchmarks of the windows' lists share: their arguments, a big folder on a drive D:
// over the work folder, the time `find` takes to list it, and how long a control took to fill
// and the event loop went without turning meanwhile.

#include "platform/Drives.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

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

enum class Entries { Folders, Files };

struct BigFolder {
    QString path;        // its Linux path; D:\big\ in the system's form
    double findSeconds;  // what `find` takes to list it
};

// The work folder's big folder of `count` entries of the kind, made again only when it holds
// another number of them (making it takes longer than the measure).
inline BigFolder bigFolder(const QString& work, int count, Entries kind)
{
    const QString big = work + QStringLiteral("/drive/big");
    const bool folders = kind == Entries::Folders;
    if (QDir(big).entryList(folders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files).size() != count) {
        QDir(big).removeRecursively();
        QDir().mkpath(big);
        for (int i = 0; i < count; ++i) {
            const QString name = big + (folders ? QStringLiteral("/folder %1") : QStringLiteral("/file %1.txt"))
                                           .arg(i, 6, 10, QChar(u'0'));
            if (folders)
                QDir().mkdir(name);
            else
                QFile(name).open(QIODevice::WriteOnly);
        }
    }
    useDriveD(work);
    return {big, findSeconds(big, folders ? QStringLiteral("d") : QStringLiteral("f"))};
}

struct FillTimes {
    double firstShown;  // until the first slice of entries shows
    double filled;      // until all entries are in
    double longestStall;
};

// Starts a control's fill and turns the event loop until `done` is set, watching the stalls.
inline FillTimes timeFill(const std::function<void()>& start, const std::function<bool()>& shown, const bool& done)
{
    StallWatch stalls;
    QElapsedTimer total;
    total.start();
    stalls.start();
    start();
    // A start that does not return at once holds the window as long.
    stalls.note(total.nsecsElapsed() / 1e9);
    while (!shown() && !done)
        QCoreApplication::processEvents();
    const double firstShown = total.nsecsElapsed() / 1e9;
    while (!done)
        QCoreApplication::processEvents();
    const double filled = total.nsecsElapsed() / 1e9;
    stalls.stop();
    return {firstShown, filled, stalls.longestSeconds()};
}

inline void printFill(const char* entries, int count, long long listed, double find, const FillTimes& t)
{
    std::printf("%-30s%d (%lld listed)\n", entries, count, listed);
    std::printf("find | wc -l                  %.3f s\n", find);
    std::printf("open until first slice shown  %.3f s  (%.2fx find)\n", t.firstShown, t.firstShown / find);
    std::printf("open until all listed         %.3f s  (%.2fx find)\n", t.filled, t.filled / find);
    std::printf("longest stall of the window   %.3f s\n", t.longestStall);
}

} // namespace kvr::bench
