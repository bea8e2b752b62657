// Split-archive speed against plain copies; see usage() or run with --help.

#include "archive/BackupFile.h"
#include "platform/Drives.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kvr::archive;

namespace {

// The size of each volume the engine writes, and the same `-b` figure `split` cuts `all.bin` into,
// so both sides produce parts of equal size; usage() gives it as a 1.44 MB floppy.
constexpr qint32 kVolumeSize = 1457664;

// Called for --help or -h, where main then returns 0, and for an unknown option, an option without
// a value or an unknown --only value, where main returns 2.
void usage()
{
    std::puts(
        "usage: archive_bench [--tree FOLDER | --megabytes N] [--files N] [--work FOLDER] [--repeat N]\n"
        "\n"
        "Packs a data set into 1,457,664-byte volumes (a 1.44 MB floppy) at clNone and at clFastest on one\n"
        "thread and on all cores, restores the clNone and the all-core archives, and in the same run times\n"
        "the plain-tools peer: `cp -r` of the tree plus `split -b 1457664` of its bytes for packing, and\n"
        "`cat` of the parts plus `cp -r` back for restoring. Prints every round and the medians, with the\n"
        "ratios of the engine to the peer.\n"
        "\n"
        "  --tree FOLDER   a tree of many files, e.g. one /work/shared/bench/make-tree.py builds\n"
        "  --megabytes N   without --tree: a generated set of N MB in large files (default 256)\n"
        "  --files N       without --tree: a generated set of N small files (0.5 to 8 KB) in 100 folders\n"
        "  --work FOLDER   where archives and copies go (default $TMPDIR)\n"
        "  --repeat N      rounds (default 3)\n"
        "  --only WHAT     for a profiler: only this one, after what it needs, without the peer;\n"
        "                  pack-store, pack-fast1, pack-fastN, restore-store or restore-fast");
}

// Many small files of text and binary, spread over nested folders, names in mixed case.
qint64 makeSmallFiles(const QString& folder, int count)
{
    // The fixed seed gives every run the same sizes and bytes, so results from separate runs
    // compare.
    QRandomGenerator rng(2025);
    qint64 written = 0;
    for (int i = 0; i < count; ++i) {
        // The ones digit picks Part and the tens digit picks sub, giving 100 folders; for example
        // i = 123 goes to Part3/sub2. Indexes 0 to 99 cover every pair, so creating the folders
        // only for those is enough.
        const QString dir = folder + QStringLiteral("/Part%1/sub%2").arg(i % 10).arg(i / 10 % 10);
        if (i < 100)
            QDir().mkpath(dir);
        // Sizes run from 512 to 8191 bytes, since bounded(7680) returns 0 to 7679.
        QByteArray content(512 + rng.bounded(8192 - 512), Qt::Uninitialized);
        for (qsizetype at = 0; at < content.size(); ++at)
            content[at] = i % 2 ? char('a' + (at * 7 + i) % 26) : char(rng.bounded(256));
        QFile f(dir + QStringLiteral("/File%1.dat").arg(i));
        f.open(QIODevice::WriteOnly);
        written += f.write(content);
    }
    return written;
}

// A third each of random bytes, text and structured binary, in files of 64 KB to 12 MB.
qint64 makeDataSet(const QString& folder, qint64 bytes)
{
    // A different fixed seed from makeSmallFiles, which keeps this data set repeatable.
    QRandomGenerator rng(2024);
    static const char* words[] = {"backup ", "disk ", "volume ", "archive ", "kelvaris ", "floppy ", "restore\r\n"};
    qint64 written = 0;
    int index = 0;
    while (written < bytes) {
        // Each file is 64 KB plus up to 12 MB, capped by what is left, so the total ends exactly
        // at `bytes`.
        const qint64 size = std::min<qint64>(bytes - written, 65536 + rng.bounded(12 * 1024 * 1024));
        QByteArray content(size, Qt::Uninitialized);
        // The three kinds rotate with the file index: 0 is random, 1 is words, 2 is structured.
        switch (index % 3) {
        case 0:
            rng.fillRange(reinterpret_cast<quint32*>(content.data()), size / 4);
            break;
        case 1: {
            qint64 at = 0;
            while (at < size) {
                const char* w = words[rng.bounded(7)];
                // The last word is cut short if it would run past the end of the buffer.
                const qint64 n = std::min<qint64>(qint64(strlen(w)), size - at);
                memcpy(content.data() + at, w, size_t(n));
                at += n;
            }
            break;
        }
        default:
            for (qint64 i = 0; i < size; ++i)
                content[i] = char((i / 64) % 7 == 0 ? rng.bounded(256) : (i * 31) & 0x3F);
        }
        // Files are spread over sub0 to sub3, and the index in the name keeps names unique across
        // folders.
        QDir().mkpath(folder + QStringLiteral("/sub%1").arg(index % 4));
        QFile f(folder + QStringLiteral("/sub%1/file%2.dat").arg(index % 4).arg(index));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        written += size;
        ++index;
    }
    return written;
}

// Wall-clock time of `run` in seconds, measured in nanoseconds.
double seconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Running through /bin/sh lets the commands use pipes, globs, `&&` and redirections. It waits with
// no timeout, and a nonzero exit is only reported on stderr, so the benchmark goes on.
void shell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(command), p.readAllStandardError().constData());
}

