// zip_bench: the zip component against Info-ZIP `zip -r` and `7z a -tzip` on a mixed tree.
//
//   build/bench/zip_bench [--mb 500] [--dir /tmp/kvr-zip-bench] [--keep]
//
// Builds a tree of text, binaries and already compressed files (at least --mb megabytes), then
// times each run as a child process (so its peak memory is its own): our Add at levels 1 and 6
// on all cores and on one core (taskset), zip -1/-6, 7z -mx1/-mx6, and our update of the
// unchanged tree. Prints wall time, size and peak memory, with ratios to zip at the same level.
#include "platform/Drives.h"
#include "zip/ZipMaster.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// The process's environment, handed unchanged to every child.
extern char** environ;

namespace {

// One child's result: wall seconds from spawn to reaping, its peak resident size as wait4 reports
// it, and its exit status, or -1 when it did not exit normally or never started.
struct Measure {
    double seconds = 0;
    qint64 peakKb = 0;
    int status = -1;
};

// argv[0] is searched on PATH. The child inherits this process's current directory, which is why
// it is switched to workDir and restored afterwards. When the spawn fails, status stays -1 and
// peak 0, but the seconds are still taken.
Measure spawnAndWait(const QStringList& argv, const QString& workDir)
{
    QList<QByteArray> bytes;
    for (const QString& a : argv)
        bytes.append(a.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    const QString saved = QDir::currentPath();
    QDir::setCurrent(workDir);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    Measure m;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        // The usage is that one child's, so the peak is its own, not this process's.
        wait4(pid, &status, 0, &ru);
        m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m.peakKb = ru.ru_maxrss;
    }
    m.seconds = t.elapsed() / 1000.0;
    QDir::setCurrent(saved);
    return m;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// Twenty words separated by spaces, with about one gap in twelve a newline, cut to exactly size
// bytes.
QByteArray textBlock(QRandomGenerator& g, qint64 size)
{
    static const char* words[] = {"backup", "archive", "medium", "query", "folder", "the", "of", "and", "disk", "label",
                                  "weekday", "restore", "volume", "password", "zip", "copy", "schedule", "report", "log", "file"};
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        out.append(words[g.bounded(20)]);
        out.append(g.bounded(12) == 0 ? '\n' : ' ');
    }
    out.truncate(size);
    return out;
}

// Random bytes do not compress, so they stand for already compressed files.
QByteArray randomBlock(QRandomGenerator& g, qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 v = g.generate();
        memcpy(out.data() + i, &v, 4);
    }
    return out;
}

// Binaries: the system's own shared libraries, cut into files.
QByteArray binaryBlock(QDirIterator& libs, qint64 size)
{
    // The iterator is shared across calls, so each block starts at the next unread library and the
    // unread rest of the last one is dropped. When the libraries run out, the block is shorter or
    // empty.
    QByteArray out;
    while (out.size() < size) {
        if (!libs.hasNext())
            break;
        QFile f(libs.next());
        if (f.open(QIODevice::ReadOnly))
            out.append(f.read(size - out.size()));
    }
    return out;
}

// The tree's files, in a stable order.
QStringList treeFiles(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // The iterator gives no order, so the list is sorted: index parity then picks the same files
    // on each pass.
    out.sort();
    return out;
}

