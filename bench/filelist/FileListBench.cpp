// The include and exclude picker's file list on a folder of many files: how long listing it
// keeps the window from answering, against the time `find` takes to list the same files.
//   filelist_bench [--files 50000] [--dir /tmp/kvr-filelist-bench]
#include "bench/BigFolderBench.h"
#include "package/controls/FileListBox.h"

#include <QApplication>

using kvr::bench::argument;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = argument(args, QStringLiteral("--files"), QStringLiteral("50000")).toInt();
    const QString work = argument(args, QStringLiteral("--dir"), QStringLiteral("/tmp/kvr-filelist-bench"));
    const kvr::bench::BigFolder big = kvr::bench::bigFolder(work, files, kvr::bench::Entries::Files);

    kvr::TFileListBox list;
    list.show();
    bool done = false;
    QObject::connect(&list, &kvr::TFileListBox::filled, [&] { done = true; });
    const kvr::bench::FillTimes times = kvr::bench::timeFill([&] { list.setDirectory(QStringLiteral("D:\\big\\")); },
                                                             [&] { return list.count() > 0; }, done);

    kvr::bench::printFill("files", files, list.count(), big.findSeconds, times);
    return 0;
}
