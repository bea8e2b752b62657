// The archive window's operations without the window: listings equal to the peers', extraction
// equal to unzip's, add, delete and the self-extracting round trip accepted by unzip and 7z, the
// encrypted archive, and bad input handled with a clear message and nothing lost.
#include "explorer/ArchiveJob.h"
#include "explorer/ArchiveListing.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "tests/explorer/ExplorerTestSupport.h"
#include "tests/support/AwkwardTree.h"
#include "tests/support/TestMachine.h"
#include "zip/ZipMessages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <csignal>
#include <sys/resource.h>

using namespace kvr;
using namespace kvr::explorer;
using kvr::test::RecordingReport;

namespace {

class ArchiveJobTest : public ::testing::Test {
protected:
    test::TestMachine machine;
    QString c = machine.driveFolder(u'C');
    QByteArray savedProgramDir = qgetenv("KVR_PROGRAM_DIR");
    RecordingReport report;
    ArchiveJob job{report};

    // One real tree and its archives by both peers, made once for all the tests.
    static inline QTemporaryDir* shared = nullptr;
    static void SetUpTestSuite()
    {
        shared = new QTemporaryDir;
        if (test::makeRealTree(shared->filePath(QStringLiteral("tree"))).isEmpty())
            return;
        test::peer(QStringLiteral("zip"), {QStringLiteral("-qr"), shared->filePath(QStringLiteral("info.zip")), QStringLiteral(".")},
                   shared->filePath(QStringLiteral("tree")));
        test::peer(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"),
                                          shared->filePath(QStringLiteral("seven.zip")), QStringLiteral(".")},
                   shared->filePath(QStringLiteral("tree")));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    // The self-extractor stub is found in the program folder.
    void SetUp() override { qputenv("KVR_PROGRAM_DIR", KVR_PROGRAM_DIR); }
    void TearDown() override
    {
        if (savedProgramDir.isNull())
            qunsetenv("KVR_PROGRAM_DIR");
        else
            qputenv("KVR_PROGRAM_DIR", savedProgramDir);
    }

