// road_bench: one query of the main program end to end (zip, rotation, copy, report, log) against
// the zip component's add alone, on the zip benchmark's tree.
//
//   build/bench/road_bench [--mb 500] [--dir /tmp/kvr-zip-bench] [--level 1]
//
// The tree is the one zip_bench builds (it is built by zip_bench --build when missing). kelvaris
// runs on its own throw-away machine: C: is the benchmark folder, the program folder a copy of
// build/bin, the journal and XDG folders its own. The auto-close countdown (one tick of one
// second) is taken off the program's time: it is waiting, not work. Target: at most 1.2x.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

double timed(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int* status)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    p.waitForFinished(-1);
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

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
    int status = 0;
    if (!QFileInfo(tree).isDir())
        timed(zipBench, {QStringLiteral("--build"), tree, QString::number(mb)}, plain, &status);

    // The machine of the program run.
    const QString machine = dir + QStringLiteral("/road");
    QDir(machine).removeRecursively();
    const QString prog = machine + QStringLiteral("/prog");
    QDir().mkpath(prog);
    for (const QFileInfo& f : QDir(bin).entryInfoList(QDir::Files)) {
        QFile::copy(f.absoluteFilePath(), prog + u'/' + f.fileName());
        QFile::setPermissions(prog + u'/' + f.fileName(), f.permissions());
    }
    QFile ini(prog + QStringLiteral("/kelvaris.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[general]\r\ntimeoutsec=1\r\nwav=0\r\n[1]\r\ndata=C:\\tree\r\narch=Bench\r\ndest=C:\\road\\out\\\r\n"
                             "level=%1\r\nupdate=0\r\nautoclose=1\r\neject=0\r\nmaxfile=5\r\n")
                  .arg(level)
                  .toUtf8());
    ini.close();
    QFile drives(machine + QStringLiteral("/drives.ini"));
    drives.open(QIODevice::WriteOnly);
    drives.write(QStringLiteral("[C]\npath=%1\ntype=fixed\n[P]\npath=%2\ntype=fixed\n").arg(dir, prog).toUtf8());
    drives.close();
    QProcessEnvironment env = plain;
    env.insert(QStringLiteral("KVR_DRIVES"), machine + QStringLiteral("/drives.ini"));
    env.insert(QStringLiteral("KVR_JOURNAL"), machine + QStringLiteral("/journal.txt"));
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = machine + u'/' + QString::fromLatin1(xdg).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QLatin1String(xdg), folder);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KVR_ANSWERS"), QString());
    env.remove(QStringLiteral("KVR_PROGRAM_DIR"));

    const QString alone = dir + QStringLiteral("/road-alone.zip");
    QFile::remove(alone);
    const double addSeconds = timed(zipBench, {QStringLiteral("--run"), tree, alone, QString::number(level)}, plain, &status);
    if (status != 0)
        std::printf("zip component add failed (status %d)\n", status);
    const double runSeconds = timed(prog + QStringLiteral("/kelvaris"), {QStringLiteral("1")}, env, &status) - 1.0;
    if (status != 0)
        std::printf("kelvaris failed (status %d); see %s/KVRLogrun.txt\n", status, qPrintable(prog));
    std::printf("level %d: zip component add %.2f s, kelvaris 1 end to end %.2f s (countdown taken off): ratio %.2f (target <= 1.20)\n",
                level, addSeconds, runSeconds, runSeconds / addSeconds);
    return 0;
}
