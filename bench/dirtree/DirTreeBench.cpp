// The directory chooser's tree on a folder of many sub-folders: how long opening it keeps the
// window from answering, against the time `find` takes to list the same folders.
//   dirtree_bench [--folders 100000] [--dir /tmp/kvr-dirtree-bench]
#include "bench/BigFolderBench.h"
#include "package/config/ChoixRep.h"
#include "package/controls/DirTree.h"

#include <QApplication>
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
    const kvr::bench::BigFolder big = kvr::bench::bigFolder(work, folders, kvr::bench::Entries::Folders);

    kvr::TDirTree tree;
    tree.show();
    bool done = false;
    QObject::connect(&tree, &kvr::TDirTree::filled, [&](QTreeWidgetItem* item) {
        if (kvr::TDirTree::pathOf(item).endsWith(QLatin1String("big\\")))
            done = true;
    });
    QTreeWidgetItem* root = tree.itemOf(QStringLiteral("D:\\"));
    root->setExpanded(true);
    QTreeWidgetItem* folder = tree.itemOf(QStringLiteral("D:\\big"));
    // Opening the folder: its names are read, then shown, in slices.
    const kvr::bench::FillTimes times = kvr::bench::timeFill([&] { folder->setExpanded(true); },
                                                             [&] { return folder->childCount() > 0; }, done);

    // The statistics of the folder, scanned behind the window.
    QElapsedTimer scan;
    scan.start();
    const kvr::config::FolderStatistics s = kvr::config::scanFolder(big.path, 4096);
    const double scanSeconds = scan.nsecsElapsed() / 1e9;

    kvr::bench::printFill("folders", folders, folder->childCount(), big.findSeconds, times);
    std::printf("statistics scan (background)  %.3f s  (%lld folders)\n", scanSeconds, static_cast<long long>(s.folders));
    return 0;
}