// The output is trimmed so it can be printed inline, for example the count from `wc -l` without
// its newline.
QByteArray shellOutput(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed();
}

// The folder `name` below root is emptied first, so each round writes a fresh archive. Because C:
// is mapped to root, C:\name\data.001 lands there. Only the Backup call is timed, not the cleanup.
double pack(const QString& root, const QString& spec, TCompressionLevel level, int threads, const QString& name)
{
    QDir(root + u'/' + name).removeRecursively();
    QDir().mkpath(root + u'/' + name);
    TBackupFile backup;
    backup.setCompressionLevel(level);
    backup.setMaxSize(kVolumeSize);
    backup.CompressionThreads = threads;
    // A no-op handler, so the run never stops to wait for a disk.
    backup.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    bool ok = false;
    const double t = seconds([&] {
        ok = backup.Backup({spec}, QStringLiteral("C:\\%1\\data.001").arg(name));
    });
    if (!ok)
        std::fprintf(stderr, "backup %s failed\n", qPrintable(name));
    return t;
}

// With full paths on, files come back under restored-name plus their stored path; main's
// `restoredPart` accounts for that when it compares.
double restore(const QString& root, const QString& name)
{
    QDir(root + QStringLiteral("/restored-") + name).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/restored-") + name);
    TBackupFile reader;
    reader.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    reader.setRestoreFullPath(true);
    bool ok = false;
    const double t = seconds([&] {
        ok = reader.Restore(QStringLiteral("C:\\%1\\data.001").arg(name), QStringLiteral("C:\\restored-") + name);
    });
    if (!ok)
        std::fprintf(stderr, "restore %s failed\n", qPrintable(name));
    return t;
}