    // The shared tree is there (else the test reports the missing folder).
    bool haveTree() const
    {
        if (QFileInfo(shared->filePath(QStringLiteral("info.zip"))).isFile())
            return true;
        ADD_FAILURE() << "/usr/share/doc is missing";
        return false;
    }
    // The tree's archive by a peer as C:\<name>.
    void copyArchive(const QString& name, bool sevenZip) const
    {
        ASSERT_TRUE(QFile::copy(shared->filePath(sevenZip ? QStringLiteral("seven.zip") : QStringLiteral("info.zip")), c + u'/' + name));
    }
    QStringList storedNames(const ArchiveJob& job) const
    {
        QStringList out;
        for (const zip::ZipDirEntry& e : job.entries())
            out << QString(e.FileName).replace(u'\\', u'/');
        out.sort();
        return out;
    }
    // The rows of those stored names, as a person selects them in the grid.
    static QList<zip::ZipDirEntry> rows(const ArchiveJob& job, const QStringList& names)
    {
        QList<zip::ZipDirEntry> out;
        for (const zip::ZipDirEntry& e : job.entries())
            if (names.contains(e.FileName))
                out << e;
        EXPECT_EQ(out.size(), names.size());
        return out;
    }
    static int status(const QString& program, const QStringList& args) { return test::peer(program, args).exitCode; }
};

QList<test::PeerEntry> ourListing(const ArchiveJob& job)
{
    QList<test::PeerEntry> out;
    for (const zip::ZipDirEntry& e : job.entries())
        out.append({QString(e.FileName).replace(u'\\', u'/'), e.UncompressedSize, e.CompressedSize,
                    entryDateTime(e).toLocalTime()});
    return out;
}

void sortByName(QList<test::PeerEntry>& l)
{
    std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
}

// The listing equals the peers' entry for entry: name, both sizes and the modification time.
TEST_F(ArchiveJobTest, ListingOfPeerArchivesEqualsThePeersListings)
{
    if (!haveTree())
        return;
    for (const bool sevenZip : {false, true}) {
        const QString name = sevenZip ? QStringLiteral("seven.zip") : QStringLiteral("info.zip");
        copyArchive(name, sevenZip);
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\") + name);
        EXPECT_TRUE(report.boxes.isEmpty()) << report.texts().join(u'\n').toStdString();
        QList<test::PeerEntry> ours = ourListing(job);
        sortByName(ours);
        QList<test::PeerEntry> seven = test::sevenZipListing(c + u'/' + name);
        sortByName(seven);
        ASSERT_GT(ours.size(), 200);
        EXPECT_EQ(ours, seven) << name.toStdString();
        if (!sevenZip) {
            // Info-ZIP's own listing; 7z's archives keep their exact time where unzip reads only
            // the DOS time, so unzip is the reference for the archives zip made.
            QList<test::PeerEntry> unzip = test::unzipListing(c + u'/' + name);
            sortByName(unzip);
            EXPECT_EQ(ours, unzip);
        }
    }
}

// Every archive of the corpus the component opens lists as the peers list it: entry for entry in
// directory order, each equal to unzip's or to 7z's (they differ where one of them reads a time or
// a name the other does not). Names the peers show only in part are compared by size and time.
TEST_F(ArchiveJobTest, CorpusListingsEqualThePeers)
{
    if (!QFileInfo(test::corpusFolder()).isDir())
        GTEST_SKIP() << "corpus folder missing: " << test::corpusFolder().toStdString();
    platform::TIniFile ini(machine.drivesFile());
    ini.WriteString(QStringLiteral("K"), QStringLiteral("path"), test::corpusFolder());
    ini.WriteString(QStringLiteral("K"), QStringLiteral("type"), QStringLiteral("cdrom"));
    platform::reloadDrivesFromEnvironment();
    int compared = 0;
    for (const QString& name : QDir(test::corpusFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name)) {
        zip::TZipMaster probe;
        probe.Unattended = true;
        bool refused = false;
        probe.OnMessage = [&](int code, const QString&) { refused = refused || code == zip::msg::CannotReadArchive; };
        probe.SetFileName(QStringLiteral("K:\\") + name);
        if (refused)
            continue;  // a damaged directory: each reader recovers what it can in its own way
        const QString file = test::corpusFolder() + u'/' + name;
        bool unzipOk = false;
        bool sevenOk = false;
        const QList<test::PeerEntry> unzip = test::unzipListing(file, &unzipOk);
        const QList<test::PeerEntry> seven = test::sevenZipListing(file, &sevenOk);
        if (!unzipOk && !sevenOk)
            continue;  // both peers refuse it
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("K:\\") + name);
        const QList<test::PeerEntry> ours = ourListing(job);
        const bool sameCount = (unzipOk && ours.size() == unzip.size()) || (sevenOk && ours.size() == seven.size());
        EXPECT_TRUE(sameCount) << name.toStdString() << ": " << ours.size() << " entries, unzip " << unzip.size() << ", 7z " << seven.size();
        if (!sameCount)
            continue;
        for (qsizetype i = 0; i < ours.size(); ++i) {
            const test::PeerEntry mine = ours.at(i);
            auto matches = [&](const QList<test::PeerEntry>& peer, bool ok) {
                if (!ok || i >= peer.size())
                    return false;
                test::PeerEntry theirs = peer.at(i);
                // Control characters, bytes they could not decode, a backslash taken for a folder
                // separator, a name cut at a NUL byte.
                const bool partialName = std::any_of(theirs.name.cbegin(), theirs.name.cend(), [](QChar ch) {
                    return ch.unicode() < 0x20 || ch == QChar::ReplacementCharacter || ch == u'\\';
                }) || (mine.name.startsWith(theirs.name) && mine.name.size() > theirs.name.size());
                if (partialName)
                    theirs.name = mine.name;
                return theirs == mine;
            };
            EXPECT_TRUE(matches(unzip, unzipOk) || matches(seven, sevenOk))
                << name.toStdString() << " #" << i << ": " << testing::PrintToString(mine) << " unzip "
                << (i < unzip.size() ? testing::PrintToString(unzip.at(i)) : std::string("-")) << " 7z "
                << (i < seven.size() ? testing::PrintToString(seven.at(i)) : std::string("-"));
        }
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// Extracting every entry gives the very bytes unzip gives.
TEST_F(ArchiveJobTest, ExtractionEqualsUnzipsByteForByte)
{
    if (!haveTree())
        return;
    copyArchive(QStringLiteral("doc.zip"), false);
    job.Open(QStringLiteral("C:\\doc.zip"));
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\Out\\Deep\\Er\\");
    report.answers = {QStringLiteral("yes")};  // create the folder
    const ExtractOutcome outcome = job.Extract(request);
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.extracted, job.entries().size());
    EXPECT_EQ(report.boxes.first().text, QStringLiteral("[ C:\\Out\\Deep\\Er\\ ] \r\nCreate this directory ?"));
    EXPECT_EQ(report.last(), QString::number(job.entries().size()) + QStringLiteral(" files extracted."));
    EXPECT_FALSE(report.barVisible);
    EXPECT_GE(report.highestPosition, 99);

    ASSERT_EQ(status(QStringLiteral("unzip"), {QStringLiteral("-q"), c + QStringLiteral("/doc.zip"), QStringLiteral("-d"), c + QStringLiteral("/ByUnzip")}), 0);
    const QString ours = c + QStringLiteral("/Out/Deep/Er");
    const QStringList files = test::filesBelow(ours);
    ASSERT_EQ(files, test::filesBelow(c + QStringLiteral("/ByUnzip")));
    for (const QString& f : files) {
        EXPECT_EQ(test::readAll(ours + u'/' + f), test::readAll(c + QStringLiteral("/ByUnzip/") + f)) << f.toStdString();
        // The modification time to the second, as unzip sets it.
        EXPECT_EQ(QFileInfo(ours + u'/' + f).lastModified(), QFileInfo(c + QStringLiteral("/ByUnzip/") + f).lastModified())
            << f.toStdString();
    }
}

// Selected entries only, without their folders; the totals row is never an entry.
TEST_F(ArchiveJobTest, ExtractsTheSelectedEntries)
{
    if (!haveTree())
        return;
    copyArchive(QStringLiteral("doc.zip"), false);
    job.Open(QStringLiteral("C:\\doc.zip"));
    QDir().mkpath(c + QStringLiteral("/Sel"));
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\Sel\\");
    request.allFiles = false;
    request.restorePathNames = false;
    request.endMessage = false;
    request.selected = rows(job, {QStringLiteral("with blank\\Été ünïcode.txt"), QStringLiteral("Readme.TXT")});
    job.Extract(request);
    // Only the rows picked: not the twin "with blank/readme.txt" of the top-level one.
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/Sel")), (QStringList{QStringLiteral("Readme.TXT"), QStringLiteral("Été ünïcode.txt")}));
    EXPECT_TRUE(report.boxes.isEmpty()) << report.texts().join(u'\n').toStdString();

    request.selected.clear();
    job.Extract(request);
    EXPECT_EQ(report.last(), QStringLiteral("Error - no files selected"));
}

TEST_F(ArchiveJobTest, RefusedFolderCreationStops)
{
    if (!haveTree())
        return;
    copyArchive(QStringLiteral("doc.zip"), false);
    job.Open(QStringLiteral("C:\\doc.zip"));
    report.answers = {QStringLiteral("no")};
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\NotThere\\");
    EXPECT_FALSE(job.Extract(request).ran);
    ASSERT_EQ(report.boxes.size(), 2);
    EXPECT_EQ(report.boxes.at(0).type, platform::MsgType::Warning);
    EXPECT_EQ(report.boxes.at(1).text, QStringLiteral("Invalid or nonexistent unit/target path."));
    EXPECT_EQ(report.boxes.at(1).caption, QStringLiteral("ATTENTION !"));
    EXPECT_FALSE(QFileInfo::exists(c + QStringLiteral("/NotThere")));
}

// Add a file and a folder, delete two entries, make a self-extracting program and back: every
// step leaves an archive unzip and 7z accept with exactly the entries expected.
TEST_F(ArchiveJobTest, AddDeleteAndSelfExtractingRoundTrip)
{
    if (!haveTree())
        return;
    copyArchive(QStringLiteral("doc.zip"), false);
    machine.writeFile(QStringLiteral("C:\\Extra\\new file.txt"), QByteArray("added\n").repeated(100));
    machine.writeFile(QStringLiteral("C:\\More\\a.txt"), QByteArray("a"));
    machine.writeFile(QStringLiteral("C:\\More\\Sub\\b.bin"), QByteArray(5000, 'b'));
    job.Open(QStringLiteral("C:\\doc.zip"));
    const QStringList original = storedNames(job);
    const QString archive = c + QStringLiteral("/doc.zip");
    auto accepted = [&](const QString& file) {
        EXPECT_EQ(status(QStringLiteral("unzip"), {QStringLiteral("-tq"), file}), 0) << file.toStdString();
        EXPECT_EQ(status(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bso0"), file}), 0) << file.toStdString();
    };

    AddRequest add;
    add.pathNames = false;
    EXPECT_TRUE(job.ZipAdd(QStringLiteral("C:\\Extra\\new file.txt"), add));
    add.pathNames = true;
    add.confirm = true;
    report.answers = {QStringLiteral("yes")};
    EXPECT_TRUE(job.ZipAdd(QStringLiteral("C:\\More\\*.*"), add));
    EXPECT_EQ(report.boxes.last().text, QStringLiteral("Compress selected files ?[ C:\\More\\*.* ]"));
    QStringList expected = original;
    expected << QStringLiteral("new file.txt") << QStringLiteral("More/a.txt") << QStringLiteral("More/Sub/b.bin");
    expected.sort();
    EXPECT_EQ(storedNames(job), expected);
    accepted(archive);

    report.boxes.clear();
    job.Delete(rows(job, {QStringLiteral("More\\a.txt"), QStringLiteral("Readme.TXT")}), false);
    EXPECT_TRUE(report.last().startsWith(QStringLiteral("2 files deleted. Process time : "))) << report.last().toStdString();
    expected.removeOne(QStringLiteral("More/a.txt"));
    expected.removeOne(QStringLiteral("Readme.TXT"));
    // The selected rows alone: "with blank/readme.txt" stays.
    EXPECT_EQ(storedNames(job), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("with blank/readme.txt")));
    accepted(archive);

    SfxRequest sfx;
    sfx.title = QStringLiteral("My programm setup");
    sfx.defaultDir = QStringLiteral("TEMP Dir user");
    report.answers = {QStringLiteral("no")};  // no test run
    EXPECT_TRUE(job.ClicBtn3dEXE(sfx));
    EXPECT_EQ(report.last(), QStringLiteral("Your file is now a self-extracting archive.\rMake a test now ?"));
    EXPECT_EQ(job.ZipFileName(), QStringLiteral("C:\\doc.EXE"));
    const QString exe = c + QStringLiteral("/doc.exe");
    ASSERT_TRUE(QFileInfo(exe).isFile());
    EXPECT_EQ(storedNames(job), expected);
    accepted(exe);
    EXPECT_EQ(job.ZipMaster1().SFXDefaultDir, QStringLiteral("><"));

    EXPECT_TRUE(job.ClicBtn3dZIP());
    EXPECT_EQ(report.last(), QStringLiteral(" ZIP format restauration done."));
    EXPECT_FALSE(QFileInfo::exists(exe));
    EXPECT_EQ(storedNames(job), expected);
    accepted(archive);
}

// Add stores the folders that hold no file, and both conversions carry their entries across:
// unzip and 7z accept the zip and the program, and unzip makes the folders again, each once.
TEST_F(ArchiveJobTest, FoldersThatHoldNoFileSurviveAddAndBothConversions)
{
    const QByteArray tree = QFile::encodeName(c) + "/Mail";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(tree)));
    ASSERT_NO_FATAL_FAILURE(test::writeEmptyFolders(tree));
    const auto holdsTheTree = [&](const QString& archive) {
        EXPECT_EQ(status(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}), 0) << archive.toStdString();
        EXPECT_EQ(status(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bso0"), archive}), 0) << archive.toStdString();
        const QStringList names = test::peer(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), names.size()) << names.join(u' ').toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("Mail/deep/a/b/"))) << names.join(u' ').toStdString();
        QTemporaryDir out;
        EXPECT_EQ(status(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out.path()}), 0);
        const test::Run diff = test::peer(QStringLiteral("diff"), {QStringLiteral("-r"), QFile::decodeName(tree), out.filePath(QStringLiteral("Mail"))});
        EXPECT_EQ(diff.exitCode, 0) << diff.output.toStdString();
        EXPECT_EQ(test::modesBelow(QFile::encodeName(out.filePath(QStringLiteral("Mail")))), test::modesBelow(tree));
    };

    job.Open(QStringLiteral("C:\\mail.zip"));  // not there yet: the add makes it
    EXPECT_TRUE(job.ZipAdd(QStringLiteral("C:\\Mail\\*.*"), AddRequest{}));
    // A second add of the same folder finds every folder entry already there.
    EXPECT_TRUE(job.ZipAdd(QStringLiteral("C:\\Mail\\*.*"), AddRequest{}));
    holdsTheTree(c + QStringLiteral("/mail.zip"));

    SfxRequest sfx;
    sfx.title = QStringLiteral("My programm setup");
    sfx.defaultDir = QStringLiteral("TEMP Dir user");
    report.answers = {QStringLiteral("no")};  // no test run
    ASSERT_TRUE(job.ClicBtn3dEXE(sfx));
    holdsTheTree(c + QStringLiteral("/mail.exe"));
    ASSERT_TRUE(job.ClicBtn3dZIP());
    holdsTheTree(c + QStringLiteral("/mail.zip"));
}

