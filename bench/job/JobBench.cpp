// job_bench: the whole job (`kelvaris 1` as a process, as a user runs it) against `zip -r`,
// `7z a -tzip` and `tar | pigz` in the same run, on generated trees of many small files and of
// tiny ones and on the mixed tree of /work/shared/bench/make-tree.py; then an update run of the
// unchanged tree against `zip -u`; then a query file of many single-file include lines against a
// query of the one folder holding those files.
//
//   build/bench/job_bench [--work /tmp/kvr-job-bench] [--files 25000,50000,100000,200000]
//                         [--tiny 60000] [--mixed-mb 500] [--no-mixed] [--includes 5000]
//                         [--repeat 1] [--level 1] [--check] [--make-only] [--no-update]
//
// Generated trees are kept in the work folder and made again only when missing. Every contender
// reads a page-cached tree; with --repeat R each tree is run R times, the contenders one after
// the other in each round, and the medians compared. kelvaris runs on its own throw-away machine
// (C: is the work folder); the fixed cost of a run (start, the one-second auto-close countdown)
// is taken off its wall time as a one-file query of the same round measures it. --check tests
// kelvaris' archives with `unzip -t` and `7z t`. --no-update runs the query without update (its
// work archive is then handed over to the destination, which shares its file system) and leaves
// out the update runs. Peak memory is the largest resident set of the process.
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