void buildTree(const QString& root, qint64 megabytes)
{
    // A fixed seed makes the text and random files the same for the same --mb; the binaries depend
    // on the system's libraries.
    QRandomGenerator g(20261214);
    QDirIterator libs(QStringLiteral("/usr/lib/x86_64-linux-gnu"), {QStringLiteral("*.so*")}, QDir::Files,
                      QDirIterator::Subdirectories);
    const qint64 target = megabytes * 1024 * 1024;
    qint64 written = 0;
    int n = 0;
    while (written < target) {
        // Example: n = 0 is text of 48 MiB, doc0.txt in d0/s0; n = 13 is text of 4 MiB in d6/s13;
        // n = 14 is a binary of 16 KiB plus up to 400 KiB in d0/s14.
        const int kind = n % 10;  // 4 text, 3 binary, 3 compressed
        // Mostly small and medium files, a few large ones.
        const qint64 size = n % 97 == 0 ? 48LL * 1024 * 1024 : (n % 13 == 0 ? 4LL * 1024 * 1024 : 16 * 1024 + g.bounded(400 * 1024));
        const QString dir = root + QStringLiteral("/d%1/s%2").arg(n % 7).arg(n % 23);
        QByteArray data;
        QString name;
        if (kind < 4) {
            data = textBlock(g, size);
            name = QStringLiteral("doc%1.txt").arg(n);
        } else if (kind < 7) {
            data = binaryBlock(libs, size);
            // Random bytes stand in once no library is left to read.
            if (data.isEmpty())
                data = randomBlock(g, size);
            name = QStringLiteral("lib%1.bin").arg(n);
        } else {
            data = randomBlock(g, size);
            name = QStringLiteral("pic%1.jpg").arg(n);
        }
        writeFile(dir + u'/' + name, data);
        // Counts the bytes written, which a short binary block can make fewer than size; the tree
        // ends with the first file that reaches the target, so it can pass it.
        written += data.size();
        ++n;
    }
    std::printf("tree: %d files, %lld MB in %s\n", n, written / (1024 * 1024), qPrintable(root));
}

