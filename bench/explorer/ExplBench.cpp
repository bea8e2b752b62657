// expl_bench: the file-manager companion's archive jobs against the peers, side by side in one run.
//
//   build/bench/expl_bench [--dir /tmp/kvr-expl-bench] [--tree FOLDER] [--entries 100000] [--rounds 3]
//
// Listing: an archive of --entries small entries, listed by the job (the directory read and every
// cell of the grid formatted) and by the archive window (offscreen, until its grid holds every row
// sorted, with the longest time its event loop went without a turn) against `unzip -l`. Extraction: the archive `zip -r -q` makes of
// --tree (a tree from /work/shared/bench/make-tree.py; without it the listing alone is measured),
// extracted by the job against `unzip -q` and `7z x`. Each run is a child process; the peers run
// in turn within each round, and the median of the rounds is reported with its ratio.
#include "explorer/ArchiveJob.h"
#include "explorer/ArchiveListing.h"
#include "explorer/ArchiveModel.h"
#include "explorer/MainForm.h"
#include "platform/Drives.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <zip.h>

#include <algorithm>
#include <cstdio>

using namespace kvr;

namespace {

// Nobody is asked anything while the bench runs; an unexpected question counts as a failure.
class Unattended : public explorer::ArchiveReport {
public:
    bool asked = false;
    platform::MsgResult ask(const QString& text, const QString&, platform::MsgType, platform::MsgButtons) override
    {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        asked = true;
        return platform::MsgResult::Cancel;
    }
    void tell(const QString& text, const QString&) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    std::optional<QString> password(const QString&, const QString&) override { return std::nullopt; }
    void progress(bool, int) override {}
};

int listChild(const QString& archive)
{
    Unattended report;
    explorer::ArchiveJob job(report);
    job.Open(platform::dosPath(archive));
    qint64 characters = 0;
    for (const zip::ZipDirEntry& e : job.entries())
        for (int column = 0; column < explorer::ColumnCount; ++column)
            characters += explorer::entryText(e, column).size();
    std::printf("%lld entries, %lld characters\n", static_cast<long long>(job.entries().size()),
                static_cast<long long>(characters));
    return job.entries().isEmpty() ? 1 : 0;
}

// The window's listing: its creation (the directory is read on a worker thread meanwhile), then
// the rows in slices. Prints how long the creation took and the longest stretch without an
// event-loop turn after it, in ms.
int windowChild(int argc, char** argv, const QString& archive)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.restart());
    });
    sinceTurn.start();
    ticker.start();
    explorer::TMainForm form(platform::dosPath(archive));
    const qint64 opening = sinceTurn.restart();
    QObject::connect(&form, &explorer::TMainForm::listed, &app, &QCoreApplication::quit);
    form.show();
    app.exec();
    std::printf("window: %lld rows, opening %lld ms, then longest pause %lld ms\n",
                static_cast<long long>(form.sortModel()->rowCount()), static_cast<long long>(opening),
                static_cast<long long>(longest));
    return form.sortModel()->rowCount() > 1 ? 0 : 1;
}

int extractChild(const QString& archive, const QString& folder)
{
    Unattended report;
    explorer::ArchiveJob job(report);
    job.Open(platform::dosPath(archive));
    explorer::ExtractRequest request;
    request.folder = platform::dosPath(folder);
    request.overwrite = true;
    request.endMessage = false;
    const explorer::ExtractOutcome outcome = job.Extract(request);
    return outcome.extracted == job.entries().size() && !report.asked ? 0 : 1;
}

double run(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().left(2000).constData());
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    else
        p.readAll();
    return t.elapsed() / 1000.0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

bool makeManyEntries(const QString& file, int entries)
{
    int ze = 0;
    zip_t* za = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
    if (!za)
        return false;
    static const char text[] = "a few words in every entry of the listing benchmark\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = QStringLiteral("folder%1/sub%2/file%3.txt").arg(i % 100).arg(i % 7).arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        zip_source_t* src = zip_source_buffer(za, text, sizeof text - 1, 0);
        if (zip_file_add(za, name.constData(), src, 0) < 0)
            return false;
    }
    return zip_close(za) == 0;
}

void report(const char* what, double ours, const QList<QPair<QString, double>>& peers)
{
    std::printf("%-28s ours %7.2f s", what, ours);
    for (const auto& [name, seconds] : peers)
        std::printf("   %s %7.2f s (ratio %.2f)", qPrintable(name), seconds, seconds > 0 ? ours / seconds : 0.0);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--window-child") == 0)
        return windowChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--list-child"))
        return listChild(args.value(2));
    if (args.value(1) == QStringLiteral("--extract-child"))
        return extractChild(args.value(2), args.value(3));

    QString dir = QStringLiteral("/tmp/kvr-expl-bench");
    QString tree;
    int entries = 100000;
    int rounds = 3;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QStringLiteral("--dir"))
            dir = args.at(i + 1);
        else if (args.at(i) == QStringLiteral("--tree"))
            tree = QFileInfo(args.at(i + 1)).absoluteFilePath();
        else if (args.at(i) == QStringLiteral("--entries"))
            entries = args.at(i + 1).toInt();
        else if (args.at(i) == QStringLiteral("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
    }
    QDir().mkpath(dir);
    const QString self = app.applicationFilePath();

    const QString many = dir + QStringLiteral("/many.zip");
    if (!QFileInfo::exists(many) && !makeManyEntries(many, entries)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(many));
        return 1;
    }
    QList<double> oursList, windowList, unzipList;
    for (int r = 0; r < rounds; ++r) {
        QString listed, shown;
        oursList << run(self, {QStringLiteral("--list-child"), many}, &listed);
        windowList << run(self, {QStringLiteral("--window-child"), many}, &shown);
        unzipList << run(QStringLiteral("unzip"), {QStringLiteral("-l"), many});
        std::printf("listing: %s%s", qPrintable(listed), qPrintable(shown));
    }
    report("list 100,000-entry archive", median(oursList), {{QStringLiteral("unzip -l"), median(unzipList)}});
    report("window lists it", median(windowList), {{QStringLiteral("unzip -l"), median(unzipList)}});

    if (tree.isEmpty())
        return 0;
    const QString archive = dir + QStringLiteral("/tree.zip");
    if (!QFileInfo::exists(archive)) {
        QProcess zipper;
        zipper.setWorkingDirectory(tree);
        zipper.start(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")});
        if (!zipper.waitForFinished(-1) || zipper.exitCode() != 0) {
            std::fprintf(stderr, "zip -r failed\n");
            return 1;
        }
    }
    std::printf("tree archive: %s, %.1f MB\n", qPrintable(archive), QFileInfo(archive).size() / 1048576.0);
    QList<double> ours, unzip, seven;
    const QString out = dir + QStringLiteral("/out");
    auto fresh = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QProcess::execute(QStringLiteral("sync"), {});
    };
    for (int r = 0; r < rounds; ++r) {
        fresh();
        ours << run(self, {QStringLiteral("--extract-child"), archive, out});
        fresh();
        unzip << run(QStringLiteral("unzip"), {QStringLiteral("-qo"), archive, QStringLiteral("-d"), out});
        fresh();
        seven << run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"), QStringLiteral("-o") + out, archive});
    }
    QDir(out).removeRecursively();
    report("extract the tree's archive", median(ours), {{QStringLiteral("unzip -q"), median(unzip)}, {QStringLiteral("7z x"), median(seven)}});
    return 0;
}