TEST_F(ArchiveJobTest, TestReportsGoodAndDamagedArchives)
{
    if (!haveTree())
        return;
    copyArchive(QStringLiteral("doc.zip"), false);
    {
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\doc.zip"));
        job.Test();
        EXPECT_TRUE(report.last().startsWith(QStringLiteral("ALL files are ckecked and good. Test time : "))) << report.last().toStdString();
    }
    // One stored entry with a byte changed: its CRC fails.
    machine.writeFile(QStringLiteral("C:\\dmg\\good.txt"), QByteArray("good"));
    machine.writeFile(QStringLiteral("C:\\dmg\\bad.txt"), QByteArray("DAMAGE-ME-PLEASE"));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-q0"), QStringLiteral("../dmg.zip"), QStringLiteral("good.txt"), QStringLiteral("bad.txt")},
                         c + QStringLiteral("/dmg")).exitCode, 0);
    QByteArray bytes = test::readAll(c + QStringLiteral("/dmg.zip"));
    bytes.replace("DAMAGE-ME", "DAMAGE-YE");
    QFile f(c + QStringLiteral("/dmg.zip"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    job.Open(QStringLiteral("C:\\dmg.zip"));
    job.Test();
    EXPECT_EQ(report.last(), QStringLiteral("ERRORS !! Number of corrupted files or not tested : 1"));
    // The component named the entry.
    EXPECT_TRUE(report.texts().filter(QStringLiteral("bad.txt")).size() == 1) << report.texts().join(u'\n').toStdString();
}

TEST_F(ArchiveJobTest, EncryptedArchiveExtractsWithItsPasswordOnly)
{
    machine.writeFile(QStringLiteral("C:\\sec\\secret.txt"), QByteArray("the secret\n").repeated(40));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-qP"), QStringLiteral("s3cret"), QStringLiteral("../sec.zip"), QStringLiteral("secret.txt")},
                         c + QStringLiteral("/sec")).exitCode, 0);
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\");
    request.endMessage = false;
    {
        QDir().mkpath(c + QStringLiteral("/Right"));
        request.folder = QStringLiteral("C:\\Right\\");
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\sec.zip"));
        report.answers = {QStringLiteral("pw:s3cret")};
        EXPECT_EQ(job.Extract(request).extracted, 1);
        EXPECT_EQ(test::readAll(c + QStringLiteral("/Right/secret.txt")), QByteArray("the secret\n").repeated(40));
    }
    {
        QDir().mkpath(c + QStringLiteral("/Wrong"));
        request.folder = QStringLiteral("C:\\Wrong\\");
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\sec.zip"));
        report.answers = {QStringLiteral("pw:nope"), QStringLiteral("pw:still"), QStringLiteral("pw:wrong")};
        EXPECT_EQ(job.Extract(request).extracted, 0);
        EXPECT_EQ(report.passwordPrompts, 3);
        ASSERT_FALSE(report.boxes.isEmpty());
        EXPECT_EQ(report.last(), zip::messageText(zip::msg::PasswordWrong).arg(QStringLiteral("secret.txt")));
        EXPECT_EQ(report.boxes.last().type, platform::MsgType::Error);
        EXPECT_TRUE(test::filesBelow(c + QStringLiteral("/Wrong")).isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Bad input

// Writes an archive with libzip holding the given names, each with its name as content.
void writeArchive(const QString& file, const QStringList& names)
{
    int ze = 0;
    zip_t* za = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
    ASSERT_NE(za, nullptr);
    QList<QByteArray> keep;
    for (const QString& n : names) {
        keep << n.toUtf8();
        zip_source_t* src = zip_source_buffer(za, keep.last().constData(), static_cast<zip_uint64_t>(keep.last().size()), 0);
        ASSERT_GE(zip_file_add(za, keep.last().constData(), src, ZIP_FL_ENC_UTF_8), 0) << n.toStdString();
    }
    ASSERT_EQ(zip_close(za), 0);
}

// A colon is a character of a Linux name: "C:/drive.txt" is a folder "C:" inside the target.
TEST_F(ArchiveJobTest, EntriesLeavingTheTargetFolderAreRefused)
{
    writeArchive(c + QStringLiteral("/evil.zip"),
                 {QStringLiteral("good.txt"), QStringLiteral("../escaped.txt"), QStringLiteral("a/../../up.txt"),
                  QStringLiteral("/abs/root.txt"), QStringLiteral("C:/drive.txt")});
    const QStringList before = test::filesBelow(machine.root());
    QDir().mkpath(c + QStringLiteral("/Target/In"));
    job.Open(QStringLiteral("C:\\evil.zip"));
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\Target\\In\\");
    request.overwrite = true;
    // Each refusal asks whether to go on (and show the next ones).
    report.answers = {QStringLiteral("yes"), QStringLiteral("yes"), QStringLiteral("yes")};
    EXPECT_EQ(job.Extract(request).extracted, 2);
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/Target")), (QStringList{QStringLiteral("In/C:/drive.txt"), QStringLiteral("In/good.txt")}));
    QStringList after = test::filesBelow(machine.root());
    after.removeOne(QStringLiteral("drive_c/Target/In/good.txt"));
    after.removeOne(QStringLiteral("drive_c/Target/In/C:/drive.txt"));
    EXPECT_EQ(after, before);
    // Each refused entry is named in its own message.
    const QStringList texts = report.texts();
    for (const char* n : {"escaped.txt", "up.txt", "root.txt"})
        EXPECT_EQ(texts.filter(QLatin1String(n)).size(), 1) << n << "\n" << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.filter(QLatin1String("drive.txt")).size(), 0);
    EXPECT_EQ(report.last(), QStringLiteral("2 files extracted."));
}

// Many refused entries: the first box lets the user go on without the next boxes, or stop.
TEST_F(ArchiveJobTest, ManyRefusedEntriesAskToGoOnQuietlyOrToStop)
{
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QStringLiteral("../escape%1.txt").arg(i);
    names << QStringLiteral("good.txt");
    writeArchive(c + QStringLiteral("/many.zip"), names);
    job.Open(QStringLiteral("C:\\many.zip"));
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\Quiet\\");
    report.answers = {QStringLiteral("yes"), QStringLiteral("no")};  // create the folder; no more boxes
    EXPECT_EQ(job.Extract(request).extracted, 1);
    ASSERT_EQ(report.boxes.size(), 3);  // the folder, the first refusal, the end message
    EXPECT_TRUE(report.boxes.at(1).text.startsWith(zip::messageText(zip::msg::UnsafeName).arg(QStringLiteral("..\\escape0.txt"))))
        << report.boxes.at(1).text.toStdString();
    EXPECT_EQ(report.boxes.at(1).buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_TRUE(QFileInfo::exists(c + QStringLiteral("/Quiet/good.txt")));

    RecordingReport stopping;
    ArchiveJob stopped(stopping);
    stopped.Open(QStringLiteral("C:\\many.zip"));
    request.folder = QStringLiteral("C:\\Stopped\\");
    stopping.answers = {QStringLiteral("yes"), QStringLiteral("cancel")};
    EXPECT_EQ(stopped.Extract(request).extracted, 0);
    EXPECT_FALSE(QFileInfo::exists(c + QStringLiteral("/Stopped/good.txt")));
    EXPECT_TRUE(stopping.texts().contains(zip::messageText(zip::msg::Cancelled))) << stopping.texts().join(u'\n').toStdString();
}

TEST_F(ArchiveJobTest, NotAZipOrTruncatedKeepsTheFileAndSaysSo)
{
    machine.writeFile(QStringLiteral("C:\\text.zip"), QByteArray("this is no zip archive at all\n").repeated(20));
    if (haveTree()) {
        copyArchive(QStringLiteral("whole.zip"), false);
        const QByteArray whole = test::readAll(c + QStringLiteral("/whole.zip"));
        // Cut a few bytes into the local header of the entry nearest the middle, and in the
        // middle of that entry's data: whatever the machine's documentation holds, the first
        // loses an entry's header, the second cuts an entry in half.
        const qsizetype header = whole.indexOf(QByteArray("PK\x03\x04", 4), whole.size() / 2);
        ASSERT_GT(header, 0);
        const qsizetype next = whole.indexOf(QByteArray("PK\x03\x04", 4), header + 4);
        machine.writeFile(QStringLiteral("C:\\cutheader.zip"), whole.left(header + 7));
        machine.writeFile(QStringLiteral("C:\\cut.zip"), whole.left(header + (next > header ? (next - header) / 2 + 15 : 40)));
    }
    for (const QString& name : {QStringLiteral("text.zip"), QStringLiteral("cutheader.zip"), QStringLiteral("cut.zip")}) {
        const QByteArray bytes = test::readAll(c + u'/' + name);
        if (bytes.isEmpty())
            continue;
        QDir().mkpath(c + QStringLiteral("/Out"));
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\") + name);
        // The component says it cannot read the archive's directory, naming it.
        ASSERT_FALSE(report.boxes.isEmpty()) << name.toStdString();
        EXPECT_TRUE(report.boxes.first().text.contains(name)) << report.boxes.first().text.toStdString();
        EXPECT_EQ(report.boxes.first().type, platform::MsgType::Error);
        report.boxes.clear();
        job.Test();
        job.Extract({QStringLiteral("C:\\Out\\")});
        if (name == QStringLiteral("text.zip")) {
            EXPECT_EQ(report.texts(), (QStringList{QStringLiteral("Error - nothing to Test"), QStringLiteral("Error - no files to extract")}));
        } else {
            // The entries before the cut are recovered from their local headers; the one cut
            // in half, or what lay past a cut header, is reported as damaged or not tested.
            EXPECT_TRUE(report.texts().filter(QStringLiteral("ERRORS !! Number of corrupted files or not tested : ")).size() == 1)
                << report.texts().join(u'\n').toStdString();
            EXPECT_FALSE(test::filesBelow(c + QStringLiteral("/Out")).isEmpty());
        }
        EXPECT_EQ(test::readAll(c + u'/' + name), bytes) << name.toStdString();
        QDir(c + QStringLiteral("/Out")).removeRecursively();
    }
}

// A self-extracting program whose stub is damaged still lists, tests and turns back into its zip
// (the stub is not needed for that); one whose marker is damaged is refused with a message, and
// no success is claimed.
TEST_F(ArchiveJobTest, DamagedSelfExtractingPrograms)
{
    machine.writeFile(QStringLiteral("C:\\p\\x.txt"), QByteArray("x\n").repeated(100));
    const auto makeExe = [&](const QString& name) {
        ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("../") + name + QStringLiteral(".zip"), QStringLiteral("x.txt")},
                             c + QStringLiteral("/p")).exitCode, 0);
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\") + name + QStringLiteral(".zip"));
        report.answers = {QStringLiteral("no")};
        ASSERT_TRUE(job.ClicBtn3dEXE(SfxRequest{}));
    };
    const auto rewrite = [&](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };

    makeExe(QStringLiteral("stub"));
    QByteArray exe = test::readAll(c + QStringLiteral("/stub.exe"));
    exe.replace(0, 4096, QByteArray(4096, '\xAA'));
    rewrite(c + QStringLiteral("/stub.exe"), exe);
    {
        RecordingReport report;
        ArchiveJob job(report);
        job.Open(QStringLiteral("C:\\stub.exe"));
        EXPECT_EQ(job.entries().size(), 1);
        job.Test();
        EXPECT_TRUE(report.last().startsWith(QStringLiteral("ALL files are ckecked and good."))) << report.last().toStdString();
        EXPECT_TRUE(job.ClicBtn3dZIP());
        EXPECT_EQ(status(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/stub.zip")}), 0);
    }

    makeExe(QStringLiteral("prog"));
    exe = test::readAll(c + QStringLiteral("/prog.exe"));
    const qsizetype marker = exe.lastIndexOf("KVRSFX01");
    ASSERT_GT(marker, 0);
    exe[marker + 3] = 'X';
    rewrite(c + QStringLiteral("/prog.exe"), exe);
    job.Open(QStringLiteral("C:\\prog.exe"));
    EXPECT_FALSE(job.ClicBtn3dZIP());
    ASSERT_EQ(report.boxes.size(), 1);
    EXPECT_EQ(report.boxes.first().type, platform::MsgType::Error);
    EXPECT_TRUE(report.boxes.first().text.contains(QStringLiteral("prog"))) << report.boxes.first().text.toStdString();
    EXPECT_EQ(test::readAll(c + QStringLiteral("/prog.exe")), exe);
    EXPECT_FALSE(QFileInfo::exists(c + QStringLiteral("/prog.zip")));
    // ">> ZIP" on a zip archive: the component refuses, and no success is claimed.
    RecordingReport zipReport;
    machine.writeFile(QStringLiteral("C:\\p2\\y.txt"), QByteArray("y"));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("../plain.zip"), QStringLiteral("y.txt")}, c + QStringLiteral("/p2")).exitCode, 0);
    ArchiveJob plain(zipReport);
    plain.Open(QStringLiteral("C:\\plain.zip"));
    EXPECT_FALSE(plain.ClicBtn3dZIP());
    EXPECT_FALSE(zipReport.texts().contains(QStringLiteral(" ZIP format restauration done.")));
    EXPECT_EQ(plain.ZipFileName(), QStringLiteral("C:\\plain.zip"));
    EXPECT_EQ(plain.entries().size(), 1);
}

