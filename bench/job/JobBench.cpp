// job_bench: the whole job (`kelvaris 1` as a process, as a user runs it) against `zip -r` and
// `7z a -tzip` in the same run, on generated trees of many small files and on the mixed tree of
// /work/shared/bench/make-tree.py; then an update run of the unchanged tree against `zip -u`.
//
//   build/bench/job_bench [--work /tmp/kvr-job-bench] [--files 25000,50000,100000,200000]
//                         [--mixed-mb 500] [--no-mixed] [--level 1] [--check] [--make-only] [--no-update]
//
// Generated trees are kept in the work folder and made again only when missing. Every contender
// reads a page-cached tree. kelvaris runs on its own throw-away machine (C: is the work folder);
// its one-second auto-close countdown is taken off its wall time. --check tests kelvaris' archives
// with `unzip -t` and `7z t`. --no-update runs the query without update (its work archive is then
// handed over to the destination, which shares its file system) and leaves out the update runs. Peak memory is the largest resident set of the process.
#include "bench/job/SmallTree.h"
#include "bench/support/ProgramMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using kvr::bench::Measured;

namespace {

constexpr double kCountdown = 1.0;

QString shellOutput(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s", qPrintable(command), p.readAllStandardError().constData());
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString quoted(const QString& path) { return u'\'' + path + u'\''; }

struct Archive {
    qint64 bytes = 0;
    qint64 files = 0;  // entries that are files
};

Archive archiveOf(const QString& path)
{
    Archive a;
    a.bytes = QFileInfo(path).size();
    a.files = shellOutput(QStringLiteral("unzip -Z1 %1 | grep -vc '/$'").arg(quoted(path))).toLongLong();
    return a;
}

void line(const char* who, const Measured& m, double wall, const Archive& a, double zipWall)
{
    std::printf("  %-22s %8.2f s wall %8.2f s CPU %7.1f MB peak %9.1f MB %8lld files  %5.2fx zip%s\n", who, wall, m.cpu,
                double(m.peakKb) / 1024.0, double(a.bytes) / 1e6, a.files, wall / zipWall, m.status == 0 ? "" : "  FAILED");
}

struct TreeFigures {
    QString name;
    qint64 files = 0;
    double kelvaris = 0, zip = 0, sevenZip = 0, kelvarisUpdate = 0, zipUpdate = 0;
    long kelvarisPeakKb = 0;
    qint64 kelvarisBytes = 0, zipBytes = 0;
};

class Bench {
public:
    Bench(const QString& work, int level, bool check, bool update)
        : m_work(work), m_level(level), m_check(check), m_update(update)
    {
        const QString bin = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        m_machine = kvr::bench::makeProgramMachine(work + QStringLiteral("/machine"), bin,
                                                   QStringLiteral("[C]\npath=%1\ntype=fixed\n").arg(work));
        m_plain = QProcessEnvironment::systemEnvironment();
    }

    TreeFigures run(const QString& treeName)
    {
        TreeFigures f;
        f.name = treeName;
        const QString trees = m_work + QStringLiteral("/trees");
        const QString tree = trees + u'/' + treeName;
        const QString out = m_work + QStringLiteral("/out");
        QDir(out).removeRecursively();
        QDir().mkpath(out + QStringLiteral("/kelvaris"));
        QDir(m_machine.program + QStringLiteral("/Sas_Zip")).removeRecursively();
        kvr::bench::writeProgramSettings(m_machine, QStringLiteral("[1]\r\ndata=C:\\trees\\%1\r\narch=Bench\r\ndest=C:\\out\\kelvaris\\\r\n"
                                                                   "level=%2\r\nupdate=%3\r\nautoclose=1\r\neject=0\r\nmaxfile=5\r\n")
                                                        .arg(treeName)
                                                        .arg(m_level)
                                                        .arg(m_update ? 1 : 0));
        // The same page-cached start for everyone.
        shellOutput(QStringLiteral("find %1 -type f -print0 | xargs -0 cat > /dev/null").arg(quoted(tree)));
        f.files = shellOutput(QStringLiteral("find %1 -type f | wc -l").arg(quoted(tree))).toLongLong();
        const QString level = QStringLiteral("-%1").arg(m_level);
        const QString zipPath = out + QStringLiteral("/zip.zip");
        const QString sevenPath = out + QStringLiteral("/7z.zip");
        const QString kelvaris = m_machine.program + QStringLiteral("/kelvaris");

        const Measured zip = kvr::bench::measure(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-r"), QStringLiteral("-q"), level, zipPath, treeName}, m_plain, trees);
        const Measured seven = kvr::bench::measure(QStringLiteral("/usr/bin/7z"),
                                                   {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx%1").arg(m_level),
                                                    QStringLiteral("-bd"), QStringLiteral("-bso0"), sevenPath, treeName},
                                                   m_plain, trees);
        const Measured job = kvr::bench::measure(kelvaris, {QStringLiteral("1")}, m_machine.env);
        const QString made = newestZip(out + QStringLiteral("/kelvaris"));
        const Archive kelvarisArchive = archiveOf(made);
        const Archive zipArchive = archiveOf(zipPath);
        f.zip = zip.wall;
        f.sevenZip = seven.wall;
        f.kelvaris = job.wall - kCountdown;
        f.kelvarisPeakKb = job.peakKb;
        f.kelvarisBytes = kelvarisArchive.bytes;
        f.zipBytes = zipArchive.bytes;
        std::printf("%s: %lld files, level %d\n", qPrintable(treeName), f.files, m_level);
        line("zip -r", zip, zip.wall, zipArchive, zip.wall);
        line("7z a -tzip (all cores)", seven, seven.wall, archiveOf(sevenPath), zip.wall);
        line("kelvaris 1", job, f.kelvaris, kelvarisArchive, zip.wall);
        if (job.status != 0)
            std::printf("  kelvaris failed (status %d); see %s/KVRLogrun.txt\n", job.status, qPrintable(m_machine.program));
        if (m_check && !made.isEmpty())
            std::printf("  checks of kelvaris' archive: unzip -t %s, 7z t %s\n",
                        QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), made}) == 0 ? "ok" : "FAILED",
                        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("7z t %1 > /dev/null").arg(quoted(made))}) == 0 ? "ok" : "FAILED");

        if (!m_update) {
            std::fflush(stdout);
            return f;
        }
        // The unchanged tree again: only the comparison of every file.
        Measured zipUpdate = kvr::bench::measure(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-r"), QStringLiteral("-u"), QStringLiteral("-q"), level, zipPath, treeName}, m_plain, trees);
        if (zipUpdate.status == 12)
            zipUpdate.status = 0;  // zip's "nothing to do"
        const Measured jobUpdate = kvr::bench::measure(kelvaris, {QStringLiteral("1")}, m_machine.env);
        f.zipUpdate = zipUpdate.wall;
        f.kelvarisUpdate = jobUpdate.wall - kCountdown;
        line("zip -r -u (unchanged)", zipUpdate, zipUpdate.wall, archiveOf(zipPath), zipUpdate.wall);
        line("kelvaris 1 (update)", jobUpdate, f.kelvarisUpdate, archiveOf(newestZip(out + QStringLiteral("/kelvaris"))), zipUpdate.wall);
        std::fflush(stdout);
        return f;
    }