// Takes the list by value, so sorting leaves the caller's list alone. For an even count it picks
// the upper of the two middle values: [1, 2, 3, 4] gives index 2, that is 3. An empty list gives
// 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Runs the command through /bin/sh and waits with no time limit. A non-zero exit prints the
// command and its stderr, but the trimmed stdout is still returned. A caller reading a number from
// empty output gets 0.
QString shellOutput(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s", qPrintable(command), p.readAllStandardError().constData());
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Single quotes keep spaces and other shell characters in a path from splitting the word.
QString quoted(const QString& path) { return u'\'' + path + u'\''; }

struct Archive {
    qint64 bytes = 0;
    // Counted from the listing as the names that do not end in a slash, so directory entries are
    // left out.
    qint64 files = 0;  // entries that are files
};

// The size is 0 when the file is absent. `unzip -Z1` lists one entry name per line, and `grep -vc`
// counts the lines not ending in '/'. grep exits 1 when it counts none, so an archive without
// files prints a "failed" note while its count still reads 0.
Archive archiveOf(const QString& path)
{
    Archive a;
    a.bytes = QFileInfo(path).size();
    a.files = shellOutput(QStringLiteral("unzip -Z1 %1 | grep -vc '/$'").arg(quoted(path))).toLongLong();
    return a;
}

// The wall time is passed apart from m because kelvaris' rows show their wall time with the fixed
// cost taken off, while m.cpu and m.peakKb are raw. The last column divides by zipWall, so zip's
// own row always shows 1.00x. Any non-zero status appends FAILED.
void line(const char* who, const Measured& m, double wall, const Archive& a, double zipWall)
{
    std::printf("  %-22s %8.2f s wall %8.2f s CPU %7.1f MB peak %9.1f MB %8lld files  %5.2fx zip%s\n", who, wall, m.cpu,
                double(m.peakKb) / 1024.0, double(a.bytes) / 1e6, a.files, wall / zipWall, m.status == 0 ? "" : "  FAILED");
}

// The figures of one tree, in seconds, kept for the summary. With --no-update the two update
// fields stay 0, and the summary then prints 0.00 for update/zip-u.
struct TreeFigures {
    QString name;
    qint64 files = 0;
    double kelvaris = 0, zip = 0, sevenZip = 0, pigz = 0, kelvarisUpdate = 0, zipUpdate = 0;
    long kelvarisPeakKb = 0;
    // Median wall time of the one-file query, taken off kelvaris' update run as well.
    double fixed = 0;
    qint64 kelvarisBytes = 0, zipBytes = 0;
};

// One throw-away machine serves every tree. Both run() and includes() rewrite its program settings
// before their own runs, so each must write them before it starts kelvaris.
class Bench {
public:
    Bench(const QString& work, int level, bool check, int repeat, bool update)
        : m_work(work), m_level(level), m_check(check), m_repeat(repeat), m_update(update)
    {
        // The program's binaries are looked for in ../bin beside this executable's folder.
        const QString bin = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        // The machine's drive C is the work folder. This is how C:\trees\... and C:\out\... in the
        // query settings reach <work>/trees and <work>/out.
        m_machine = kvr::bench::makeProgramMachine(work + QStringLiteral("/machine"), bin,
                                                   QStringLiteral("[C]\npath=%1\ntype=fixed\n").arg(work));
        // zip, 7z and pigz get the unchanged environment, and only kelvaris gets the machine's.
        m_plain = QProcessEnvironment::systemEnvironment();
    }

    TreeFigures run(const QString& treeName)
    {
        TreeFigures f;
        f.name = treeName;
        const QString trees = m_work + QStringLiteral("/trees");
        const QString tree = trees + u'/' + treeName;
        const QString out = m_work + QStringLiteral("/out");
        // Output left by the previous tree is cleared before this one starts.
        QDir(out).removeRecursively();
        QDir().mkpath(out + QStringLiteral("/kelvaris"));
        QDir(m_machine.program + QStringLiteral("/Sas_Zip")).removeRecursively();
        // The same page-cached start for everyone.
        shellOutput(QStringLiteral("find %1 -type f -print0 | xargs -0 cat > /dev/null").arg(quoted(tree)));
        // The count of regular files feeds us/file in the summary and stands as pigz's file count.
        f.files = shellOutput(QStringLiteral("find %1 -type f | wc -l").arg(quoted(tree))).toLongLong();
        // Level 1 gives "-1", the flag zip and pigz take. 7z gets the same number as -mx1.
        const QString level = QStringLiteral("-%1").arg(m_level);
        const QString zipPath = out + QStringLiteral("/zip.zip");
        const QString sevenPath = out + QStringLiteral("/7z.zip");
        const QString kelvaris = m_machine.program + QStringLiteral("/kelvaris");

        const QString pigzPath = out + QStringLiteral("/tar.tgz");
        // A query of one file: what a run costs whatever it zips.
        const QString oneFile = trees + QStringLiteral("/one-file");
        // The one-file tree is written again on every run, always with the same nine bytes, so its
        // cost stays the same from tree to tree.
        QDir().mkpath(oneFile);
        QFile one(oneFile + QStringLiteral("/one.txt"));
        one.open(QIODevice::WriteOnly);
        one.write("one file\n");
        one.close();
        // Section [1] is the tree's job and [2] the one-file query, both at the same level so the
        // fixed cost is measured as the job sees it. Only [1] takes update from --no-update, and
        // [2] always builds anew. The lines end in CRLF.
        const QString querySettings = QStringLiteral("[1]\r\ndata=C:\\trees\\%1\r\narch=Bench\r\ndest=C:\\out\\kelvaris\\\r\n"
                                                     "level=%2\r\nupdate=%3\r\nautoclose=1\r\neject=0\r\nmaxfile=5\r\n"
                                                     "[2]\r\ndata=C:\\trees\\one-file\r\narch=One\r\ndest=C:\\out\\one\\\r\n"
                                                     "level=%2\r\nupdate=0\r\nautoclose=1\r\neject=0\r\nmaxfile=5\r\n")
                                          .arg(treeName)
                                          .arg(m_level)
                                          .arg(m_update ? 1 : 0);
        // Written once before the rounds, and overwritten later by includes().
        kvr::bench::writeProgramSettings(m_machine, querySettings);
        QList<double> zipWalls, sevenWalls, pigzWalls, jobWalls, fixedWalls;
        Measured zip, seven, pigz, job;
        // Each round removes every archive first, so no contender updates one left by the round
        // before. zip -r would otherwise add to an existing zip.zip. The .tgz is simply
        // overwritten by the shell's redirection.
        for (int round = 0; round < m_repeat; ++round) {
            QFile::remove(zipPath);
            QFile::remove(sevenPath);
            QDir(out + QStringLiteral("/kelvaris")).removeRecursively();
            QDir().mkpath(out + QStringLiteral("/kelvaris"));
            QDir(m_machine.program + QStringLiteral("/Sas_Zip")).removeRecursively();
            // Run from the trees folder with the bare tree name, so every entry name starts with
            // the tree's name.
            zip = kvr::bench::measure(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-r"), QStringLiteral("-q"), level, zipPath, treeName}, m_plain, trees);
            seven = kvr::bench::measure(QStringLiteral("/usr/bin/7z"),
                                        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx%1").arg(m_level),
                                         QStringLiteral("-bd"), QStringLiteral("-bso0"), sevenPath, treeName},
                                        m_plain, trees);
            pigz = kvr::bench::measure(QStringLiteral("/bin/sh"),
                                       {QStringLiteral("-c"), QStringLiteral("tar cf - %1 | pigz %2 > %3").arg(quoted(treeName), level, quoted(pigzPath))},
                                       m_plain, trees);
            // Arguments 1 and 2 pick the query sections. Each round measures its own fixed cost
            // right after the job: a job of 12.40 s and a one-file query of 1.35 s give 11.05 s.
            job = kvr::bench::measure(kelvaris, {QStringLiteral("1")}, m_machine.env);
            const Measured fixed = kvr::bench::measure(kelvaris, {QStringLiteral("2")}, m_machine.env);
            zipWalls << zip.wall;
            sevenWalls << seven.wall;
            pigzWalls << pigz.wall;
            fixedWalls << fixed.wall;
            jobWalls << job.wall - fixed.wall;
        }
        f.fixed = median(fixedWalls);
        // The most recently modified zip in out/kelvaris, or an empty path when none was made;
        // archiveOf then reports a size of 0.
        const QString made = newestZip(out + QStringLiteral("/kelvaris"));
        const Archive kelvarisArchive = archiveOf(made);
        const Archive zipArchive = archiveOf(zipPath);
        f.zip = median(zipWalls);
        f.sevenZip = median(sevenWalls);
        f.pigz = median(pigzWalls);
        f.kelvaris = median(jobWalls);
        // The peak and the status come from the last round only, while the wall times are medians.
        f.kelvarisPeakKb = job.peakKb;
        f.kelvarisBytes = kelvarisArchive.bytes;
        f.zipBytes = zipArchive.bytes;
        std::printf("%s: %lld files, level %d, %d round(s), load %s; a run's fixed cost %.2f s taken off kelvaris\n",
                    qPrintable(treeName), f.files, m_level, m_repeat, qPrintable(shellOutput(QStringLiteral("cut -d' ' -f1-3 /proc/loadavg"))),
                    f.fixed);
        line("zip -r", zip, f.zip, zipArchive, f.zip);
        line("7z a -tzip (all cores)", seven, f.sevenZip, archiveOf(sevenPath), f.zip);
        // A .tgz cannot be listed by unzip, so its row takes the tree's file count and the file's
        // size.
        line("tar | pigz (all cores)", pigz, f.pigz, Archive{QFileInfo(pigzPath).size(), f.files}, f.zip);
        line("kelvaris 1", job, f.kelvaris, kelvarisArchive, f.zip);
        if (job.status != 0)
            std::printf("  kelvaris failed (status %d); see %s/KVRLogrun.txt\n", job.status, qPrintable(m_machine.program));
        // QProcess::execute returns the exit code, so 0 means the test passed. 7z goes through the
        // shell only to send its output to /dev/null.
        if (m_check && !made.isEmpty())
            std::printf("  checks of kelvaris' archive: unzip -t %s, 7z t %s\n",
                        QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), made}) == 0 ? "ok" : "FAILED",
                        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("7z t %1 > /dev/null").arg(quoted(made))}) == 0 ? "ok" : "FAILED");

        // Without update, the update runs are left out and their figures stay 0.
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
        // The median fixed cost of the rounds is taken off, as no one-file query is run beside the
        // update.
        f.kelvarisUpdate = jobUpdate.wall - f.fixed;
        line("zip -r -u (unchanged)", zipUpdate, zipUpdate.wall, archiveOf(zipPath), zipUpdate.wall);
        // Both update rows are divided by zip -u's wall time, not zip -r's.
        line("kelvaris 1 (update)", jobUpdate, f.kelvarisUpdate, archiveOf(newestZip(out + QStringLiteral("/kelvaris"))), zipUpdate.wall);
        std::fflush(stdout);
        return f;
    }

    // A query file of `count` lines, each naming one file of one folder, against a query of that
    // folder: the run of the lines should cost about what the folder's does.
    void includes(int count)
    {
        // The files are made once. The marker beside the folder is written only after all count
        // files, so a folder left half made is filled again on the next start.
        const QString folder = m_work + QStringLiteral("/trees/includes-%1").arg(count);
        if (!QFileInfo::exists(folder + QStringLiteral(".made"))) {
            QDir().mkpath(folder);
            for (int i = 0; i < count; ++i) {
                QFile f(folder + QStringLiteral("/f%1.txt").arg(i));
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray("file ") + QByteArray::number(i) + '\n');
            }
            QFile(folder + QStringLiteral(".made")).open(QIODevice::WriteOnly);
        }
        QString lines;
        // Keys are numbered from 1 while the files start at f0. With a count of 5000 the first
        // line is 1=C:\trees\includes-5000\f0.txt.
        for (int i = 0; i < count; ++i)
            lines += QStringLiteral("%1=C:\\trees\\includes-%2\\f%3.txt\r\n").arg(i + 1).arg(count).arg(i);
        // The query file sits in the program folder, and kelvaris is handed it as P:\many.kvr.
        QFile kvr(m_machine.program + QStringLiteral("/many.kvr"));
        kvr.open(QIODevice::WriteOnly);
        kvr.write((QStringLiteral("[divers]\r\narch=Many\r\ndest=C:\\out\\many\\\r\nlevel=%1\r\nupdate=0\r\nautoclose=1\r\neject=0\r\n[add]\r\n")
                       .arg(m_level)
                   + lines)
                      .toUtf8());
        kvr.close();
        // Argument 1 now means the folder holding the same files, and 2 still the one-file query.
        kvr::bench::writeProgramSettings(m_machine, QStringLiteral("[1]\r\ndata=C:\\trees\\includes-%1\r\narch=Folder\r\ndest=C:\\out\\folder\\\r\n"
                                                                   "level=%2\r\nupdate=0\r\nautoclose=1\r\neject=0\r\n"
                                                                   "[2]\r\ndata=C:\\trees\\one-file\r\narch=One\r\ndest=C:\\out\\one\\\r\n"
                                                                   "level=%2\r\nupdate=0\r\nautoclose=1\r\neject=0\r\n")
                                                        .arg(count)
                                                        .arg(m_level));
        const QString kelvaris = m_machine.program + QStringLiteral("/kelvaris");
        QList<double> lineWalls, folderWalls, lineRuns, folderRuns;
        // Each round runs, in order, the fixed cost, the folder and the lines. Every output folder
        // is cleared first, so each run builds a new archive.
        for (int round = 0; round < m_repeat; ++round) {
            for (const char* out : {"/out/many", "/out/folder"})
                QDir(m_work + QLatin1String(out)).removeRecursively();
            QDir(m_machine.program + QStringLiteral("/Sas_Zip")).removeRecursively();
            const Measured fixed = kvr::bench::measure(kelvaris, {QStringLiteral("2")}, m_machine.env);
            const Measured folderRun = kvr::bench::measure(kelvaris, {QStringLiteral("1")}, m_machine.env);
            const Measured lineRun = kvr::bench::measure(kelvaris, {QStringLiteral("P:\\many.kvr")}, m_machine.env);
            if (folderRun.status != 0 || lineRun.status != 0)
                std::printf("  a run failed (status %d, %d); see %s/KVRLogrun.txt\n", folderRun.status, lineRun.status, qPrintable(m_machine.program));
            folderWalls << folderRun.wall - fixed.wall;
            lineWalls << lineRun.wall - fixed.wall;
            folderRuns << folderRun.wall;
            lineRuns << lineRun.wall;
        }
        // The count of files in the lines' archive shows whether every line was added.
        const QString made = newestZip(m_work + QStringLiteral("/out/many"));
        // Whole runs are compared: with the fixed cost off, both are too short to divide.
        std::printf("query file of %d single-file lines: %.2f s, the folder holding them: %.2f s (%.2f and %.2f s with the fixed cost "
                    "off), %.2fx (target <= 2), %lld files archived\n",
                    count, median(lineRuns), median(folderRuns), median(lineWalls), median(folderWalls),
                    median(lineRuns) / std::max(0.01, median(folderRuns)), archiveOf(made).files);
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
    int m_repeat;
    bool m_update;
    kvr::bench::ProgramMachine m_machine;
    QProcessEnvironment m_plain;
};

} // namespace