// A folder nothing can be written into, even by root: every entry is reported, none written.
TEST_F(ArchiveJobTest, UnwritableTargetIsReported)
{
    machine.writeFile(QStringLiteral("C:\\u\\one.txt"), QByteArray("1"));
    machine.writeFile(QStringLiteral("C:\\u\\two.txt"), QByteArray("2"));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("../u.zip"), QStringLiteral("one.txt"), QStringLiteral("two.txt")}, c + QStringLiteral("/u")).exitCode, 0);
    platform::TIniFile ini(machine.drivesFile());
    ini.WriteString(QStringLiteral("R"), QStringLiteral("path"), QStringLiteral("/proc"));
    platform::reloadDrivesFromEnvironment();
    job.Open(QStringLiteral("C:\\u.zip"));
    ExtractRequest request;
    request.folder = QStringLiteral("R:\\");
    report.answers = {QStringLiteral("yes")};  // go on after the first, and show the next
    EXPECT_EQ(job.Extract(request).extracted, 0);
    const QStringList texts = report.texts();
    EXPECT_EQ(texts.filter(QStringLiteral("one.txt")).size(), 1) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("two.txt")).size(), 1) << texts.join(u'\n').toStdString();
    EXPECT_EQ(report.last(), QStringLiteral("0 files extracted."));
}

