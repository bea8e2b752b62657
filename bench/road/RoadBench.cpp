// road_bench: one query of the main program end to end (zip, rotation, copy, report, log) against
// the zip component's add alone, on the zip benchmark's tree.
//
//   build/bench/road_bench [--mb 500] [--dir /tmp/kvr-zip-bench] [--level 1]
//
// The tree is the one zip_bench builds (it is built by zip_bench --build when missing). kelvaris
// runs on its own throw-away machine: C: is the benchmark folder, the program folder a copy of
// build/bin, the journal and XDG folders its own. The auto-close countdown (one tick of one
// second) is taken off the program's time: it is waiting, not work. Target: at most 1.2x.
#include "bench/support/ProgramMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    qint64 mb = 500;
    int level = 1;
    QString dir = QStringLiteral("/tmp/kvr-zip-bench");
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--mb"))
            mb = args.at(++i).toLongLong();
        else if (args.at(i) == QStringLiteral("--dir"))
            dir = args.at(++i);
        else if (args.at(i) == QStringLiteral("--level"))
            level = args.at(++i).toInt();
    }
    const QString benchFolder = QCoreApplication::applicationDirPath();
    const QString zipBench = benchFolder + QStringLiteral("/zip_bench");
    const QString bin = QDir::cleanPath(benchFolder + QStringLiteral("/../bin"));
    const QString tree = dir + QStringLiteral("/tree");
    QDir().mkpath(dir);
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    if (!QFileInfo(tree).isDir())
        kvr::bench::measure(zipBench, {QStringLiteral("--build"), tree, QString::number(mb)}, plain);

    // The machine of the program run.
    const kvr::bench::ProgramMachine machine = kvr::bench::makeProgramMachine(
        dir + QStringLiteral("/road"), bin, QStringLiteral("[C]\npath=%1\ntype=fixed\n").arg(dir));
    kvr::bench::writeProgramSettings(machine, QStringLiteral("[1]\r\ndata=C:\\tree\r\narch=Bench\r\ndest=C:\\road\\out\\\r\n"
                                                             "level=%1\r\nupdate=0\r\nautoclose=1\r\neject=0\r\nmaxfile=5\r\n")
                                                  .arg(level));

    const QString alone = dir + QStringLiteral("/road-alone.zip");
    QFile::remove(alone);
    const kvr::bench::Measured add = kvr::bench::measure(zipBench, {QStringLiteral("--run"), tree, alone, QString::number(level)}, plain);
    const double addSeconds = add.wall;
    if (add.status != 0)
        std::printf("zip component add failed (status %d)\n", add.status);
    const kvr::bench::Measured run = kvr::bench::measure(machine.program + QStringLiteral("/kelvaris"), {QStringLiteral("1")}, machine.env);
    const double runSeconds = run.wall - 1.0;
    if (run.status != 0)
        std::printf("kelvaris failed (status %d); see %s/KVRLogrun.txt\n", run.status, qPrintable(machine.program));
    std::printf("level %d: zip component add %.2f s, kelvaris 1 end to end %.2f s (countdown taken off): ratio %.2f (target <= 1.20)\n",
                level, addSeconds, runSeconds, runSeconds / addSeconds);
    return 0;
}