// The vector is taken by value so sorting leaves the caller's data alone. An even count averages
// the two middle values: {3,1,2,4} gives (2+3)/2 = 2.5. An empty vector gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The times of one round. The peer sums pair `cp -r` with `split` for packing, and `cat` with `cp
// -r` back for restoring.
struct Round {
    double cp = 0, split = 0, join = 0, cpBack = 0;
    double store = 0, fastest1 = 0, fastestN = 0, restoreStore = 0, restoreFast = 0;
    double packPeer() const { return cp + split; }
    double restorePeer() const { return join + cpBack; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped, so options sit at even positions and their values at odd ones.
    const QStringList args = app.arguments().mid(1);
    auto option = [&](const char* name, const QString& def) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
    };
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        usage();
        return 0;
    }
    // Every even position must be a known option followed by a value. A lone trailing option, or a
    // value without an option, prints usage and returns 2.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        static const QStringList known = {QStringLiteral("--tree"), QStringLiteral("--megabytes"), QStringLiteral("--files"),
                                          QStringLiteral("--work"), QStringLiteral("--repeat"), QStringLiteral("--only")};
        if (!known.contains(args.at(i)) || i + 1 >= args.size()) {
            usage();
            return 2;
        }
    }
    // Made absolute because the path becomes D:'s folder and goes into shell commands.
    const QString tree = option("--tree", {}).isEmpty() ? QString() : QDir(option("--tree", {})).absolutePath();
    const qint64 megabytes = option("--megabytes", QStringLiteral("256")).toLongLong();
    const int smallFiles = option("--files", QStringLiteral("0")).toInt();
    // Zero, negative or non-numeric values become one round.
    const int rounds = std::max(1, option("--repeat", QStringLiteral("3")).toInt());
    const QString only = option("--only", {});
    // The temporary folder is removed when `work` goes out of scope at the end of main.
    QTemporaryDir work(option("--work", QDir::tempPath()) + QStringLiteral("/kvr-bench-XXXXXX"));
    const QString root = work.path();
    kvr::platform::DriveTable table;
    kvr::platform::Drive c;
    c.letter = QChar(u'C');
    c.folder = root;
    table.add(c);

    // The data: C:\src, or the tree given as D:.
    QString source = root + QStringLiteral("/src");
    QString spec = QStringLiteral("C:\\src\\*.* /s");
    if (!tree.isEmpty()) {
        kvr::platform::Drive d;
        d.letter = QChar(u'D');
        d.folder = tree;
        table.add(d);
        source = tree;
        spec = QStringLiteral("D:\\*.* /s");
    } else if (smallFiles > 0) {
        makeSmallFiles(source, smallFiles);
    } else {
        makeDataSet(source, megabytes * 1024 * 1024);
    }
    // Installed after D: may have been added, and before anything uses drive paths.
    kvr::platform::setDrives(table);
    // `all.bin` joins every file in sorted order. Its size is the data-set size, and it is what
    // `split` cuts. `sync` flushes it so the timed steps do not pay for writing it.
    shell(QStringLiteral("find '%1' -type f -print0 | sort -z | xargs -0 cat > '%2/all.bin'; sync").arg(source, root));
    const qint64 bytes = QFileInfo(root + QStringLiteral("/all.bin")).size();
    std::printf("data set: %.1f MB, %s files in %s, work folder %s, %d cores, %d rounds\n", double(bytes) / 1e6,
                shellOutput(QStringLiteral("find '%1' -type f | wc -l").arg(source)).constData(), qPrintable(source),
                qPrintable(root), QThread::idealThreadCount(), rounds);
    // Restored with full paths: the stored path without its drive, below the restore folder.
    const QString restoredPart = tree.isEmpty() ? QStringLiteral("/src") : QString();

    // MB here means 10^6 bytes, the same unit as the data-set line.
    const double mb = double(bytes) / 1e6;
    auto line = [mb](const char* what, double t) { std::printf("  %-34s %7.2f s  %8.1f MB/s\n", what, t, mb / t); };
    std::vector<Round> all;
    // For a profiler: any archive a restore needs is packed once before the rounds, and no peer or
    // medians run.
    if (!only.isEmpty()) {
        if (only == QStringLiteral("restore-store"))
            pack(root, spec, clNone, 0, QStringLiteral("store"));
        else if (only == QStringLiteral("restore-fast"))
            pack(root, spec, clFastest, 0, QStringLiteral("fastN"));
        for (int r = 0; r < rounds; ++r) {
            double t = 0;
            if (only == QStringLiteral("pack-store"))
                t = pack(root, spec, clNone, 0, QStringLiteral("store"));
            else if (only == QStringLiteral("pack-fast1"))
                t = pack(root, spec, clFastest, 1, QStringLiteral("fast1"));
            else if (only == QStringLiteral("pack-fastN"))
                t = pack(root, spec, clFastest, 0, QStringLiteral("fastN"));
            else if (only == QStringLiteral("restore-store"))
                t = restore(root, QStringLiteral("store"));
            else if (only == QStringLiteral("restore-fast"))
                t = restore(root, QStringLiteral("fastN"));
            else {
                // An unknown --only value is only caught here, inside the first round, after any
                // prerequisite packing.
                usage();
                return 2;
            }
            line(qPrintable(only), t);
        }
        return 0;
    }
    for (int r = 0; r < rounds; ++r) {
        // The load average is printed so an unusually slow round can be explained.
        std::printf("round %d, load %s\n", r + 1, shellOutput(QStringLiteral("cut -d' ' -f1-3 /proc/loadavg")).constData());
        std::fflush(stdout);
        Round round;
        // Warm the page cache the same way for every contender.
        shell(QStringLiteral("find '%1' -type f -print0 | xargs -0 cat > /dev/null").arg(source));
        // Leftovers are removed before the timers start, so deleting them never counts against the
        // peer.
        shell(QStringLiteral("rm -rf '%1/cp-copy' '%1/split' '%1/joined.bin' '%1/cp-back'").arg(root));
        round.cp = seconds([&] { shell(QStringLiteral("cp -r '%1' '%2/cp-copy'").arg(source, root)); });
        round.split = seconds([&] {
            shell(QStringLiteral("mkdir '%1/split' && cd '%1/split' && split -b %2 '%1/all.bin' part.").arg(root).arg(kVolumeSize));
        });
        round.join = seconds([&] { shell(QStringLiteral("cat '%1'/split/part.* > '%1/joined.bin'").arg(root)); });
        round.cpBack = seconds([&] { shell(QStringLiteral("cp -r '%1/cp-copy' '%1/cp-back'").arg(root)); });
        shell(QStringLiteral("rm -rf '%1/cp-copy' '%1/split' '%1/joined.bin' '%1/cp-back'").arg(root));

        // The engine runs right after the peer in the same round, so both face the same load and
        // cache.
        round.store = pack(root, spec, clNone, 0, QStringLiteral("store"));
        round.fastest1 = pack(root, spec, clFastest, 1, QStringLiteral("fast1"));
        round.fastestN = pack(root, spec, clFastest, 0, QStringLiteral("fastN"));
        round.restoreStore = restore(root, QStringLiteral("store"));
        round.restoreFast = restore(root, QStringLiteral("fastN"));
        // Checked only in the first round. The single-thread and all-core archives must match in
        // their first volume, and both restores must equal the source. Mismatches are printed but
        // do not stop the run.
        if (r == 0) {
            shell(QStringLiteral("cmp '%1/fast1/data.001' '%1/fastN/data.001' || echo 'fast1 and fastN differ'").arg(root));
            shell(QStringLiteral("diff -r '%1' '%2/restored-store%3' > /dev/null || echo 'restored store differs';"
                                 "diff -r '%1' '%2/restored-fastN%3' > /dev/null || echo 'restored fastest differs'")
                      .arg(source, root, restoredPart));
        }
        line("cp -r", round.cp);
        line("split -b 1457664", round.split);
        line("cat parts", round.join);
        line("cp -r back", round.cpBack);
        line("pack clNone (all cores)", round.store);
        line("pack clFastest (1 thread)", round.fastest1);
        line("pack clFastest (all cores)", round.fastestN);
        line("restore clNone", round.restoreStore);
        line("restore clFastest", round.restoreFast);
        std::fflush(stdout);
        all.push_back(round);
    }

    // Picks one figure from each round and returns the median across rounds.
    auto med = [&all](double (*pick)(const Round&)) {
        std::vector<double> v;
        for (const Round& r : all)
            v.push_back(pick(r));
        return median(v);
    };
    // Ratios are taken within each round (both sides under the same load), then their median.
    const double packPeer = med([](const Round& r) { return r.packPeer(); });
    const double restorePeer = med([](const Round& r) { return r.restorePeer(); });
    std::printf("medians of %d rounds:\n", rounds);
    line("cp -r + split (pack peer)", packPeer);
    line("cat + cp -r back (restore peer)", restorePeer);
    line("pack clNone (all cores)", med([](const Round& r) { return r.store; }));
    line("pack clFastest (1 thread)", med([](const Round& r) { return r.fastest1; }));
    line("pack clFastest (all cores)", med([](const Round& r) { return r.fastestN; }));
    line("restore clNone", med([](const Round& r) { return r.restoreStore; }));
    line("restore clFastest", med([](const Round& r) { return r.restoreFast; }));
    std::printf("ratio pack clNone / (cp + split):             %.2f  (target <= 1.3)\n",
                med([](const Round& r) { return r.store / r.packPeer(); }));
    // Restoring is also compared with the packing peer, to hold it to the same target.
    std::printf("ratio restore clNone / (cp + split):          %.2f  (target <= 1.3)\n",
                med([](const Round& r) { return r.restoreStore / r.packPeer(); }));
    std::printf("ratio restore clNone / (cat + cp -r back):    %.2f\n",
                med([](const Round& r) { return r.restoreStore / r.restorePeer(); }));
    std::printf("ratio restore clFastest / (cp + split):       %.2f\n",
                med([](const Round& r) { return r.restoreFast / r.packPeer(); }));
    // Above 1 means all cores beat one thread: 10 s on one thread and 4 s on all cores gives 2.50.
    std::printf("speed-up clFastest all cores / one thread:    %.2f  (target > 1)\n",
                med([](const Round& r) { return r.fastest1 / r.fastestN; }));
    return 0;
}