// Files may not grow past a limit while the guard lives (what a full disk does to a write):
// writes past it fail instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_saved;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

QByteArray incompressible(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (char& ch : out) {
        seed = seed * 1664525u + 1013904223u;
        ch = static_cast<char>(seed >> 24);
    }
    return out;
}

TEST_F(ArchiveJobTest, DiskFullDuringExtractionLeavesNoTornFile)
{
    machine.writeFile(QStringLiteral("C:\\f\\small.txt"), QByteArray("small"));
    machine.writeFile(QStringLiteral("C:\\f\\large.bin"), incompressible(400 * 1024, 7));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("../f.zip"), QStringLiteral("small.txt"), QStringLiteral("large.bin")}, c + QStringLiteral("/f")).exitCode, 0);
    QDir().mkpath(c + QStringLiteral("/Out"));
    job.Open(QStringLiteral("C:\\f.zip"));
    ExtractRequest request;
    request.folder = QStringLiteral("C:\\Out\\");
    {
        const FileSizeLimit limit(100 * 1024);
        EXPECT_EQ(job.Extract(request).extracted, 1);
    }
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/Out")), QStringList{QStringLiteral("small.txt")});
    EXPECT_EQ(report.texts().filter(QStringLiteral("large.bin")).size(), 1) << report.texts().join(u'\n').toStdString();
}

