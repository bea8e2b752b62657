// The include and exclude picker's file list on a folder of many files: how long listing it
// keeps the window from answering, against the time `find` takes to list the same files.
//   filelist_bench [--files 50000] [--dir /tmp/kvr-filelist-bench]
#include "package/controls/FileListBox.h"
#include "platform/Drives.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

QString argument(const QStringList& args, const QString& name, const QString& def)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
}

double findSeconds(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                      QStringLiteral("find \"%1\" -mindepth 1 -maxdepth 1 -type f | wc -l").arg(folder)});
    find.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = argument(args, QStringLiteral("--files"), QStringLiteral("50000")).toInt();
    const QString work = argument(args, QStringLiteral("--dir"), QStringLiteral("/tmp/kvr-filelist-bench"));
    const QString big = work + QStringLiteral("/drive/big");

    if (QDir(big).entryList(QDir::Files).size() != files) {
        QDir(big).removeRecursively();
        QDir().mkpath(big);
        for (int i = 0; i < files; ++i) {
            QFile f(big + QStringLiteral("/file %1.txt").arg(i, 6, 10, QChar(u'0')));
            f.open(QIODevice::WriteOnly);
        }
    }
    kvr::platform::DriveTable table;
    kvr::platform::Drive d;
    d.letter = u'D';
    d.folder = work + QStringLiteral("/drive");
    table.add(d);
    kvr::platform::setDrives(table);

    const double find = findSeconds(big);

    // The longest time the event loop went without turning while the list filled.
    kvr::TFileListBox list;
    list.show();
    QElapsedTimer sinceTurn;
    qint64 longestStall = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
    });
    bool done = false;
    QObject::connect(&list, &kvr::TFileListBox::filled, [&] { done = true; });
    QElapsedTimer total;
    total.start();
    sinceTurn.start();
    turn.start(0);
    list.setDirectory(QStringLiteral("D:\\big\\"));
    const double call = total.nsecsElapsed() / 1e9;
    while (list.count() == 0 && !done)
        app.processEvents();
    const double firstSlice = total.nsecsElapsed() / 1e9;
    while (!done)
        app.processEvents();
    const double filled = total.nsecsElapsed() / 1e9;
    turn.stop();
    longestStall = std::max(longestStall, qint64(call * 1e9));

    std::printf("files                         %d (%d listed)\n", files, list.count());
    std::printf("find | wc -l                  %.3f s\n", find);
    std::printf("open until first slice shown  %.3f s  (%.2fx find)\n", firstSlice, firstSlice / find);
    std::printf("open until all listed         %.3f s  (%.2fx find)\n", filled, filled / find);
    std::printf("longest stall of the window   %.3f s\n", longestStall / 1e9);
    return 0;
}
