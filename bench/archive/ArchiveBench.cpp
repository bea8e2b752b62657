// Split-archive speed against plain copies.
//   archive_bench [megabytes=256] [work folder=$TMPDIR]
//   archive_bench --tree <folder> [work folder=$TMPDIR]
// Packs a data set into 1,457,664-byte volumes (a 1.44 MB floppy) at clNone and clFastest (one
// thread and all cores), restores it, and times `cp -r` plus `split -b 1457664` of the same bytes
// for comparison. The data set is a generated one of large files, or with --tree a tree of many
// files such as the one /work/shared/bench/make-tree.py builds (about 30,000 files).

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

#include <cstdio>

using namespace kvr::archive;

namespace {

constexpr qint32 kVolumeSize = 1457664;

// A third each of random bytes, text and structured binary, in files of 64 KB to 12 MB.
qint64 makeDataSet(const QString& folder, qint64 bytes)
{
    QRandomGenerator rng(2024);
    static const char* words[] = {"backup ", "disk ", "volume ", "archive ", "kelvaris ", "floppy ", "restore\r\n"};
    qint64 written = 0;
    int index = 0;
    while (written < bytes) {
        const qint64 size = std::min<qint64>(bytes - written, 65536 + rng.bounded(12 * 1024 * 1024));
        QByteArray content(size, Qt::Uninitialized);
        switch (index % 3) {
        case 0:
            rng.fillRange(reinterpret_cast<quint32*>(content.data()), size / 4);
            break;
        case 1: {
            qint64 at = 0;
            while (at < size) {
                const char* w = words[rng.bounded(7)];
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
        QDir().mkpath(folder + QStringLiteral("/sub%1").arg(index % 4));
        QFile f(folder + QStringLiteral("/sub%1/file%2.dat").arg(index % 4).arg(index));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        written += size;
        ++index;
    }
    return written;
}

double seconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e9;
}

void shell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(command), p.readAllStandardError().constData());
}

double pack(const QString& root, const QString& spec, TCompressionLevel level, int threads, const QString& name)
{
    QDir().mkpath(root + u'/' + name);
    TBackupFile backup;
    backup.setCompressionLevel(level);
    backup.setMaxSize(kVolumeSize);
    backup.CompressionThreads = threads;
    backup.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    bool ok = false;
    const double t = seconds([&] {
        ok = backup.Backup({spec}, QStringLiteral("C:\\%1\\data.001").arg(name));
    });
    if (!ok)
        std::fprintf(stderr, "backup %s failed\n", qPrintable(name));
    return t;
}

double restore(const QString& root, const QString& name)
{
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString tree;
    if (args.size() >= 2 && args.first() == QStringLiteral("--tree")) {
        tree = QDir(args.at(1)).absolutePath();
        args = args.mid(2);
    }
    const qint64 megabytes = tree.isEmpty() && !args.isEmpty() ? args.takeFirst().toLongLong() : 256;
    QTemporaryDir work((args.isEmpty() ? QDir::tempPath() : args.first()) + QStringLiteral("/kvr-bench-XXXXXX"));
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
    } else {
        makeDataSet(source, megabytes * 1024 * 1024);
    }
    kvr::platform::setDrives(table);
    shell(QStringLiteral("find '%1' -type f -print0 | sort -z | xargs -0 cat > '%2/all.bin'; sync").arg(source, root));
    const qint64 bytes = QFileInfo(root + QStringLiteral("/all.bin")).size();
    QProcess count;
    count.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("find '%1' -type f | wc -l").arg(source)});
    count.waitForFinished(-1);
    std::printf("data set: %.1f MB, %s files in %s, work folder %s, %d cores\n", double(bytes) / 1e6,
                count.readAllStandardOutput().trimmed().constData(), qPrintable(source), qPrintable(root),
                QThread::idealThreadCount());

    // Warm the page cache the same way for every contender.
    shell(QStringLiteral("find '%1' -type f -print0 | xargs -0 cat > /dev/null").arg(source));
    const double cp = seconds([&] { shell(QStringLiteral("cp -r '%1' '%2/cp-copy'").arg(source, root)); });
    const double split = seconds([&] {
        shell(QStringLiteral("mkdir '%1/split' && cd '%1/split' && split -b %2 '%1/all.bin' part.").arg(root).arg(kVolumeSize));
    });
    const double baseline = cp + split;

    const double store = pack(root, spec, clNone, 0, QStringLiteral("store"));
    const double fastest1 = pack(root, spec, clFastest, 1, QStringLiteral("fast1"));
    const double fastestN = pack(root, spec, clFastest, 0, QStringLiteral("fastN"));
    const double restoreStore = restore(root, QStringLiteral("store"));
    const double restoreFast = restore(root, QStringLiteral("fastN"));
    shell(QStringLiteral("cmp '%1/fast1/data.001' '%1/fastN/data.001' || echo 'fast1 and fastN differ'").arg(root));
    // Restored with full paths: the stored path without its drive, below the restore folder.
    const QString restoredPart = tree.isEmpty() ? QStringLiteral("/src") : QString();
    shell(QStringLiteral("diff -r '%1' '%2/restored-store%3' > /dev/null || echo 'restored store differs';"
                         "diff -r '%1' '%2/restored-fastN%3' > /dev/null || echo 'restored fastest differs'")
              .arg(source, root, restoredPart));

    auto line = [](const char* what, double t, double mb) {
        std::printf("%-34s %7.2f s  %8.1f MB/s\n", what, t, mb / t);
    };
    const double mb = double(bytes) / 1e6;
    line("cp -r", cp, mb);
    line("split -b 1457664", split, mb);
    line("pack clNone (all cores)", store, mb);
    line("pack clFastest (1 thread)", fastest1, mb);
    line("pack clFastest (all cores)", fastestN, mb);
    line("restore clNone", restoreStore, mb);
    line("restore clFastest", restoreFast, mb);
    std::printf("ratio pack clNone / (cp + split):          %.2f  (target <= 1.3)\n", store / baseline);
    std::printf("ratio restore clNone / (cp + split):       %.2f  (target <= 1.3)\n", restoreStore / baseline);
    std::printf("ratio restore clFastest / (cp + split):    %.2f\n", restoreFast / baseline);
    std::printf("speed-up clFastest all cores / one thread: %.2f  (target >= 4 on 8 cores)\n", fastest1 / fastestN);
    return 0;
}