int main(int argc, char** argv)
{
    // The application object supplies the arguments and the executable's folder that Bench uses to
    // find ../bin.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString work = QStringLiteral("/tmp/kvr-job-bench");
    QList<int> counts{25000, 50000, 100000, 200000};
    int mixedMb = 500;
    int tiny = 60000;
    int includes = 5000;
    int repeat = 1;
    int level = 1;
    bool check = false;
    bool makeOnly = false;
    bool update = true;
    // An option that needs a value but comes last, or any unknown word, prints the usage and exits
    // with 2.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--work") && hasValue) {
            work = args.at(++i);
        } else if (a == QStringLiteral("--files") && hasValue) {
            counts.clear();
            // Empty parts are skipped, so "25000,,50000" gives two trees.
            for (const QString& n : args.at(++i).split(u',', Qt::SkipEmptyParts))
                counts << n.toInt();
        } else if (a == QStringLiteral("--mixed-mb") && hasValue) {
            mixedMb = args.at(++i).toInt();
        } else if (a == QStringLiteral("--tiny") && hasValue) {
            tiny = args.at(++i).toInt();
        } else if (a == QStringLiteral("--includes") && hasValue) {
            includes = args.at(++i).toInt();
        } else if (a == QStringLiteral("--repeat") && hasValue) {
            // At least one round, so median() never sees an empty list.
            repeat = std::max(1, args.at(++i).toInt());
        } else if (a == QStringLiteral("--no-mixed")) {
            // A size of 0 skips the mixed tree, and the summary's search for mixed-0 then finds
            // nothing.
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
            std::fprintf(stderr, "usage: job_bench [--work DIR] [--files N,N,...] [--tiny N] [--mixed-mb MB] [--no-mixed] [--includes N] "
                                 "[--repeat R] [--level L] [--check] [--make-only] [--no-update]\n");
            return 2;
        }
    }
    // An absolute path keeps the machine's drive C and the shell commands independent of the
    // current folder.
    work = QDir(work).absolutePath();
    const QString trees = work + QStringLiteral("/trees");
    QDir().mkpath(trees);

    QStringList names;
    for (int count : counts) {
        // A tree that already has its marker is reused. An empty path means writing failed, and
        // the bench stops with 1.
        if (kvr::bench::smallTree(trees, count).isEmpty()) {
            std::fprintf(stderr, "could not write the tree small-%d\n", count);
            return 1;
        }
        names << QStringLiteral("small-%1").arg(count);
    }
    if (tiny > 0) {
        if (kvr::bench::generatedTree(trees, QStringLiteral("tiny"), tiny).isEmpty()) {
            std::fprintf(stderr, "could not write the tree tiny-%d\n", tiny);
            return 1;
        }
        names << QStringLiteral("tiny-%1").arg(tiny);
    }
    // The mixed tree is made by the Python script only while its marker is absent. Without the
    // script the tree is left out with a note, and the other trees still run.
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

    // With --make-only, the trees are made or found and nothing is measured.
    if (makeOnly)
        return 0;
    std::printf("work folder %s, %d cores, load %s\n", qPrintable(work), QThread::idealThreadCount(),
                qPrintable(shellOutput(QStringLiteral("cut -d' ' -f1-3 /proc/loadavg"))));
    Bench bench(work, level, check, repeat, update);
    QList<TreeFigures> all;
    for (const QString& name : names)
        all << bench.run(name);
    if (includes > 0)
        bench.includes(includes);

    std::printf("\nsummary (kelvaris 1 against the peers of the same run)\n");
    std::printf("  %-14s %9s %10s %10s %10s %10s %12s %10s\n", "tree", "files", "us/file", "/ zip", "/ 7z", "/ pigz", "update/zip-u",
                "peak MB");
    for (const TreeFigures& f : all)
        std::printf("  %-14s %9lld %10.1f %10.2f %10.2f %10.2f %12.2f %10.1f%s\n", qPrintable(f.name), f.files, f.kelvaris * 1e6 / double(f.files),
                    f.kelvaris / f.zip, f.kelvaris / f.sevenZip, f.kelvaris / f.pigz, f.zipUpdate > 0 ? f.kelvarisUpdate / f.zipUpdate : 0.0,
                    double(f.kelvarisPeakKb) / 1024.0,
                    f.kelvarisBytes > f.zipBytes ? "  archive larger than zip's" : "");
    // Returns a pointer into all, which stays valid because the list is not changed after the
    // runs.
    const auto find = [&](const QString& name) -> const TreeFigures* {
        for (const TreeFigures& f : all)
            if (f.name == name)
                return &f;
        return nullptr;
    };
    const TreeFigures* smallest = find(QStringLiteral("small-25000"));
    const TreeFigures* largest = find(QStringLiteral("small-200000"));
    // The scaling line needs both the 25,000 and the 200,000 trees, which the default --files list
    // includes.
    if (smallest && largest)
        std::printf("  200,000 files / 25,000 files: %.2fx the time (target <= 8), peak %.1f MB (target <= 220)\n",
                    largest->kelvaris / smallest->kelvaris, double(largest->kelvarisPeakKb) / 1024.0);
    // Looked up under the current --mixed-mb, so a mixed tree left out or not made gives no line.
    if (const TreeFigures* mixed = find(QStringLiteral("mixed-%1").arg(mixedMb)))
        std::printf("  mixed tree: %.2fx zip -r (target <= 0.15), %.2fx tar | pigz (target <= 0.8), %.2fx 7z, update %.2fx zip -u "
                    "(target <= 2)\n",
                    mixed->kelvaris / mixed->zip, mixed->kelvaris / mixed->pigz, mixed->kelvaris / mixed->sevenZip,
                    mixed->zipUpdate > 0 ? mixed->kelvarisUpdate / mixed->zipUpdate : 0.0);
    if (const TreeFigures* tinyTree = find(QStringLiteral("tiny-%1").arg(tiny)))
        std::printf("  %d tiny files: %.2fx zip -r (target <= 0.3)\n", tiny, tinyTree->kelvaris / tinyTree->zip);
    return 0;
}