TEST_F(ArchiveJobTest, FailedAddOrDeleteLeavesTheArchiveAsItWas)
{
    machine.writeFile(QStringLiteral("C:\\g\\a.bin"), incompressible(60 * 1024, 1));
    machine.writeFile(QStringLiteral("C:\\g\\b.bin"), incompressible(60 * 1024, 2));
    machine.writeFile(QStringLiteral("C:\\big.bin"), incompressible(200 * 1024, 3));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("../g.zip"), QStringLiteral("a.bin"), QStringLiteral("b.bin")}, c + QStringLiteral("/g")).exitCode, 0);
    const QByteArray before = test::readAll(c + QStringLiteral("/g.zip"));
    const QStringList folderBefore = QDir(c).entryList(QDir::Files);
    job.Open(QStringLiteral("C:\\g.zip"));
    {
        // The archive with the big file does not fit under the limit.
        const FileSizeLimit limit(200 * 1024);
        job.ZipAdd(QStringLiteral("C:\\big.bin"), AddRequest{});
    }
    EXPECT_FALSE(report.boxes.isEmpty());
    EXPECT_EQ(test::readAll(c + QStringLiteral("/g.zip")), before);
    EXPECT_EQ(QDir(c).entryList(QDir::Files), folderBefore);
    EXPECT_EQ(job.entries().size(), 2);

    report.boxes.clear();
    {
        // Even the smaller archive left by the delete does not fit.
        const FileSizeLimit limit(30 * 1024);
        job.Delete(rows(job, {QStringLiteral("a.bin")}), false);
    }
    EXPECT_GE(report.boxes.size(), 2);
    EXPECT_EQ(test::readAll(c + QStringLiteral("/g.zip")), before);
    EXPECT_EQ(QDir(c).entryList(QDir::Files), folderBefore);
    EXPECT_EQ(job.entries().size(), 2);
}