// One add, run in a child: zip_bench --run <tree> <archive> <level> [update] [password=<text>]
int runOurs(const QString& tree, const QString& archive, int level, bool update, const QString& password)
{
    using namespace kvr::zip;
    // Unattended, so the component does not stop to ask; the exit code is 0 on success and 1 on
    // any other result.
    TZipMaster z;
    z.Unattended = true;
    z.SetFileName(kvr::platform::dosPath(archive));
    z.AddCompLevel = level;
    z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs | AddHiddenFiles;
    if (update)
        z.AddOptions |= AddUpdate;
    if (!password.isEmpty()) {
        z.AddOptions |= AddEncrypt;
        z.Password = password;
    }
    // One spec, the whole tree, taken recursively through AddRecurseDirs.
    z.FSpecArgs = {kvr::platform::dosPath(tree) + QStringLiteral("\\*.*")};
    const int r = z.Add();
    return r == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Child mode: tree, archive and level, then optional words; mid(9) drops the nine characters
    // of "password=".
    if (args.size() >= 5 && args.at(1) == QStringLiteral("--run")) {
        const QStringList more = args.mid(5);
        QString password;
        for (const QString& a : more)
            if (a.startsWith(QStringLiteral("password=")))
                password = a.mid(9);
        return runOurs(args.at(2), args.at(3), args.at(4).toInt(), more.contains(QStringLiteral("update")), password);
    }
    if (args.size() >= 4 && args.at(1) == QStringLiteral("--build")) {
        buildTree(args.at(2), args.at(3).toLongLong());
        return 0;
    }

    qint64 mb = 500;
    QString dir = QStringLiteral("/tmp/kvr-zip-bench");
    bool keep = false;
    // A value flag given as the last argument is ignored.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--mb") && i + 1 < args.size())
            mb = args.at(++i).toLongLong();
        else if (args.at(i) == QStringLiteral("--dir") && i + 1 < args.size())
            dir = args.at(++i);
        else if (args.at(i) == QStringLiteral("--keep"))
            keep = true;
    }
    const QString tree = dir + QStringLiteral("/tree");
    const QString self = QCoreApplication::applicationFilePath();
    // Built in a child, so this process stays small and the children's peak memory is theirs.
    QDir().mkpath(dir);
    if (!QFileInfo(tree).isDir())
        spawnAndWait({self, QStringLiteral("--build"), tree, QString::number(mb)}, dir);

    struct Row {
        QString tool;
        int level;
        Measure m;
        qint64 size;
    };
    QList<Row> rows;
    auto archive = [&](const QString& name) { return dir + u'/' + name; };
    auto sizeOf = [](const QString& p) { return QFileInfo(p).size(); };
    // For each level every tool writes its own archive, removed first so nothing is appended to an
    // old one.
    for (int level : {1, 6}) {
        const QString zipOut = archive(QStringLiteral("zip%1.zip").arg(level));
        QFile::remove(zipOut);
        // zip and 7z run in dir and are given the relative "tree", so their entries start with it.
        Measure m = spawnAndWait({QStringLiteral("zip"), QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-%1").arg(level), zipOut,
                                  QStringLiteral("tree")},
                                 dir);
        rows.append({QStringLiteral("zip -r"), level, m, sizeOf(zipOut)});

        const QString szOut = archive(QStringLiteral("7z%1.zip").arg(level));
        QFile::remove(szOut);
        m = spawnAndWait({QStringLiteral("7z"), QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"), QStringLiteral("-bso0"),
                          QStringLiteral("-mx=%1").arg(level), szOut, QStringLiteral("tree")},
                         dir);
        rows.append({QStringLiteral("7z a -tzip"), level, m, sizeOf(szOut)});

        const QString one = archive(QStringLiteral("ours1core%1.zip").arg(level));
        QFile::remove(one);
        // taskset -c 0 keeps the child and all its threads on CPU 0.
        m = spawnAndWait({QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("0"), self, QStringLiteral("--run"), tree, one,
                          QString::number(level)},
                         dir);
        rows.append({QStringLiteral("ours, 1 core"), level, m, sizeOf(one)});

        const QString all = archive(QStringLiteral("ours%1.zip").arg(level));
        QFile::remove(all);
        m = spawnAndWait({self, QStringLiteral("--run"), tree, all, QString::number(level)}, dir);
        rows.append({QStringLiteral("ours, all cores"), level, m, sizeOf(all)});

        // Updates the archive the all-cores run just wrote, with nothing in the tree changed.
        m = spawnAndWait({self, QStringLiteral("--run"), tree, all, QString::number(level), QStringLiteral("update")}, dir);
        rows.append({QStringLiteral("ours, update unchanged"), level, m, sizeOf(all)});

        // Every other file changed, and a new file beside each of the others: the update writes
        // changed and new entries interleaved in the order of the search.
        const QStringList files = treeFiles(tree);
        // Even indices get one appended byte, odd ones a copy named ".new" beside them.
        for (int i = 0; i < files.size(); ++i) {
            if (i % 2 == 0) {
                QFile f(files.at(i));
                if (f.open(QIODevice::Append))
                    f.write("+");
                f.close();
                // setFileTime works only on an open file, hence the reopen after the write.
                f.open(QIODevice::Append);
                // A minute ahead, so the file is later than the time its entry recorded.
                f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
            } else {
                QFile::copy(files.at(i), files.at(i) + QStringLiteral(".new"));
            }
        }
        m = spawnAndWait({self, QStringLiteral("--run"), tree, all, QString::number(level), QStringLiteral("update")}, dir);
        rows.append({QStringLiteral("ours, update half new"), level, m, sizeOf(all)});
        // Undoes the changes: the byte is cut off and the copies removed, so the next level sees
        // the same files, though the changed files keep their later times.
        for (int i = 0; i < files.size(); ++i) {
            if (i % 2 == 0)
                QFile(files.at(i)).resize(QFileInfo(files.at(i)).size() - 1);
            else
                QFile::remove(files.at(i) + QStringLiteral(".new"));
        }
    }

    std::printf("\n%-24s %5s %9s %14s %10s %9s %9s %7s\n", "tool", "level", "seconds", "bytes", "peak MB", "time/zip",
                "size/zip", "status");
    for (const Row& r : rows) {
        // The zip row of the same level gives the ratios, so zip itself shows 1; without one, or
        // with zero time or size, the ratio prints as 0.
        const Row* zipRow = nullptr;
        for (const Row& z : rows)
            if (z.level == r.level && z.tool == QStringLiteral("zip -r"))
                zipRow = &z;
        const double t = zipRow && zipRow->m.seconds > 0 ? r.m.seconds / zipRow->m.seconds : 0;
        const double s = zipRow && zipRow->size > 0 ? double(r.size) / double(zipRow->size) : 0;
        // The peak is divided by 1024 to print megabytes.
        std::printf("%-24s %5d %9.2f %14lld %10.1f %9.3f %9.4f %7d\n", qPrintable(r.tool), r.level, r.m.seconds,
                    static_cast<long long>(r.size), r.m.peakKb / 1024.0, t, s, r.m.status);
    }
    // Without --keep the tree and every archive are deleted, so the next run builds the tree
    // again.
    if (!keep)
        QDir(dir).removeRecursively();
    return 0;
}