private:
    static QString newestZip(const QString& folder)
    {
        const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
        return found.isEmpty() ? QString() : found.first().absoluteFilePath();
    }

    QString m_work;
    int m_level;
    bool m_check;
    bool m_update;
    kvr::bench::ProgramMachine m_machine;
    QProcessEnvironment m_plain;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString work = QStringLiteral("/tmp/kvr-job-bench");
    QList<int> counts{25000, 50000, 100000, 200000};
    int mixedMb = 500;
    int level = 1;
    bool check = false;
    bool makeOnly = false;
    bool update = true;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--work") && hasValue) {
            work = args.at(++i);
        } else if (a == QStringLiteral("--files") && hasValue) {
            counts.clear();
            for (const QString& n : args.at(++i).split(u',', Qt::SkipEmptyParts))
                counts << n.toInt();
        } else if (a == QStringLiteral("--mixed-mb") && hasValue) {
            mixedMb = args.at(++i).toInt();
        } else if (a == QStringLiteral("--no-mixed")) {
            mixedMb = 0;
        } else if (a == QStringLiteral("--level") && hasValue) {
            level = args.at(++i).toInt();
        } else if (a == QStringLiteral("--check")) {
            check = true;
        } else if (a == QStringLiteral("--make-only")) {
            makeOnly = true;
        } else if (a == QStringLiteral("--no-update")) {
            update = false;
        } else {
            std::fprintf(stderr, "usage: job_bench [--work DIR] [--files N,N,...] [--mixed-mb MB] [--no-mixed] [--level L] [--check] [--make-only] [--no-update]\n");
            return 2;
        }
    }
    work = QDir(work).absolutePath();
    const QString trees = work + QStringLiteral("/trees");
    QDir().mkpath(trees);

    QStringList names;
    for (int count : counts) {
        if (kvr::bench::smallTree(trees, count).isEmpty()) {
            std::fprintf(stderr, "could not write the tree small-%d\n", count);
            return 1;
        }
        names << QStringLiteral("small-%1").arg(count);
    }
    if (mixedMb > 0) {
        const QString maker = QStringLiteral("/work/shared/bench/make-tree.py");
        const QString name = QStringLiteral("mixed-%1").arg(mixedMb);
        const QString done = trees + u'/' + name + QStringLiteral(".made");
        if (!QFileInfo::exists(maker)) {
            std::printf("no mixed tree: %s is absent\n", qPrintable(maker));
        } else {
            if (!QFileInfo::exists(done)) {
                std::printf("making %s...\n", qPrintable(name));
                std::fflush(stdout);
                shellOutput(QStringLiteral("python3 %1 %2 %3").arg(maker, quoted(trees + u'/' + name)).arg(mixedMb));
                QFile(done).open(QIODevice::WriteOnly);
            }
            names << name;
        }
    }

    if (makeOnly)
        return 0;
    std::printf("work folder %s, %d cores, load %s\n", qPrintable(work), QThread::idealThreadCount(),
                qPrintable(shellOutput(QStringLiteral("cut -d' ' -f1-3 /proc/loadavg"))));
    Bench bench(work, level, check, update);
    QList<TreeFigures> all;
    for (const QString& name : names)
        all << bench.run(name);

    std::printf("\nsummary (kelvaris 1 against the peers of the same run)\n");
    std::printf("  %-14s %9s %10s %10s %10s %10s %10s\n", "tree", "files", "us/file", "/ zip", "/ 7z", "update/zip-u", "peak MB");
    for (const TreeFigures& f : all)
        std::printf("  %-14s %9lld %10.1f %10.2f %10.2f %12.2f %10.1f%s\n", qPrintable(f.name), f.files, f.kelvaris * 1e6 / double(f.files),
                    f.kelvaris / f.zip, f.kelvaris / f.sevenZip, f.kelvarisUpdate / f.zipUpdate, double(f.kelvarisPeakKb) / 1024.0,
                    f.kelvarisBytes > f.zipBytes ? "  archive larger than zip's" : "");
    const auto find = [&](const QString& name) -> const TreeFigures* {
        for (const TreeFigures& f : all)
            if (f.name == name)
                return &f;
        return nullptr;
    };
    const TreeFigures* smallest = find(QStringLiteral("small-25000"));
    const TreeFigures* largest = find(QStringLiteral("small-200000"));
    if (smallest && largest)
        std::printf("  200,000 files / 25,000 files: %.2fx the time (target <= 8.5), peak %.1f MB (target <= 250)\n",
                    largest->kelvaris / smallest->kelvaris, double(largest->kelvarisPeakKb) / 1024.0);
    if (const TreeFigures* mixed = find(QStringLiteral("mixed-%1").arg(mixedMb)))
        std::printf("  mixed tree: %.2fx zip -r (target <= 0.30), %.2fx 7z (target < 1), update %.2fx zip -u (target <= 2)\n",
                    mixed->kelvaris / mixed->zip, mixed->kelvaris / mixed->sevenZip, mixed->kelvarisUpdate / mixed->zipUpdate);
    return 0;
}
