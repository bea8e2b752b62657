// The directory chooser's tree on a folder of many sub-folders: how long opening it keeps the
// window from answering, against the time `find` takes to list the same folders.
//   dirtree_bench [--folders 100000] [--dir /tmp/kvr-dirtree-bench]
#include "bench/BigFolderBench.h"
#include "package/config/ChoixRep.h"
#include "package/controls/DirTree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

using kvr::bench::argument;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int folders = argument(args, QStringLiteral("--folders"), QStringLiteral("100000")).toInt();
    const QString work = argument(args, QStringLiteral("--dir"), QStringLiteral("/tmp/kvr-dirtree-bench"));
    const QString big = work + QStringLiteral("/drive/big");

    if (QDir(big).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != folders) {
        QDir(big).removeRecursively();
        QDir().mkpath(big);
        for (int i = 0; i < folders; ++i)
            QDir().mkdir(big + QStringLiteral("/folder %1").arg(i, 6, 10, QChar(u'0')));
    }
    kvr::bench::useDriveD(work);
    const double find = kvr::bench::findSeconds(big, QStringLiteral("d"));

    // The longest time the event loop went without turning while the tree filled.
    kvr::TDirTree tree;
    tree.show();
    kvr::bench::StallWatch stalls;
    bool done = false;
    QObject::connect(&tree, &kvr::TDirTree::filled, [&](QTreeWidgetItem* item) {
        if (kvr::TDirTree::pathOf(item).endsWith(QLatin1String("big\\")))
            done = true;
    });
    QTreeWidgetItem* root = tree.itemOf(QStringLiteral("D:\\"));
    root->setExpanded(true);
    QTreeWidgetItem* folder = tree.itemOf(QStringLiteral("D:\\big"));
    QElapsedTimer total;
    total.start();
    stalls.start();
    folder->setExpanded(true);  // opening the folder: its names are read, then shown, in slices
    while (folder->childCount() == 0 && !done)
        app.processEvents();
    const double firstSlice = total.nsecsElapsed() / 1e9;
    while (!done)
        app.processEvents();
    const double filled = total.nsecsElapsed() / 1e9;
    stalls.stop();

    // The statistics of the folder, scanned behind the window.
    QElapsedTimer scan;
    scan.start();
    const kvr::config::FolderStatistics s = kvr::config::scanFolder(big, 4096);
    const double scanSeconds = scan.nsecsElapsed() / 1e9;

    std::printf("folders                       %d (%lld listed)\n", folders, static_cast<long long>(folder->childCount()));
    std::printf("find | wc -l                  %.3f s\n", find);
    std::printf("open until first slice shown  %.3f s  (%.2fx find)\n", firstSlice, firstSlice / find);
    std::printf("open until all listed         %.3f s  (%.2fx find)\n", filled, filled / find);
    std::printf("longest stall of the window   %.3f s\n", stalls.longestSeconds());
    std::printf("statistics scan (background)  %.3f s  (%lld folders)\n", scanSeconds, static_cast<long long>(s.folders));
    return 0;
}