TEST_F(ArchiveJobTest, EmptyArchiveAndMissingArchiveMessages)
{
    job.Open(QStringLiteral("C:\\missing.zip"));
    EXPECT_TRUE(report.boxes.isEmpty());
    job.Extract({QStringLiteral("C:\\")});
    job.Delete({zip::ZipDirEntry{QStringLiteral("x")}}, false);
    job.Test();
    EXPECT_EQ(report.texts(), (QStringList{QStringLiteral("Error: file not found: C:\\missing.zip"),
                                           QStringLiteral("Error - no files to delete"), QStringLiteral("Error - nothing to Test")}));
    // Adding to a name that does not exist yet creates the archive.
    machine.writeFile(QStringLiteral("C:\\n\\first.txt"), QByteArray("first"));
    EXPECT_TRUE(job.ZipAdd(QStringLiteral("C:\\n\\first.txt"), AddRequest{}));
    EXPECT_EQ(job.entries().size(), 1);
    EXPECT_EQ(status(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/missing.zip")}), 0);
}

TEST(SfxMessage, ButtonsByTheCheckedBox)
{
    SfxRequest r;
    r.messageText = QStringLiteral("Info");
    r.yesNo = true;
    EXPECT_EQ(ArchiveJob::sfxMessage(r), QString());  // the group is unchecked
    r.message = true;
    EXPECT_EQ(ArchiveJob::sfxMessage(r), QString(QChar(2)) + QStringLiteral("Info"));
    r.yesNo = false;
    r.okCancel = true;
    EXPECT_EQ(ArchiveJob::sfxMessage(r), QString(QChar(1)) + QStringLiteral("Info"));
    r.okCancel = false;
    EXPECT_EQ(ArchiveJob::sfxMessage(r), QStringLiteral("Info"));
}

} // namespace
