// The include and exclude picker's file list on a folder of many files: how long listing it
// keeps the window from answering, against the time `find` takes to list the same files.
//   filelist_bench [--files 50000] [--dir /tmp/kvr-filelist-bench]
#include "bench/BigFolderBench.h"
#include "package/controls/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using kvr::bench::argument;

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
    kvr::bench::useDriveD(work);
    const double find = kvr::bench::findSeconds(big, QStringLiteral("f"));

    // The longest time the event loop went without turning while the list filled.
    kvr::TFileListBox list;
    list.show();
    kvr::bench::StallWatch stalls;
    bool done = false;
    QObject::connect(&list, &kvr::TFileListBox::filled, [&] { done = true; });
    QElapsedTimer total;
    total.start();
    stalls.start();
    list.setDirectory(QStringLiteral("D:\\big\\"));
    const double call = total.nsecsElapsed() / 1e9;
    while (list.count() == 0 && !done)
        app.processEvents();
    const double firstSlice = total.nsecsElapsed() / 1e9;
    while (!done)
        app.processEvents();
    const double filled = total.nsecsElapsed() / 1e9;
    stalls.stop();
    stalls.note(call);

    std::printf("files                         %d (%d listed)\n", files, list.count());
    std::printf("find | wc -l                  %.3f s\n", find);
    std::printf("open until first slice shown  %.3f s  (%.2fx find)\n", firstSlice, firstSlice / find);
    std::printf("open until all listed         %.3f s  (%.2fx find)\n", filled, filled / find);
    std::printf("longest stall of the window   %.3f s\n", stalls.longestSeconds());
    return 0;
}
