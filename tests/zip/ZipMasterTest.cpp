/*
 * Exercises TZipMaster end to end on a simulated machine: each test writes files under DOS-style
 * paths through a TestMachine, then adds, updates, tests, extracts, deletes or comments archives
 * and checks the outcome. Results are read back through the component's own listing and through
 * outside tools (unzip, 7z, zip, python3, diff) run on the native files. The ZipMasterTest fixture
 * holds the machine, the component and a Recorder attached to it, so every progress event and
 * message of a run can be inspected afterwards; tests clear rec.events between runs to look at one
 * run alone. Hooks on the component (IsHeldOpen, OnProgress) let a test delete, grow, shrink or
 * rewrite a file, or cancel, at a chosen moment of the run. Helpers below build or parse archives
 * byte by byte, so that layouts and hostile names can be checked without going through the
 * component.
 */
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StoredZip.h"
#include "tests/support/TestMachine.h"
#include "zip/ZipMaster.h"
#include "zip/ZipMessages.h"
#include "tests/zip/ZipTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <tuple>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include <zlib.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::noise;
using kvr::test::readAll;
using kvr::test::Recorder;
using kvr::test::runTool;
using platform::AskedQuestion;
using platform::Dialogs;
using platform::MsgType;

namespace {

// Returns the inode number of a native path, or 0 when stat fails; tests compare it with the inode
// the IsHeldOpen hook receives, to pick out the one file they act on.
quint64 inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every test starts from the same tree under C:\Data: four files at the top (one hidden by its
// leading dot) and two in Sub. So with recursion and without hidden files, an add of C:\Data\*.*
// yields five entries.
class ZipMasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.writeFile(QStringLiteral("C:\\Data\\readme.txt"), QByteArray("hello world\n").repeated(200));
        m.writeFile(QStringLiteral("C:\\Data\\notes.log"), "log line\n");
        m.writeFile(QStringLiteral("C:\\Data\\picture.png"), noise(5000, 1));
        m.writeFile(QStringLiteral("C:\\Data\\Sub\\deep.txt"), QByteArray("deep text ").repeated(100));
        m.writeFile(QStringLiteral("C:\\Data\\Sub\\skip.tmp"), "temporary");
        m.writeFile(QStringLiteral("C:\\Data\\.hidden.txt"), "hidden");
        // The recorder is attached before any run so it sees every event; Unattended keeps dialogs
        // from being asked unless a test turns it off and queues answers with Dialogs::pushAnswer.
        rec.attach(z);
        z.Unattended = true;
        z.Verbose = true;
    }

    // Maps a DOS-style path of the simulated machine to the real host path, for Qt calls and
    // outside tools that cannot take the DOS form.
    QString native(const QString& dos) const { return platform::nativePath(dos); }

    // Sorted case-insensitively, so expectations list Data\readme.txt before Data\Sub\deep.txt;
    // the names keep the backslashes the component reports.
    QStringList names() const
    {
        QStringList out;
        for (const ZipDirEntry& e : z.ZipContents())
            out.append(e.FileName);
        out.sort(Qt::CaseInsensitive);
        return out;
    }

    // Every add of this helper goes to C:\Work\arch.zip, whose folder the caller must create
    // first; specs and exclusions replace those of an earlier run, so an empty excl clears earlier
    // exclusions.
    int addAll(AddOpts options, const QStringList& specs, const QStringList& excl = {})
    {
        z.SetFileName(QStringLiteral("C:\\Work\\arch.zip"));
        z.AddOptions = options;
        z.FSpecArgs = specs;
        z.FSpecArgsExcl = excl;
        return z.Add();
    }

    // unzip -t and 7z t both accept the archive (given its password, if any).
    static void expectPeersAccept(const QString& arch, const QString& password = {})
    {
        // unzip takes the password as a separate argument after -P, while 7z wants it joined to
        // -p; an empty password adds no argument to either tool.
        const QStringList unzipPassword = password.isEmpty() ? QStringList() : QStringList{QStringLiteral("-P"), password};
        const QStringList sevenPassword = password.isEmpty() ? QStringList() : QStringList{QStringLiteral("-p") + password};
        const auto u = runTool(QStringLiteral("unzip"), unzipPassword + QStringList{QStringLiteral("-t"), arch});
        EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
        const auto s = runTool(QStringLiteral("7z"), QStringList{QStringLiteral("t")} + sevenPassword + QStringList{arch});
        EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    }

    test::TestMachine m;
    TZipMaster z;
    Recorder rec;
};

// The table is checked at its bounds: the first and last identifiers have texts and the
// identifiers just outside them have none, so an unknown identifier gives an empty text.
TEST(ZipMessages, TableHoldsNinetyEightTextsFrom10101To11047)
{
    EXPECT_EQ(messageCount(), 98);
    EXPECT_FALSE(messageText(10101).isEmpty());
    EXPECT_FALSE(messageText(11047).isEmpty());
    EXPECT_TRUE(messageText(10100).isEmpty());
    EXPECT_TRUE(messageText(11048).isEmpty());
    // The interface is English, the password texts too.
    for (const int id : {msg::PasswordCaption, msg::PasswordEnter, msg::PasswordConfirm, msg::PasswordMismatch,
                         msg::PasswordWrong, msg::PasswordNeeded, msg::PasswordEnterFor})
        EXPECT_TRUE(messageText(id).contains(QStringLiteral("assword"))) << messageText(id).toStdString();
    EXPECT_EQ(messageText(msg::PasswordWrong).arg(QStringLiteral("a.txt")), QStringLiteral("Wrong password for a.txt"));
    // Dropping the first 15 characters of the not-found text leaves the file name.
    EXPECT_EQ(messageText(msg::FileNotFound).arg(QStringLiteral("C:\\x.txt")).mid(15), QStringLiteral("C:\\x.txt"));
}

TEST_F(ZipMasterTest, AddsWithPathsAndPeersAcceptTheArchive)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // AddHiddenFiles brings .hidden.txt in, giving all six files; with AddDirNames the stored
    // names keep the folder below the drive, as in Data\Sub\deep.txt.
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddHiddenFiles, {QStringLiteral("C:\\Data\\*.*")}), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Data\\.hidden.txt"), QStringLiteral("Data\\notes.log"),
                                    QStringLiteral("Data\\picture.png"), QStringLiteral("Data\\readme.txt"),
                                    QStringLiteral("Data\\Sub\\deep.txt"), QStringLiteral("Data\\Sub\\skip.tmp")}));
    EXPECT_EQ(z.SuccessCnt(), 6);
    expectPeersAccept(native(QStringLiteral("C:\\Work\\arch.zip")));
    // The png is stored, the text compressed.
    for (const ZipDirEntry& e : z.ZipContents()) {
        if (e.FileName.endsWith(QStringLiteral(".png"))) {
            // Equal compressed and uncompressed sizes show the png was stored; the repeated readme
            // text must instead shrink to under a quarter of its size.
            EXPECT_EQ(e.CompressedSize, e.UncompressedSize);
        }
        if (e.FileName.endsWith(QStringLiteral("readme.txt"))) {
            EXPECT_LT(e.CompressedSize, e.UncompressedSize / 4);
        }
        EXPECT_NE(e.DateTime, 0u);
    }
    // Round trip through our extraction.
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrDirNames;
    // With FSpecArgs cleared Extract takes every entry, which the count of six confirms.
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(z.SuccessCnt(), 6);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\Data\\Sub\\deep.txt"))),
              readAll(native(QStringLiteral("C:\\Data\\Sub\\deep.txt"))));
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\Data\\picture.png"))), noise(5000, 1));
    // The extracted file gets the source file's DOS date and time back, not the moment of
    // extraction.
    EXPECT_EQ(platform::fileDosDateTime(QStringLiteral("C:\\Out\\Data\\readme.txt")),
              platform::fileDosDateTime(QStringLiteral("C:\\Data\\readme.txt")));
}

TEST_F(ZipMasterTest, MaskFiltersSubFoldersAndExclusionsApplyEverywhere)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // The mask applies in every sub-folder; hidden files stay out without AddHiddenFiles.
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Data\\*.txt")}), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Data\\readme.txt"), QStringLiteral("Data\\Sub\\deep.txt")}));

    // Without recursion the sub-folder stays out; without AddDirNames only names are stored.
    QFile::remove(native(QStringLiteral("C:\\Work\\arch.zip")));
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Data\\*.*")}), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("notes.log"), QStringLiteral("picture.png"), QStringLiteral("readme.txt")}));

    // A mask alone and a folder with a mask exclude across every include spec.
    QFile::remove(native(QStringLiteral("C:\\Work\\arch.zip")));
    // Sub\*.tmp is both included by the second spec and excluded; the exclusion wins, and *.log
    // drops notes.log found by the first spec, leaving three entries.
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs,
                     {QStringLiteral("C:\\Data\\*.*"), QStringLiteral("C:\\Data\\Sub\\*.tmp")},
                     {QStringLiteral("*.log"), QStringLiteral("C:\\Data\\Sub\\*.tmp")}),
              0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Data\\picture.png"), QStringLiteral("Data\\readme.txt"),
                                    QStringLiteral("Data\\Sub\\deep.txt")}));
}

TEST_F(ZipMasterTest, AccentedNamesSurviveTheRoundTrip)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // The accented name goes in as a QString; the listing below must show it in UTF-8 with forward
    // slashes, as unzip -l prints it.
    m.writeFile(QStringLiteral("C:\\Accents\\Données été.txt"), "accents");
    EXPECT_EQ(addAll(AddOpts(AddDirNames), {QStringLiteral("C:\\Accents\\*.*")}), 0);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Accents\\Données été.txt")});
    const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), native(QStringLiteral("C:\\Work\\arch.zip"))});
    EXPECT_TRUE(u.output.contains(QStringLiteral("Accents/Données été.txt"))) << u.output.toStdString();
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    // ExtrOpts() lacks ExtrDirNames, so the folder part is dropped and the file lands directly
    // under C:\Out.
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs = {QStringLiteral("*.txt")};
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\Données été.txt"))), QByteArray("accents"));
}

TEST_F(ZipMasterTest, TheArchiveIsNeverAddedToItself)
{
    // The archive lies inside the folder being added, so its own file matches C:\Data\*.*; without
    // recursion the search sees the three visible files plus self.zip.
    z.SetFileName(QStringLiteral("C:\\Data\\self.zip"));
    z.AddOptions = AddDirNames;
    z.FSpecArgs = {QStringLiteral("C:\\Data\\*.*")};
    ASSERT_EQ(z.Add(), 0);
    // Three entries show self.zip was left out of the first add.
    ASSERT_EQ(z.Count(), 3);
    // The update finds self.zip as an existing file as well; the unchanged list proves it is left
    // out again rather than stored.
    z.AddOptions = AddOpts(AddDirNames) | AddUpdate;
    ASSERT_EQ(z.Add(), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Data\\notes.log"), QStringLiteral("Data\\picture.png"),
                                    QStringLiteral("Data\\readme.txt")}));
}

TEST_F(ZipMasterTest, RelativeSpecsStorePathsFromTheCurrentFolder)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // The current folder is put back right after the add, before any check, so a failing
    // expectation cannot leave later tests running from C:\Data.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(native(QStringLiteral("C:\\Data")));
    const int r = addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("*.txt")});
    QDir::setCurrent(saved);
    EXPECT_EQ(r, 0);
    // Relative specs store names from the current folder, without the Data part, and recursion
    // reaches Sub; .hidden.txt stays out, and notes.log and the png do not match the mask.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("readme.txt"), QStringLiteral("Sub\\deep.txt")}));
}

TEST_F(ZipMasterTest, RootDirStandsForTheCurrentFolder)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    const QString before = QDir::currentPath();
    // RootDir is set instead of the process's current folder; the check on currentPath below shows
    // the add leaves the process's folder untouched.
    z.RootDir = QStringLiteral("C:\\Data\\");
    // Relative includes and exclusions with a folder part count from RootDir.
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("*.txt"), QStringLiteral("Sub\\*.tmp")},
                     {QStringLiteral("Sub\\deep.txt")}),
              0);
    EXPECT_EQ(QDir::currentPath(), before);
    // readme.txt comes from the relative include, Sub\skip.tmp from the second include, and
    // Sub\deep.txt is dropped by the exclusion counted from RootDir.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("readme.txt"), QStringLiteral("Sub\\skip.tmp")}));
}

TEST_F(ZipMasterTest, EventsComeInOrderWithNotFoundAndNoArchiveCodes)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // gone.txt does not exist: it yields a not-found message, but the add still returns 0 with
    // readme.txt stored.
    EXPECT_EQ(addAll(AddOpts(AddDirNames), {QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("C:\\Data\\gone.txt")}), 0);
    // Progress: totals first, then one NewFile per file, the batch end last.
    QList<int> kinds;
    // ProgressUpdate events are checked separately below, only for being present, so they are
    // filtered out of the ordered sequence.
    for (const auto& e : rec.events)
        if (e.kind == QStringLiteral("progress") && e.type != ProgressUpdate)
            kinds.append(e.type);
    // A single NewFile, since only readme.txt of the two specs exists.
    EXPECT_EQ(kinds, (QList<int>{TotalFiles2Process, TotalSize2Process, NewFile, EndOfBatch}));
    const auto missing = rec.messages(code::FileNotFound);
    ASSERT_EQ(missing.size(), 1);
    // The first 15 characters are the fixed part of the text, as the message-table test checks, so
    // what remains is the spec as given.
    EXPECT_EQ(missing.first().text.mid(15), QStringLiteral("C:\\Data\\gone.txt"));
    EXPECT_EQ(rec.progressCount(ProgressUpdate) > 0, true);

    // Nothing to add into a new archive: no archive, code 852237.
    rec.events.clear();
    // The same component moves to another archive name; a mask that matches nothing leaves nothing
    // to write.
    z.SetFileName(QStringLiteral("C:\\Work\\none.zip"));
    z.FSpecArgs = {QStringLiteral("C:\\Data\\*.nothing")};
    EXPECT_EQ(z.Add(), code::NoArchiveCreated);
    EXPECT_EQ(rec.messages(code::NoArchiveCreated).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(native(QStringLiteral("C:\\Work\\none.zip"))));
}

TEST_F(ZipMasterTest, ErrorsAreShownOnlyWhenNotUnattended)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // Unattended from SetUp: the missing file is reported through the recorder only, and no dialog
    // is asked.
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Data\\gone.txt"), QStringLiteral("C:\\Data\\readme.txt")}), 0);
    EXPECT_TRUE(test::askedTexts().isEmpty());
    z.Unattended = false;
    z.Verbose = true;
    // One answer is queued for the single error dialog expected; information messages produce no
    // dialog, so no more answers are needed.
    Dialogs::pushAnswer(QStringLiteral("ok"));
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Data\\gone.txt"), QStringLiteral("C:\\Data\\readme.txt")}), 0);
    EXPECT_EQ(test::askedTexts(), QStringList{QStringLiteral("File not found C:\\Data\\gone.txt")});  // information is not shown
    EXPECT_EQ(Dialogs::askedQuestions().constFirst().type, MsgType::Error);
}

TEST_F(ZipMasterTest, InformationWithoutTextsKeepsItsCodesAndErrorsKeepTheirTexts)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // Three specs giving one not-found error and several information messages, with recursion but
    // without folder names.
    const QStringList specs{QStringLiteral("C:\\Data\\gone.txt"), QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("C:\\Data\\Sub\\*.*")};
    ASSERT_EQ(addAll(AddRecurseDirs, specs), 0);
    // The full event list of this run, texts included, is kept to compare with a second identical
    // run without information texts.
    const QList<test::Event> told = rec.events;
    ASSERT_GE(rec.messages(code::Info).size(), 3);
    // The archive is removed so that the second run writes a new one and produces the same events
    // rather than those of an update.
    ASSERT_TRUE(QFile::remove(native(QStringLiteral("C:\\Work\\arch.zip"))));
    rec.events.clear();
    z.InfoTexts = false;
    ASSERT_EQ(addAll(AddRecurseDirs, specs), 0);
    // The same number of events in the same order: only the texts of information messages are
    // emptied, while errors and progress keep theirs.
    ASSERT_EQ(rec.events.size(), told.size());
    for (qsizetype i = 0; i < told.size(); ++i) {
        const test::Event& e = rec.events.at(i);
        EXPECT_EQ(e.kind, told.at(i).kind) << i;
        EXPECT_EQ(e.type, told.at(i).type) << i;
        EXPECT_EQ(e.text, e.kind == QStringLiteral("message") && e.type == code::Info ? QString() : told.at(i).text) << i;
    }
    EXPECT_EQ(rec.messages(code::FileNotFound).size(), 1);
    // Without AddDirNames the names come out bare: deep.txt and skip.tmp from Sub, readme.txt from
    // the top.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("deep.txt"), QStringLiteral("readme.txt"), QStringLiteral("skip.tmp")}));
}

TEST_F(ZipMasterTest, UpdateReplacesOnlyChangedFilesAndAddsNewOnes)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Data\\*.*")}), 0);
    // Five entries: the six files of SetUp less the hidden one.
    ASSERT_EQ(z.Count(), 5);
    // Change one file (newer time), add one.
    m.writeFile(QStringLiteral("C:\\Data\\readme.txt"), "changed");
    QFile f(native(QStringLiteral("C:\\Data\\readme.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The new content is dated a minute ahead, well past the two-second step of DOS times, so the
    // update sees it as newer than its entry.
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    m.writeFile(QStringLiteral("C:\\Data\\Sub\\new.txt"), "new");
    QFile old(native(QStringLiteral("C:\\Data\\Sub\\deep.txt")));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // An older version put back: its time differs from its entry's, so it is stored again.
    old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    old.close();
    rec.events.clear();
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddUpdate, {QStringLiteral("C:\\Data\\*.*")}), 0);
    // newFiles lists the files announced for writing: the changed readme, the back-dated deep.txt
    // and the new new.txt; the other two entries are kept as they were.
    QStringList touched = rec.newFiles();
    touched.sort(Qt::CaseInsensitive);
    EXPECT_EQ(touched, (QStringList{QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("C:\\Data\\Sub\\deep.txt"),
                                    QStringLiteral("C:\\Data\\Sub\\new.txt")}));
    EXPECT_EQ(z.SuccessCnt(), 3);
    // Six entries: the five kept or replaced plus new.txt.
    EXPECT_EQ(z.Count(), 6);
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrDirNames;
    // Only the replaced entry is extracted, to show that it holds the new content.
    z.FSpecArgs = {QStringLiteral("Data\\readme.txt")};
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\Data\\readme.txt"))), QByteArray("changed"));
    const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(QStringLiteral("C:\\Work\\arch.zip"))});
    EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
}

// Without an extended time in the entry (an archive of zip -X), the DOS time and the size decide:
// a file of another size is stored again though its time is the same, one of the same size and
// time is kept. What the add writes carries the time to the second.
TEST_F(ZipMasterTest, UpdateWithoutAnExtendedTimeComparesTheDosTimeAndTheSize)
{
    const qint64 odd = (QDateTime::currentSecsSinceEpoch() - 7200) | 1;  // between two DOS times
    // Sets both access and modification time to odd through utimensat on the native path; a
    // failing call aborts the calling test through ASSERT_NO_FATAL_FAILURE.
    const auto setTime = [&](const QString& dos) {
        const struct timespec times[2] = {{odd, 0}, {odd, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native(dos)).constData(), times, 0), 0);
    };
    // All four files that zip will store get the same odd time before the archive is made.
    for (const char* name : {"C:\\Data\\readme.txt", "C:\\Data\\notes.log", "C:\\Data\\picture.png", "C:\\Data\\Sub\\deep.txt"})
        ASSERT_NO_FATAL_FAILURE(setTime(QString::fromLatin1(name)));
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-qrX"), native(QStringLiteral("C:\\Work\\arch.zip")), QStringLiteral("Data"),
                                              QStringLiteral("-x"), QStringLiteral("*.tmp"), QStringLiteral("*/.hidden.txt")},
                      native(QStringLiteral("C:\\")))
                  .exitCode,
              0);
    // readme.txt changes size while notes.log keeps its nine bytes with other letters; both get
    // the odd time back, so only the size can tell them from their entries.
    m.writeFile(QStringLiteral("C:\\Data\\readme.txt"), "shorter now");
    m.writeFile(QStringLiteral("C:\\Data\\notes.log"), "LOG LINE\n");  // the same size
    ASSERT_NO_FATAL_FAILURE(setTime(QStringLiteral("C:\\Data\\readme.txt")));
    ASSERT_NO_FATAL_FAILURE(setTime(QStringLiteral("C:\\Data\\notes.log")));
    rec.events.clear();
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddUpdate, {QStringLiteral("C:\\Data\\*.*")}, {QStringLiteral("*.tmp")}), 0);
    // Only readme.txt is written again; notes.log's change goes unseen because its size and DOS
    // time match.
    EXPECT_EQ(rec.newFiles(), QStringList{QStringLiteral("C:\\Data\\readme.txt")});
    for (const ZipDirEntry& e : z.ZipContents()) {
        if (e.FileName == QStringLiteral("Data\\readme.txt")) {
            // The rewritten entry records the odd second exactly, which a DOS time alone could not
            // hold.
            EXPECT_EQ(e.ModTime, odd);
        }
    }
    expectPeersAccept(native(QStringLiteral("C:\\Work\\arch.zip")));
}

// One case per archive maker and per whether the file changes before the update; name becomes the
// test's suffix.
struct RawNameCase {
    const char* name;
    bool infoZip;  // the archive is made by Info-ZIP's zip, else by the component
    bool changed;
};
class ZipUpdateRawName : public ZipMasterTest, public ::testing::WithParamInterface<RawNameCase> {};

// A file whose name is not UTF-8 (Latin-1 bytes) is found by an update under the very bytes its
// entry was stored under: kept when it is unchanged, its entry replaced by the new bytes when it
// changed; never refused as a name already there, never a second entry.
TEST_P(ZipUpdateRawName, AFileNamedInLatin1IsKeptOrReplacedUnderItsStoredBytes)
{
    const RawNameCase& c = GetParam();
    const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
    QDir().mkpath(native(QStringLiteral("C:\\Src")));
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // The Latin-1 name is built as raw bytes appended to the encoded folder path, so no conversion
    // through QString can turn it into UTF-8.
    const QByteArray latin = QFile::encodeName(native(QStringLiteral("C:\\Src"))) + "/caf\xe9.txt";
    // Both files are dated an hour back, so that the second version, dated a minute later, is
    // newer than the first.
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeNamed(latin, "the first version\n", hourAgo));
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeNamed(QFile::encodeName(native(QStringLiteral("C:\\Src\\plain.txt"))), "plain\n", hourAgo));
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    if (c.infoZip) {
        ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-qr"), arch, QStringLiteral("Src")}, native(QStringLiteral("C:\\"))).exitCode,
                  0);
    } else {
        ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Src\\*.*")}), 0);
    }
    // storedEntries gives each entry's name as bytes with its data; after the update the archive
    // must hold this list, changed only in the data of the Latin-1 entry.
    QList<std::pair<QByteArray, QByteArray>> expected = kvr::test::storedEntries(arch);
    ASSERT_TRUE(expected.contains(std::pair<QByteArray, QByteArray>("Src/caf\xe9.txt", "the first version\n")));
    if (c.changed) {
        // The second version is longer and later, so both its size and its time show the change.
        ASSERT_NO_FATAL_FAILURE(kvr::test::writeNamed(latin, "the second version, longer\n", hourAgo + 60));
        for (auto& [name, data] : expected)
            if (name == "Src/caf\xe9.txt")
                data = "the second version, longer\n";
    }

    rec.events.clear();
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddUpdate, {QStringLiteral("C:\\Src\\*.*")}), 0);
    // The streamed text is built only when the check fails, so first() is never called on an empty
    // list.
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();
    EXPECT_EQ(rec.newFiles().size(), c.changed ? 1 : 0) << rec.newFiles().join(u' ').toStdString();
    // Names compared as bytes must match exactly: no second entry under a re-encoded name.
    EXPECT_EQ(kvr::test::storedEntries(arch), expected);
    expectPeersAccept(arch);
    // Restored, the files are the source's.
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrDirNames;
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    // diff -r compares names and contents, so the Latin-1 file must come back under its original
    // bytes.
    const auto d = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), native(QStringLiteral("C:\\Src")), native(QStringLiteral("C:\\Out\\Src"))});
    EXPECT_EQ(d.exitCode, 0) << d.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Makers, ZipUpdateRawName,
                         ::testing::Values(RawNameCase{"OursUnchanged", false, false}, RawNameCase{"OursChanged", false, true},
                                           RawNameCase{"InfoZipUnchanged", true, false}, RawNameCase{"InfoZipChanged", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file the archive cannot take is named, with the cause. libzip refuses a Latin-1 name whose
// code page 437 reading is the UTF-8 name of an entry already there ("caf\xe9" read so is "cafΘ").
TEST_F(ZipMasterTest, AFileTheArchiveRefusesIsNamedWithTheCause)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    m.writeFile(QStringLiteral("C:\\Src\\caf\u0398.txt"), "utf-8 name");
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Src\\*.*")}), 0);
    ASSERT_NO_FATAL_FAILURE(
        kvr::test::writeNamed(QFile::encodeName(native(QStringLiteral("C:\\Src"))) + "/caf\xe9.txt", "latin-1 name", QDateTime::currentSecsSinceEpoch()));
    rec.events.clear();
    // The result is not checked: only the message naming the refused file and its cause matters.
    addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddUpdate, {QStringLiteral("C:\\Src\\*.*")});
    const auto refused = rec.messages(msg::CannotWriteArchive);
    ASSERT_EQ(refused.size(), 1);
    // The file name appears with the refused byte written out as \xE9, followed by libzip's cause.
    EXPECT_EQ(refused.first().text, messageText(msg::CannotWriteArchive)
                                        .arg(QStringLiteral("C:\\Work\\arch.zip"), QStringLiteral("C:\\Src\\caf\\xE9.txt: File already exists")));
}

struct KeptDamageCase {
    const char* name;
    bool sourceKept;
    bool sourceChanged = false;  // written again anyway: neither stored again nor left damaged
};
class ZipUpdateDamaged : public ZipMasterTest, public ::testing::WithParamInterface<KeptDamageCase> {};

// An update reads the entries it keeps against their CRC: a damaged one whose file is there is
// stored again; one whose file is gone stays, named in DamagedEntries(); one whose file changed
// is written as any changed file.
TEST_P(ZipUpdateDamaged, KeptEntriesAreCheckedAndADamagedOneStoredAgain)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    const AddOpts update = AddOpts(AddDirNames) | AddRecurseDirs | AddUpdate;
    ASSERT_EQ(addAll(update, {QStringLiteral("C:\\Data\\*.*")}), 0);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    // The png's entry is damaged so that reading it fails its CRC, as the StoredAgain problem text
    // below shows.
    ASSERT_TRUE(test::damageEntry(arch, "Data/picture.png"));
    if (!GetParam().sourceKept) {
        ASSERT_TRUE(QFile::remove(native(QStringLiteral("C:\\Data\\picture.png"))));
    }
    if (GetParam().sourceChanged)
        m.writeFile(QStringLiteral("C:\\Data\\picture.png"), noise(7000, 2));
    rec.events.clear();
    EXPECT_EQ(addAll(update, {QStringLiteral("C:\\Data\\*.*")}), 0);
    if (GetParam().sourceChanged) {
        // A changed file is written as any changed file; its old entry's damage is listed neither
        // as stored again nor as damaged.
        EXPECT_EQ(rec.newFiles(), QStringList{QStringLiteral("C:\\Data\\picture.png")});
        EXPECT_TRUE(z.StoredAgain().isEmpty());
        EXPECT_TRUE(z.DamagedEntries().isEmpty());
        expectPeersAccept(arch);
    } else if (GetParam().sourceKept) {
        // The unchanged file is still announced, since its damaged entry is replaced from it, and
        // the replacement is listed in StoredAgain with the CRC cause.
        EXPECT_EQ(rec.newFiles(), QStringList{QStringLiteral("C:\\Data\\picture.png")});
        ASSERT_EQ(z.StoredAgain().size(), 1);
        EXPECT_EQ(z.StoredAgain().first().problem, QStringLiteral("CRC error in Data\\picture.png"));
        EXPECT_TRUE(z.DamagedEntries().isEmpty());
        expectPeersAccept(arch);
    } else {
        // With its file gone the damaged entry cannot be replaced: nothing is written, and the
        // entry is named in DamagedEntries under its stored name with backslashes.
        EXPECT_TRUE(rec.newFiles().isEmpty());
        EXPECT_TRUE(z.StoredAgain().isEmpty());
        ASSERT_EQ(z.DamagedEntries().size(), 1);
        EXPECT_EQ(z.DamagedEntries().first().name, QStringLiteral("Data\\picture.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ZipUpdateDamaged,
                         ::testing::Values(KeptDamageCase{"FileThere", true}, KeptDamageCase{"FileGone", false},
                                           KeptDamageCase{"FileChanged", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LaterAddCase {
    const char* name;
    bool fileChanged;  // the damaged entry's file changed too: it is written again anyway
};
class ZipLaterAdd : public ZipMasterTest, public ::testing::WithParamInterface<LaterAddCase> {};

// Adds of one job to one archive, each of its own folder (as a query file's lines are): the first
// finds the damaged entry of the second's folder, which the second writes again, so that none is
// left; the archive is read once for all of them.
TEST_P(ZipLaterAdd, ADamagedEntryFoundByOneAddIsWrittenByTheAddOfItsFile)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    const AddOpts update = AddOpts(AddDirNames) | AddRecurseDirs | AddUpdate;
    ASSERT_EQ(addAll(update, {QStringLiteral("C:\\Data\\*.*")}), 0);
    ASSERT_TRUE(test::damageEntry(native(QStringLiteral("C:\\Work\\arch.zip")), "Data/Sub/deep.txt", 8));
    // The first add drops AddRecurseDirs, so C:\Data\Sub is not searched and the damaged
    // Sub\deep.txt can only be noted, not rewritten.
    z.AddOptions = update & ~AddOpts(AddRecurseDirs);
    z.FSpecArgs = {QStringLiteral("C:\\Data\\*.*")};
    EXPECT_EQ(z.Add(), 0);
    ASSERT_EQ(z.DamagedEntries().size(), 1);
    EXPECT_EQ(z.DamagedEntries().first().name, QStringLiteral("Data\\Sub\\deep.txt"));
    // When the file changed, the second add writes it as a changed file rather than as a repair,
    // so StoredAgain stays empty then.
    if (GetParam().fileChanged)
        m.writeFile(QStringLiteral("C:\\Data\\Sub\\deep.txt"), "a new version");
    // The second add of the same job covers Sub; its search finds deep.txt and writes it again,
    // which clears DamagedEntries.
    z.FSpecArgs = {QStringLiteral("C:\\Data\\Sub\\*.*")};
    rec.events.clear();
    EXPECT_EQ(z.Add(), 0);
    EXPECT_EQ(rec.newFiles(), QStringList{QStringLiteral("C:\\Data\\Sub\\deep.txt")});
    EXPECT_EQ(z.StoredAgain().size(), GetParam().fileChanged ? 0 : 1);
    EXPECT_TRUE(z.DamagedEntries().isEmpty());
    expectPeersAccept(native(QStringLiteral("C:\\Work\\arch.zip")));
}

INSTANTIATE_TEST_SUITE_P(Files, ZipLaterAdd,
                         ::testing::Values(LaterAddCase{"Unchanged", false}, LaterAddCase{"Changed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case gives the options, a single spec, its exclusions, and the sorted folder entries unzip
// must list, in forward-slash form with the trailing slash.
struct FolderEntriesCase {
    const char* name;
    AddOpts options;
    const char* spec;
    QStringList exclusions;
    QStringList folders;  // the folder entries stored
};
class ZipFolderEntries : public ZipMasterTest, public ::testing::WithParamInterface<FolderEntriesCase> {};

// A folder below the spec's that gives no file to the archive (empty, nested empty, or holding
// only excluded files) is stored as a folder entry with its bits, as zip -r stores it, when
// sub-folders and folder names are asked for and the mask takes every name; a folder that gives
// files, the spec's own folder and an excluded folder get none. Files alone are counted.
TEST_P(ZipFolderEntries, FoldersThatGiveNoFileGetAnEntry)
{
    const FolderEntriesCase& c = GetParam();
    for (const char* folder : {"C:\\Data\\Empty", "C:\\Data\\Nest\\Inner", "C:\\Data\\OnlyTmp"})
        QDir().mkpath(native(QString::fromLatin1(folder)));
    m.writeFile(QStringLiteral("C:\\Data\\OnlyTmp\\x.tmp"), "left out");
    ::chmod(QFile::encodeName(native(QStringLiteral("C:\\Data\\Empty"))).constData(), 0700);
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(c.options, {QString::fromLatin1(c.spec)}, c.exclusions), 0);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    // unzip -Z1 prints one name per line; the names ending in a slash are the folder entries.
    const QStringList listed = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), arch}).output.split(u'\n', Qt::SkipEmptyParts);
    QStringList folders = listed.filter(QRegularExpression(QStringLiteral("/$")));
    folders.sort();
    EXPECT_EQ(folders, c.folders);
    EXPECT_EQ(z.SuccessCnt(), z.Count());  // every file, and nothing else
    expectPeersAccept(arch);
    if (c.folders.contains(QStringLiteral("Data/Empty/"))) {
        const QString listing = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), arch}).output;
        // drwx------ is how the listing shows the 0700 folder; this is checked only when that
        // entry is expected.
        EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("drwx------ .* Data/Empty/")))) << listing.toStdString();
    }
}

// EveryName stores all four hollow folders; ExcludedFolder drops both Nest entries by excluding
// C:\Data\Nest; MaskPickingFiles gets none, as *.txt does not take every name; the last two lack
// recursion or folder names.
INSTANTIATE_TEST_SUITE_P(
    Specs, ZipFolderEntries,
    ::testing::Values(
        FolderEntriesCase{"EveryName", AddOpts(AddDirNames) | AddRecurseDirs, "C:\\Data\\*.*", {QStringLiteral("*.tmp")},
                          {QStringLiteral("Data/Empty/"), QStringLiteral("Data/Nest/"), QStringLiteral("Data/Nest/Inner/"),
                           QStringLiteral("Data/OnlyTmp/")}},
        FolderEntriesCase{"ExcludedFolder", AddOpts(AddDirNames) | AddRecurseDirs, "C:\\Data\\*.*",
                          {QStringLiteral("*.tmp"), QStringLiteral("C:\\Data\\Nest")},
                          {QStringLiteral("Data/Empty/"), QStringLiteral("Data/OnlyTmp/")}},
        FolderEntriesCase{"MaskPickingFiles", AddOpts(AddDirNames) | AddRecurseDirs, "C:\\Data\\*.txt", {}, {}},
        FolderEntriesCase{"NoSubFolders", AddOpts(AddDirNames), "C:\\Data\\*.*", {}, {}},
        FolderEntriesCase{"NoFolderNames", AddOpts(AddRecurseDirs), "C:\\Data\\*.*", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpecListCase {
    const char* name;
    // The specs in the order they are added, each given as spec, root folder (empty for none) and
    // recursion flag.
    QList<TZipMaster::AddSpec> specs;
    // C:\Data\Many holds 1,500 files, and C:\Other\Data\Many\f000.txt another first one: its
    // entry is written while the search goes on, before a later spec takes its place.
    bool many = false;
    // The files stored under two names, by two specs: announced once for each entry.
    int storedTwice = 0;
};
class ZipSpecList : public ZipMasterTest, public ::testing::WithParamInterface<SpecListCase> {
protected:
    // What makes two archives' entries the same for this test: name, size, CRC and time, compared
    // as a whole by the defaulted ==.
    struct Entry {
        QString name;
        qint64 size;
        quint32 crc;
        qint64 time;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries() const
    {
        std::vector<Entry> out;
        for (const ZipDirEntry& e : z.ZipContents())
            out.push_back({e.FileName, e.UncompressedSize, e.CRC32, e.ModTime});
        // Sorted by name, so archives written in different orders compare equal.
        std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return out;
    }
};

// An add of a list of specs, each from its own folder with its own sub-folder flag, leaves the
// archive a run of adds, one per spec, leaves (a file named twice is stored once, a later file
// under an earlier one's stored name takes its place, folders that give nothing get entries),
// with the same count of files, and writes it once.
TEST_P(ZipSpecList, AListOfSpecsIsWrittenOnceAsOneAddPerSpecWouldWriteIt)
{
    m.writeFile(QStringLiteral("C:\\Data\\Sub\\readme.txt"), "another readme");
    if (GetParam().many) {
        for (int i = 0; i < 1500; ++i)
            m.writeFile(QStringLiteral("C:\\Data\\Many\\f%1.txt").arg(i, 4, 10, QChar(u'0')), QByteArray("file ").repeated(i + 1));
        m.writeFile(QStringLiteral("C:\\Other\\Data\\Many\\f0000.txt"), "the first file, from another folder");
    }
    // An empty folder, so the folder-entry rule applies in both archives.
    QDir().mkpath(native(QStringLiteral("C:\\Data\\Empty")));
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    const QList<TZipMaster::AddSpec>& specs = GetParam().specs;

    z.SetFileName(QStringLiteral("C:\\Work\\each.zip"));
    int eachCount = 0;
    // The reference: one Add per spec into each.zip, the first creating it and each later one an
    // update, with that spec's root folder and recursion; SuccessCnt is summed over the adds.
    for (const TZipMaster::AddSpec& s : specs) {
        z.RootDir = s.rootDir;
        z.AddOptions = AddOpts(AddDirNames);
        z.AddOptions.setFlag(AddRecurseDirs, s.recurseDirs);
        z.AddOptions.setFlag(AddUpdate, QFileInfo::exists(native(QStringLiteral("C:\\Work\\each.zip"))));
        z.FSpecArgs = {s.spec};
        z.Add();
        eachCount += z.SuccessCnt();
    }
    const std::vector<Entry> each = entries();
    ASSERT_FALSE(each.empty());

    // Then the whole list goes into a new list.zip in one Add; FSpecArgs is cleared so only
    // FSpecList drives the search.
    z.SetFileName(QStringLiteral("C:\\Work\\list.zip"));
    z.FSpecArgs.clear();
    z.AddOptions = AddOpts(AddDirNames);
    z.FSpecList = specs;
    rec.events.clear();
    int seen = 0;
    std::vector<Entry> expected = each;
    int expectedCount = eachCount;
    if (GetParam().many) {
        // The search waits a moment once well into the folder: the compressors are done with
        // its first files, whose entries are then written before the search goes on. One file
        // goes once found: it is named once, though the archive is written twice.
        const QString gone = native(QStringLiteral("C:\\Data\\Many\\f0500.txt"));
        // The inode is taken before the add, so the hook can recognise the file when the search
        // finds it.
        const quint64 goneInode = inodeOf(gone);
        z.IsHeldOpen = [gone, goneInode, &seen](quint64, quint64 inode) {
            if (inode == goneInode)
                QFile::remove(gone);
            if (++seen == 1000)
                QThread::msleep(300);
            return false;
        };
        // The file removed during the add must be missing from the one-pass archive and from its
        // count, while each.zip holds it.
        std::erase_if(expected, [](const Entry& e) { return e.name == QStringLiteral("Data\\Many\\f0500.txt"); });
        --expectedCount;
    }
    EXPECT_EQ(z.Add(), 0);
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(z.SuccessCnt(), expectedCount);
    EXPECT_EQ(rec.messages(msg::FileVanished).size(), GetParam().many ? 1 : 0);
    // A single EndOfBatch: the whole list is one batch.
    EXPECT_EQ(rec.progressCount(EndOfBatch), 1);
    expectPeersAccept(native(QStringLiteral("C:\\Work\\list.zip")));
    // Each entry's file is announced once and counted once, however the archive was written.
    const QStringList added = rec.newFiles();
    // Each file is announced once, except those stored under two names:
    // AFolderAndItsCopyFromWithin announces six files twice, so the list holds twelve paths for
    // six distinct files.
    EXPECT_EQ(added.size(), QSet<QString>(added.cbegin(), added.cend()).size() + GetParam().storedTwice);
    qint64 totalFiles = -1;
    for (const auto& e : rec.events)
        if (e.kind == QStringLiteral("progress") && e.type == TotalFiles2Process)
            totalFiles = e.size;
    // The last TotalFiles2Process total must equal the files announced, so a file stored under two
    // names counts twice in it too.
    EXPECT_EQ(totalFiles, added.size());
    if (GetParam().many) {
        int said = 0;
        // f0001.txt, among the first files written before the pause, must be named in exactly one
        // type-0 message.
        for (const auto& e : rec.events)
            said += e.kind == QStringLiteral("message") && e.type == 0 && e.text.contains(QStringLiteral("f0001.txt"));
        EXPECT_EQ(said, 1);
    }
}

// The cases cover duplicates in one folder, one stored name from two folders, specs overlapping a
// recursive one, a missing file, one file under two names in both orders, and a stored name taken
// after its entry was written.
INSTANTIATE_TEST_SUITE_P(
    Lists, ZipSpecList,
    ::testing::Values(
        SpecListCase{"FilesOfOneFolder",
                     {{QStringLiteral("C:\\Data\\readme.txt"), {}, false},
                      {QStringLiteral("C:\\Data\\notes.log"), {}, false},
                      {QStringLiteral("C:\\Data\\readme.txt"), {}, false},
                      {QStringLiteral("C:\\Data\\Sub\\deep.txt"), {}, true}}},
        SpecListCase{"OneStoredNameFromTwoFolders",
                     {{QStringLiteral("readme.txt"), QStringLiteral("C:\\Data\\"), false},
                      {QStringLiteral("deep.txt"), QStringLiteral("C:\\Data\\Sub\\"), false},
                      {QStringLiteral("readme.txt"), QStringLiteral("C:\\Data\\Sub\\"), false}}},
        SpecListCase{"FoldersAndFilesBelowThem",
                     {{QStringLiteral("C:\\Data\\*.*"), {}, true},
                      {QStringLiteral("C:\\Data\\Sub\\*.txt"), {}, false},
                      {QStringLiteral("C:\\Data\\gone.txt"), {}, true},
                      {QStringLiteral("C:\\Data\\Sub\\readme.txt"), {}, true}}},
        SpecListCase{"OneFileUnderItsNameAndUnderItsPath",
                     {{QStringLiteral("*.*"), QStringLiteral("C:\\Data\\Sub\\"), true},
                      {QStringLiteral("C:\\Data\\Sub\\deep.txt"), {}, true}},
                     false,
                     1},
        SpecListCase{"OneFileUnderItsPathAndUnderItsName",
                     {{QStringLiteral("C:\\Data\\Sub\\deep.txt"), {}, true},
                      {QStringLiteral("deep.txt"), QStringLiteral("C:\\Data\\Sub\\"), true}},
                     false,
                     1},
        SpecListCase{"AFolderAndItsCopyFromWithin",
                     {{QStringLiteral("C:\\Data\\*.*"), {}, true}, {QStringLiteral("*.*"), QStringLiteral("C:\\Data\\"), true}},
                     false,
                     6},
        SpecListCase{"AStoredNameTakenAfterItsEntryIsWritten",
                     {{QStringLiteral("C:\\Data\\Many\\*.*"), {}, false},
                      {QStringLiteral("Data\\Many\\f0000.txt"), QStringLiteral("C:\\Other\\"), false},
                      {QStringLiteral("C:\\Data\\readme.txt"), {}, false}},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipMasterTest, EncryptedArchivesOpenWithPeersAndWrongPasswordsAreReported)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // The password holds a space, which both peers must take through their arguments unchanged.
    z.Password = QStringLiteral("s3cret pw");
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddEncrypt, {QStringLiteral("C:\\Data\\*.*")}), 0);
    for (const ZipDirEntry& e : z.ZipContents())
        EXPECT_TRUE(e.Encrypted) << e.FileName.toStdString();
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    expectPeersAccept(arch, QStringLiteral("s3cret pw"));
    // unzip with a wrong password must fail on the component's encrypted entries.
    const auto bad = runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("nope"), QStringLiteral("-t"), arch});
    EXPECT_NE(bad.exitCode, 0);

    // Our test with the right password, then wrong ones (many, so a lucky header check shows too).
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Test(), 0);
    EXPECT_EQ(z.SuccessCnt(), z.Count());
    // Forty wrong passwords: each time every entry must fail with PasswordWrong and none may pass.
    for (int i = 0; i < 40; ++i) {
        rec.events.clear();
        z.Password = QStringLiteral("wrong%1").arg(i);
        z.Test();
        EXPECT_EQ(z.SuccessCnt(), 0);
        const auto errors = rec.errors();
        ASSERT_EQ(errors.size(), z.Count());
        for (const auto& e : errors)
            EXPECT_EQ(e.type, msg::PasswordWrong) << e.text.toStdString();
    }
    // A prompt supplies the password when the component may ask.
    z.Unattended = false;
    z.Password.clear();
    // The queued answer supplies the text of the input box that asks for the password.
    Dialogs::pushAnswer(QStringLiteral("text:s3cret pw"));
    EXPECT_EQ(z.Test(), 0);
    // Only one question: the password given once serves every entry, as the success count shows.
    EXPECT_EQ(Dialogs::askedQuestions().size(), 1);
    EXPECT_EQ(Dialogs::askedQuestions().constFirst().kind, AskedQuestion::Kind::InputBox);
    EXPECT_EQ(z.SuccessCnt(), z.Count());
}

TEST_F(ZipMasterTest, GetAddPasswordAsksTwiceAndRefusesDifferentAnswers)
{
    // Four answers for two calls: the first call gets abc twice and accepts, the second gets abc
    // then abd and refuses.
    Dialogs::pushAnswers({QStringLiteral("text:abc"), QStringLiteral("text:abc"), QStringLiteral("text:abc"),
                          QStringLiteral("text:abd")});
    // The accepted password is both returned and kept in Password.
    EXPECT_EQ(z.GetAddPassword(), QStringLiteral("abc"));
    EXPECT_EQ(z.Password, QStringLiteral("abc"));
    EXPECT_EQ(test::askedTexts(), (QStringList{messageText(msg::PasswordEnter), messageText(msg::PasswordConfirm)}));
    z.Password.clear();
    // Password is cleared first so the second call must ask again; the mismatch gives an empty
    // string and one PasswordMismatch message.
    EXPECT_EQ(z.GetAddPassword(), QString());
    EXPECT_EQ(rec.messages(msg::PasswordMismatch).size(), 1);
}

TEST_F(ZipMasterTest, ReadsArchivesMadeByZipWithPasswordAndComment)
{
    const QString data = native(QStringLiteral("C:\\Data"));
    const QString arch = native(QStringLiteral("C:\\peer.zip"));
    // zip runs inside C:\Data, so names are relative: readme.txt and Sub with its two files, all
    // encrypted with pw1.
    auto r = runTool(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw1"),
                                             arch, QStringLiteral("readme.txt"), QStringLiteral("Sub")},
                     data);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // zip -z reads the comment from standard input up to a line holding only a dot.
    QProcess zc;
    zc.start(QStringLiteral("zip"), {QStringLiteral("-z"), arch});
    zc.waitForStarted();
    zc.write("Peer comment\n.\n");
    zc.closeWriteChannel();
    zc.waitForFinished();
    // Opening the archive reads its comment and listing without any password.
    z.SetFileName(QStringLiteral("C:\\peer.zip"));
    EXPECT_EQ(z.ZipComment(), QStringLiteral("Peer comment"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("readme.txt"), QStringLiteral("Sub\\deep.txt"), QStringLiteral("Sub\\skip.tmp")}));
    z.Password = QStringLiteral("pw1");
    EXPECT_EQ(z.Test(), 0);
    EXPECT_EQ(z.SuccessCnt(), 3);
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs = {QStringLiteral("*.txt")};
    EXPECT_EQ(z.Extract(), 0);
    // *.txt without folder names extracts readme.txt and Sub\deep.txt, leaving skip.tmp out.
    EXPECT_EQ(z.SuccessCnt(), 2);
    EXPECT_TRUE(QFileInfo::exists(native(QStringLiteral("C:\\Out\\deep.txt"))));  // no folder names
    z.Password = QStringLiteral("bad");
    z.FSpecArgs.clear();
    rec.events.clear();
    z.Test();
    // Every entry fails with PasswordWrong, three in all.
    for (const auto& e : rec.errors())
        EXPECT_EQ(e.type, msg::PasswordWrong) << e.text.toStdString();
    EXPECT_EQ(rec.errors().size(), 3);
}

TEST_F(ZipMasterTest, CommentIsWrittenAndPeersSeeIt)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Data\\readme.txt")}), 0);
    // The comment is written into the existing archive; SetFileName with the same name reads it
    // back from the file.
    EXPECT_EQ(z.SetZipComment(QStringLiteral("Weekly backup")), 0);
    z.SetFileName(z.ZipFileName());
    EXPECT_EQ(z.ZipComment(), QStringLiteral("Weekly backup"));
    const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-z"), native(QStringLiteral("C:\\Work\\arch.zip"))});
    EXPECT_TRUE(u.output.contains(QStringLiteral("Weekly backup"))) << u.output.toStdString();
    EXPECT_EQ(runTool(QStringLiteral("7z"), {QStringLiteral("t"), native(QStringLiteral("C:\\Work\\arch.zip"))}).exitCode, 0);
    // The same comment again does not rewrite the archive; no comment for no archive is no error.
    const QDateTime written = QFileInfo(native(QStringLiteral("C:\\Work\\arch.zip"))).lastModified();
    // The pause makes any rewrite show as a later modification time.
    QThread::msleep(20);
    EXPECT_EQ(z.SetZipComment(QStringLiteral("Weekly backup")), 0);
    EXPECT_EQ(QFileInfo(native(QStringLiteral("C:\\Work\\arch.zip"))).lastModified(), written);
    z.SetFileName(QStringLiteral("C:\\Work\\none.zip"));
    rec.events.clear();
    // An empty comment for an archive that does not exist is accepted with 0 and no error; a real
    // comment gives CommentNotChanged.
    EXPECT_EQ(z.SetZipComment(QString()), 0);
    EXPECT_TRUE(rec.errors().isEmpty());
    EXPECT_EQ(z.SetZipComment(QStringLiteral("x")), msg::CommentNotChanged);
}

TEST_F(ZipMasterTest, DeleteRemovesTheChosenEntries)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Data\\*.*")}), 0);
    // A stored name and a mask: deep.txt by its name and notes.log by *.log, two entries removed.
    z.FSpecArgs = {QStringLiteral("Data\\Sub\\deep.txt"), QStringLiteral("*.log")};
    EXPECT_EQ(z.Delete(), 0);
    EXPECT_EQ(z.SuccessCnt(), 2);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Data\\picture.png"), QStringLiteral("Data\\readme.txt"),
                                    QStringLiteral("Data\\Sub\\skip.tmp")}));
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(QStringLiteral("C:\\Work\\arch.zip"))}).exitCode, 0);
}

// Blank specs count for nothing; a spec that names no entry is reported, the others still act.
TEST_F(ZipMasterTest, SpecsNamingNoEntryAreReported)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Data\\*.*")}), 0);
    // Picks the information messages of one kind by the part of its template before the first %,
    // so a message matches whatever its argument.
    const auto infos = [&](int id) {
        QStringList out;
        for (const test::Event& e : rec.messages(code::Info))
            if (e.text.startsWith(messageText(id).left(messageText(id).indexOf(u'%'))))
                out.append(e.text);
        return out;
    };
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    QDir().mkpath(native(z.ExtrBaseDir));
    z.ExtrOptions = ExtrOpts();
    // The blank spec counts for nothing, *.log extracts notes.log, and *.nothing is reported as
    // matching no entry.
    z.FSpecArgs = {QStringLiteral("  "), QStringLiteral("*.log"), QStringLiteral("*.nothing")};
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(z.SuccessCnt(), 1);
    EXPECT_EQ(infos(msg::NoEntryMatches), QStringList{messageText(msg::NoEntryMatches).arg(QStringLiteral("*.nothing"))});

    z.FSpecArgs = {QStringLiteral(" ")};
    // A list of blanks only is refused as a whole with EmptySpecs.
    EXPECT_EQ(z.Delete(), msg::EmptySpecs);
    z.FSpecArgs = {QStringLiteral("Data\\missing.txt"), QStringLiteral("*.log")};
    // The missing name is reported, while the mask still deletes notes.log.
    EXPECT_EQ(z.Delete(), 0);
    EXPECT_EQ(z.SuccessCnt(), 1);
    EXPECT_EQ(infos(msg::NoEntryToDelete),
              QStringList{messageText(msg::NoEntryToDelete).arg(QStringLiteral("Data\\missing.txt"))});
}

TEST_F(ZipMasterTest, CancelledAddLeavesThePreviousArchive)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(AddOpts(AddDirNames), {QStringLiteral("C:\\Data\\readme.txt")}), 0);
    const QByteArray before = readAll(native(QStringLiteral("C:\\Work\\arch.zip")));
    // Cancel is set at the first file of the second add, which would have replaced arch.zip.
    z.OnProgress = [&](TProgressType t, const QString&, qint64) {
        if (t == NewFile)
            z.Cancel = true;
    };
    EXPECT_NE(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Data\\*.*")}), 0);
    // The earlier archive is byte for byte as it was and still lists its single entry.
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Work\\arch.zip"))), before);
    EXPECT_EQ(z.Count(), 1);
    QDir work(native(QStringLiteral("C:\\Work")));
    EXPECT_EQ(work.entryList(QDir::Files), QStringList{QStringLiteral("arch.zip")});  // no temp left
}

// The headers of an archive's entries by name, as they lie in the file: the central directory's
// fields with its extra fields, and the local header's.
struct EntryHeaders {
    QByteArray central;  // from "version made by" to the CRC and sizes, the external attributes, the extra fields
    QByteArray local;    // from "version needed" to the sizes, the extra fields
    QByteArray descriptor;  // the figures after the data, when the flags say they follow
};

// Parses the archive by hand: finds the end record by the last occurrence of its signature, walks
// the central directory from the offset at byte 16 for the entry count at byte 10, and for each
// entry takes its central fields and the local header it points to. Returns an empty hash when the
// file cannot be opened or holds no end record.
QHash<QByteArray, EntryHeaders> entryHeaders(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    const auto u16 = [&](qsizetype at) { return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    const qsizetype end = b.lastIndexOf(QByteArrayView("PK\x05\x06"));
    if (end < 0)
        return {};
    QHash<QByteArray, EntryHeaders> out;
    qsizetype at = u32(end + 16);
    for (quint32 i = 0; i < u16(end + 10); ++i) {
        const qsizetype nameLength = u16(at + 28), extraLength = u16(at + 30);
        const QByteArray name = b.mid(at + 46, nameLength);
        EntryHeaders h;
        // Central header: skips the signature, takes the 24 bytes from version made by through the
        // sizes, the 4 bytes of external attributes at offset 38, and the extra field after the
        // name; the local header offset, which differs between the archives, is left out.
        h.central = b.mid(at + 4, 24) + b.mid(at + 38, 4) + b.mid(at + 46 + nameLength, extraLength);
        const qsizetype local = u32(at + 42);
        // Local header: the 22 bytes from version needed through the sizes, then its extra field,
        // found after the name whose length is at offset 26.
        h.local = b.mid(local + 4, 22) + b.mid(local + 30 + u16(local + 26), u16(local + 28));
        // Flag bit 3 means a data descriptor follows the compressed data, whose size is at offset
        // 18; its 16 bytes are taken.
        if (u16(local + 6) & 0x0008)
            h.descriptor = b.mid(local + 30 + u16(local + 26) + u16(local + 28) + u32(local + 18), 16);
        out.insert(name, h);
        // The next central header follows this one's name, extra field and comment.
        at += 46 + nameLength + extraLength + u16(at + 32);
    }
    return out;
}

// A new archive is written by the component itself, an archive that is changed by libzip: both
// lay out an entry the same way (versions, flags, method, time, CRC, sizes, attributes, extra
// fields, and with a password the figures after the data), for files deflated and stored, empty
// ones, links, folders and names in UTF-8 or not.
class ZipLayout : public ZipMasterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZipLayout, ANewArchiveLaysOutItsEntriesAsAnArchiveChangedByLibzip)
{
    const bool password = GetParam();
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // changed.zip first receives this seed alone, so the Tree entries are later added by libzip
    // into an existing archive.
    m.writeFile(QStringLiteral("C:\\Seed\\seed.txt"), "the first entry of the changed archive");
    m.writeFile(QStringLiteral("C:\\Tree\\empty.txt"), "");
    m.writeFile(QStringLiteral("C:\\Tree\\\u00e9t\u00e9.txt"), QByteArray("summer ").repeated(300));
    m.writeFile(QStringLiteral("C:\\Tree\\packed.zip"), noise(3000, 7));
    m.writeFile(QStringLiteral("C:\\Tree\\Deep\\odd.txt"), "an odd second");
    // Hollow stays empty, so it must get a folder entry.
    QDir().mkpath(native(QStringLiteral("C:\\Tree\\Hollow")));
    const QByteArray tree = QFile::encodeName(native(QStringLiteral("C:\\Tree")));
    // A relative link to empty.txt, to be stored as a link entry.
    ASSERT_EQ(::symlink("empty.txt", (tree + "/link").constData()), 0);
    // open() with the raw byte name bypasses Qt's encoding, so the name stays Latin-1 on disk.
    const int latin = ::open((tree + "/caf\xe9.txt").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(latin, 0);
    ASSERT_EQ(::write(latin, "latin-1 name", 12), 12);
    ::close(latin);
    // An odd number of seconds, finer than a DOS time's two-second step, so both writers must
    // record it the same way in the headers.
    const QDateTime odd = QDateTime::fromSecsSinceEpoch(1700000001);
    QFile oddFile(native(QStringLiteral("C:\\Tree\\Deep\\odd.txt")));
    // Opened for appending so the content is kept while the modification time is set.
    ASSERT_TRUE(oddFile.open(QIODevice::Append));
    ASSERT_TRUE(oddFile.setFileTime(odd, QFileDevice::FileModificationTime));
    oddFile.close();

    const AddOpts options = AddOpts(AddDirNames) | AddRecurseDirs | (password ? AddEncrypt : AddOpts());
    z.Password = password ? QStringLiteral("secret") : QString();
    z.AddCompLevel = 6;
    z.SetFileName(QStringLiteral("C:\\Work\\new.zip"));
    z.AddOptions = options;
    z.FSpecArgs = {QStringLiteral("C:\\Tree\\*.*")};
    ASSERT_EQ(z.Add(), 0);
    // new.zip was written in one add of a new archive; changed.zip gets the seed first, then the
    // same Tree spec as a change of an existing archive.
    z.SetFileName(QStringLiteral("C:\\Work\\changed.zip"));
    z.FSpecArgs = {QStringLiteral("C:\\Seed\\seed.txt")};
    ASSERT_EQ(z.Add(), 0);
    z.FSpecArgs = {QStringLiteral("C:\\Tree\\*.*")};
    ASSERT_EQ(z.Add(), 0);

    const auto fresh = entryHeaders(native(QStringLiteral("C:\\Work\\new.zip")));
    const auto changed = entryHeaders(native(QStringLiteral("C:\\Work\\changed.zip")));
    // Seven entries: four UTF-8-named files, the Latin-1 file, the link and Hollow/; changed.zip
    // has the seed besides.
    EXPECT_EQ(fresh.size(), 7);
    EXPECT_EQ(changed.size(), fresh.size() + 1);
    for (auto e = fresh.cbegin(); e != fresh.cend(); ++e) {
        SCOPED_TRACE(e.key().toStdString());
        ASSERT_TRUE(changed.contains(e.key()));
        // Hex with spaces makes a failing comparison show the differing bytes.
        EXPECT_EQ(e->central.toHex(' '), changed.value(e.key()).central.toHex(' '));
        EXPECT_EQ(e->local.toHex(' '), changed.value(e.key()).local.toHex(' '));
        EXPECT_EQ(e->descriptor.toHex(' '), changed.value(e.key()).descriptor.toHex(' '));
        // Only encrypted file entries carry a data descriptor; folder entries never do, and
        // nothing does without a password.
        EXPECT_EQ(e->descriptor.isEmpty(), !password || e.key().endsWith('/'));
    }
    EXPECT_TRUE(fresh.contains("Tree/Hollow/"));
    EXPECT_TRUE(fresh.contains("Tree/caf\xe9.txt"));
    const QString made = native(QStringLiteral("C:\\Work\\new.zip"));
    expectPeersAccept(made, z.Password);
    if (!password)
        return;
    // A wrong password is told apart.
    EXPECT_NE(runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("wrong"), QStringLiteral("-t"), made}).exitCode, 0);
    // python3's zipfile reads the encrypted entry with the UTF-8 name, which must hold 300 repeats
    // of summer.
    const auto python = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                                               "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                                               "z.setpassword(b'secret')\n"
                                                                                               "print(z.read('Tree/\u00e9t\u00e9.txt').count(b'summer'))"),
                                                            made});
    EXPECT_EQ(python.output.trimmed(), QStringLiteral("300"));
}

// Runs the layout test once plain and once encrypted.
INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, ZipLayout, ::testing::Bool());

// Past the limits of the first zip format (more than 65,535 entries, a file of more than 4 GiB)
// a new archive takes Zip64 records, which the peers and the component read back.
TEST_F(ZipMasterTest, ANewArchivePastTheFirstFormatsLimitsTakesZip64Records)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    const QString many = native(QStringLiteral("C:\\Many"));
    // 70 folders of 1,000 empty files give 70,000 entries, past the 65,535 the end record can
    // count.
    for (int folder = 0; folder < 70; ++folder) {
        const QString dir = many + QStringLiteral("/f%1").arg(folder);
        QDir().mkpath(dir);
        for (int i = 0; i < 1000; ++i) {
            QFile f(dir + QStringLiteral("/%1.txt").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // Sparse: it takes no room on the disk, and its zeros deflate to a few megabytes.
    const QString big = m.writeFile(QStringLiteral("C:\\Many\\big.bin"), "");
    // 4 GiB plus 12,345 bytes, past what a 32-bit size field holds.
    const qint64 bigSize = (4LL << 30) + 12345;
    ASSERT_TRUE(QFile(big).resize(bigSize));
    z.AddCompLevel = 1;
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Many\\*.*")}), 0);
    // 70,001 entries: the 70,000 small files plus big.bin.
    EXPECT_EQ(z.Count(), 70001);
    EXPECT_EQ(z.SuccessCnt(), 70001);
    bool found = false;
    for (const ZipDirEntry& e : z.ZipContents())
        if (e.FileName == QStringLiteral("Many\\big.bin")) {
            found = true;
            EXPECT_EQ(e.UncompressedSize, bigSize);
        }
    EXPECT_TRUE(found);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    QFile file(arch);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The last 98 bytes: the 56-byte Zip64 end record, its 20-byte locator and the 22-byte end
    // record, in that order.
    const QByteArray tail = file.readAll().right(22 + 20 + 56);
    EXPECT_TRUE(tail.startsWith("PK\x06\x06")) << "Zip64's end record, then its locator and the end record";
    // Bytes 8 to 11 of the plain end record hold its two 16-bit entry counts; all ones there sends
    // readers to the Zip64 record.
    EXPECT_EQ(tail.mid(20 + 56 + 8, 4).toHex(), QByteArray("ffffffff"));  // the counts are in Zip64's record
    const auto python = runTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                      "print(len(z.infolist()), z.getinfo('Many/big.bin').file_size)"),
                                 arch});
    // python3 must see every entry and big.bin's full size.
    EXPECT_EQ(python.output.trimmed(), QStringLiteral("70001 %1").arg(bigSize));
    expectPeersAccept(arch);
}

TEST_F(ZipMasterTest, FileVanishingDuringTheWriteIsReportedAndTheRestWritten)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    m.writeFile(QStringLiteral("C:\\Gone\\a.txt"), QByteArray("first file ").repeated(1000));
    // Too large to be compressed ahead in memory, so it is deflated in chunks; it goes once the
    // search has found it, before it is opened.
    const QString big = m.writeFile(QStringLiteral("C:\\Gone\\b.bin"), "");
    // 40 MiB by resize, without writing any content.
    QFile(big).resize(40LL * 1024 * 1024);
    const quint64 inode = inodeOf(big);
    z.IsHeldOpen = [&](quint64, quint64 found) {
        if (found == inode)
            QFile::remove(big);
        return false;
    };
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Gone\\*.*")}), 0);
    // Only a.txt is stored: b.bin was removed before it was read.
    EXPECT_EQ(names(), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(z.SuccessCnt(), 1);
    const auto errors = rec.messages(msg::FileVanished);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().text, QStringLiteral("Skipped C:\\Gone\\b.bin: it was deleted or moved after the file search."));
    // The vanished file is the only error.
    EXPECT_EQ(rec.errors().size(), 1);
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(QStringLiteral("C:\\Work\\arch.zip"))}).exitCode, 0);
}

// Many files go between the file search and the write (more than one write could drop one by
// one): each is named as skipped, with its cause, and the archive of the others is written, new
// or updated (an update keeps the entries of the files that went).
class ZipVanish : public ZipMasterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZipVanish, FilesGoneBeforeTheWriteAreSkippedByNameAndTheOthersWritten)
{
    const bool update = GetParam();
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    QStringList kept;
    QStringList gone;
    // Six files that stay and ten that go, the latter named with two digits so they sort in order.
    for (int i = 0; i < 6; ++i) {
        m.writeFile(QStringLiteral("C:\\Gone\\keep%1.txt").arg(i), QByteArray("kept text ").repeated(100 + i));
        kept << QStringLiteral("Gone\\keep%1.txt").arg(i);
    }
    for (int i = 0; i < 10; ++i) {
        m.writeFile(QStringLiteral("C:\\Gone\\vanish%1.txt").arg(i, 2, 10, QChar(u'0')), QByteArray("gone text ").repeated(50 + i));
        gone << QStringLiteral("Gone\\vanish%1.txt").arg(i, 2, 10, QChar(u'0'));
    }
    m.writeFile(QStringLiteral("C:\\Gone\\Sub\\x.txt"), "in a folder that goes");
    m.writeFile(QStringLiteral("C:\\Gone\\Sub\\y.txt"), "in a folder that goes too");
    gone << QStringLiteral("Gone\\Sub\\x.txt") << QStringLiteral("Gone\\Sub\\y.txt");
    const AddOpts options = AddOpts(AddDirNames) | AddRecurseDirs;
    // For an update, the archive is first made with every file; then each file is appended to and
    // dated two minutes ahead, so the update must rewrite all of them.
    if (update) {
        ASSERT_EQ(addAll(options, {QStringLiteral("C:\\Gone\\*.*")}), 0);
        // Every file is newer than its entry, so every one is to be written again.
        const QDateTime later = QDateTime::currentDateTime().addSecs(120);
        for (const QString& name : kept + gone) {
            QFile f(native(QStringLiteral("C:\\") + name));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("changed");
            f.close();
            // Reopened after close so the time is set once the appended data is in the file;
            // setting it before the write reached the file would let that write move the time
            // again.
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_TRUE(f.setFileTime(later, QFileDevice::FileModificationTime));
        }
        rec.events.clear();
    }
    // Each goes once the search has found it, before it is read (a new archive's files are read
    // while the search goes on); the folder Sub goes with its first file.
    QHash<quint64, QString> byInode;
    // The inodes are taken while the files exist; the hook looks them up by the inode the search
    // reports.
    for (const QString& name : gone)
        byInode.insert(inodeOf(native(QStringLiteral("C:\\") + name)), native(QStringLiteral("C:\\") + name));
    z.IsHeldOpen = [&](quint64, quint64 inode) {
        const QString path = byInode.value(inode);
        // A file under Sub takes its whole folder with it, so Sub\y.txt disappears along with
        // Sub\x.txt, or the reverse.
        if (path.contains(QStringLiteral("/Sub/")))
            QDir(QFileInfo(path).path()).removeRecursively();
        else if (!path.isEmpty())
            QFile::remove(path);
        return false;
    };
    EXPECT_EQ(addAll(options | (update ? AddUpdate : AddOpts()), {QStringLiteral("C:\\Gone\\*.*")}), 0);
    // An update keeps the old entries of the files that went, so every name stays; a new archive
    // holds the kept files only.
    QStringList stored = update ? kept + gone : kept;
    stored.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names(), stored);
    // Only the six kept files count as written.
    EXPECT_EQ(z.SuccessCnt(), kept.size());
    QStringList named;
    for (const auto& e : rec.messages(msg::FileVanished))
        named << e.text;
    QStringList expected;
    for (const QString& name : gone)
        expected << QStringLiteral("Skipped C:\\") + name + QStringLiteral(": it was deleted or moved after the file search.");
    named.sort();
    expected.sort();
    EXPECT_EQ(named, expected);
    EXPECT_EQ(rec.errors().size(), gone.size());
    // No message may claim success while files were skipped.
    for (const auto& e : rec.events)
        EXPECT_FALSE(e.text.contains(QStringLiteral("Success"))) << e.text.toStdString();
    // The kept files hold what they hold now.
    for (const ZipDirEntry& e : z.ZipContents()) {
        if (kept.contains(e.FileName)) {
            // Each kept entry has the file's present size, the appended data included in the
            // update case.
            EXPECT_EQ(e.UncompressedSize, QFileInfo(native(QStringLiteral("C:\\") + e.FileName)).size()) << e.FileName.toStdString();
        }
    }
    expectPeersAccept(native(QStringLiteral("C:\\Work\\arch.zip")));
}

INSTANTIATE_TEST_SUITE_P(NewAndUpdated, ZipVanish, ::testing::Bool());

// A file that grows while the archive is written keeps the size it had and is reported, stored
// (read by libzip through us) or deflated in chunks (large).
struct GrowCase {
    // level is the compression level, size the file's size when the search finds it.
    int level;
    qint64 size;
};

class ZipGrow : public ZipMasterTest, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(ZipGrow, FileGrowingDuringTheWriteIsReported)
{
    const GrowCase c = GetParam();
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    m.writeFile(QStringLiteral("C:\\Grow\\a.txt"), "first");
    const QString b = m.writeFile(QStringLiteral("C:\\Grow\\b.bin"), "");
    // resize gives the file the case's size without writing data.
    QFile(b).resize(c.size);
    z.AddCompLevel = c.level;
    // It grows once the search has found it, before it is read.
    const quint64 inode = inodeOf(b);
    z.IsHeldOpen = [&](quint64, quint64 found) {
        if (found == inode) {
            QFile f(b);
            // Four bytes are appended when the search finds b.bin, before it is read.
            f.open(QIODevice::Append);
            f.write("more");
        }
        return false;
    };
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Grow\\*.*")}), 0);
    const auto errors = rec.messages(msg::ChangedWhileZipping);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().text.contains(QStringLiteral("b.bin")));
    // Only a.txt counts as a success, though b.bin's entry is in the archive.
    EXPECT_EQ(z.SuccessCnt(), 1);
    ASSERT_EQ(z.Count(), 2);
    // The second entry, b.bin, keeps the size the search saw, not the four bytes more.
    EXPECT_EQ(z.DirEntry(1).UncompressedSize, c.size);
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(QStringLiteral("C:\\Work\\arch.zip"))}).exitCode, 0);
}

// Stored at 5,000 bytes, and deflated at 40 MiB, large enough to go in chunks.
INSTANTIATE_TEST_SUITE_P(Cases, ZipGrow, ::testing::Values(GrowCase{0, 5000}, GrowCase{6, 40LL * 1024 * 1024}));

// A file that shrinks once the search has found it keeps what it still holds, deflated whole, in
// chunks (large) or stored, and is reported; the archive stays readable.
class ZipShrink : public ZipMasterTest, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(ZipShrink, FileShrinkingBeforeItIsReadKeepsWhatItHoldsAndIsReported)
{
    const GrowCase c = GetParam();
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    m.writeFile(QStringLiteral("C:\\Shrink\\a.txt"), "first");
    // The 15-byte text is repeated size / 15 times: exactly 60,000 bytes for the first case.
    const QString b = m.writeFile(QStringLiteral("C:\\Shrink\\b.bin"), QByteArray("shrinking text ").repeated(int(c.size / 15)));
    // What is left after the shrink: for 60,000 bytes, 60,000 / 3 + 7 = 20,007.
    const qint64 kept = c.size / 3 + 7;
    z.AddCompLevel = c.level;
    const quint64 inode = inodeOf(b);
    z.IsHeldOpen = [&](quint64, quint64 found) {
        if (found == inode)
            QFile(b).resize(kept);
        return false;
    };
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Shrink\\*.*")}), 0);
    const auto errors = rec.messages(msg::ChangedWhileZipping);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().text.contains(QStringLiteral("b.bin")));
    ASSERT_EQ(z.Count(), 2);
    // The entry holds what remains, not the size the search found.
    EXPECT_EQ(z.DirEntry(1).UncompressedSize, kept);
    expectPeersAccept(native(QStringLiteral("C:\\Work\\arch.zip")));
}

// Deflated whole, deflated in chunks and stored, chosen by size and level.
INSTANTIATE_TEST_SUITE_P(Cases, ZipShrink,
                         ::testing::Values(GrowCase{6, 60000}, GrowCase{6, 5LL * 1024 * 1024}, GrowCase{0, 5LL * 1024 * 1024}));

// Stopping the add of a new archive, at its first file or in the middle of a large one, leaves
// neither an archive nor its temporary file.
class ZipCancelNew : public ZipMasterTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(ZipCancelNew, LeavesNoArchive)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // Noise of the case's size, in C:\Data beside SetUp's files.
    const QString big = m.writeFile(QStringLiteral("C:\\Data\\big.bin"), noise(int(GetParam()), 3));
    z.OnProgress = [&](TProgressType t, const QString& name, qint64) {
        // A small file cancels at the first NewFile; the 6 MiB one cancels on a progress update
        // naming big.bin, in the middle of its data.
        if ((t == NewFile && GetParam() < 1024 * 1024) || (t == ProgressUpdate && name.endsWith(QStringLiteral("big.bin"))))
            z.Cancel = true;
    };
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs, {QStringLiteral("C:\\Data\\*.*")}), code::NoArchiveCreated);
    EXPECT_EQ(rec.messages(msg::AddCancelled).size(), 1);
    // Not even a hidden temporary file may remain in C:\Work.
    EXPECT_TRUE(QDir(native(QStringLiteral("C:\\Work"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The source file is left in place.
    EXPECT_TRUE(QFile::exists(big));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZipCancelNew, ::testing::Values(qint64(3000), qint64(6 * 1024 * 1024)));

TEST_F(ZipMasterTest, ManyFilesCompressedAheadComeOutIntact)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    for (int i = 0; i < 120; ++i)
        m.writeFile(QStringLiteral("C:\\Many\\f%1.txt").arg(i), noise(i * 97, i) + QByteArray("text ").repeated(i * 50));
    z.Password = QStringLiteral("pw");
    EXPECT_EQ(addAll(AddOpts(AddDirNames) | AddEncrypt, {QStringLiteral("C:\\Many\\*.txt")}), 0);
    EXPECT_EQ(z.Count(), 120);
    EXPECT_EQ(z.SuccessCnt(), 120);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("-t"), arch});
    EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    // Every seventeenth file is compared, from f0 to f119.
    for (int i = 0; i < 120; i += 17)
        EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\f%1.txt").arg(i))),
                  readAll(native(QStringLiteral("C:\\Many\\f%1.txt").arg(i))));
}

// Large files of a new archive, one after another and between small ones, deflated or stored,
// come out whole, each counted once in the progress, and one gone since the search is named
// while those after it are written.
TEST_F(ZipMasterTest, LargeFilesInARowComeOutWholeAndEachByteIsCountedOnce)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    struct File {
        const char* name;
        qint64 size;
    };
    // Several files above 1 MiB in a row, a small one between them, a png stored by its suffix and
    // a tiny file last; d.log is the one that goes.
    const File files[] = {{"a1.log", 3 * 1024 * 1024 + 5}, {"a2.log", 2 * 1024 * 1024 + 1}, {"a3.log", 5 * 1024 * 1024},
                          {"b.txt", 900},                  {"c1.png", 3 * 1024 * 1024},     {"c2.log", 4 * 1024 * 1024 + 77},
                          {"d.log", 3 * 1024 * 1024},      {"e.log", 2 * 1024 * 1024 + 9},  {"f.txt", 10}};
    QHash<QString, QByteArray> wrote;
    for (int i = 0; i < int(std::size(files)); ++i) {
        QByteArray data;
        // Alternates blocks of a numbered line repeated 2,000 times (even j) and 50,000 bytes of
        // noise (odd j) until the size is reached, then cuts the data to it exactly.
        for (int j = 0; data.size() < files[i].size; ++j)
            data += j % 2 ? noise(50000, i * 31 + j) : QByteArray("line %1 of a large log\n").replace("%1", QByteArray::number(j)).repeated(2000);
        data.truncate(int(files[i].size));
        m.writeFile(QStringLiteral("C:\\Row\\") + QLatin1String(files[i].name), data);
        wrote.insert(QLatin1String(files[i].name), data);
    }
    const QString gone = native(QStringLiteral("C:\\Row\\d.log"));
    const quint64 inode = inodeOf(gone);
    z.IsHeldOpen = [&](quint64, quint64 found) {
        if (found == inode)
            QFile::remove(gone);
        return false;
    };
    z.AddCompLevel = 1;
    EXPECT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Row\\*.*")}), 0);
    // d.log is taken out of what was written before counting and comparing.
    wrote.remove(QStringLiteral("d.log"));
    EXPECT_EQ(z.SuccessCnt(), wrote.size());
    const auto vanished = rec.messages(msg::FileVanished);
    ASSERT_EQ(vanished.size(), 1);
    EXPECT_TRUE(vanished.first().text.contains(QStringLiteral("d.log")));
    // The summed ProgressUpdate sizes must equal the bytes of the files written, so a file counted
    // twice, or the gone file counted at all, would show here.
    qint64 counted = 0;
    for (const test::Event& e : rec.events)
        if (e.kind == QStringLiteral("progress") && e.type == ProgressUpdate)
            counted += e.size;
    qint64 written = 0;
    for (const QByteArray& data : std::as_const(wrote))
        written += data.size();
    EXPECT_EQ(counted, written);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    expectPeersAccept(arch);
    for (const ZipDirEntry& e : z.ZipContents()) {
        if (e.FileName.endsWith(QStringLiteral(".png"))) {
            EXPECT_EQ(e.CompressedSize, e.UncompressedSize);  // stored by its suffix
        } else if (e.UncompressedSize > 1024 * 1024) {
            EXPECT_LT(e.CompressedSize, e.UncompressedSize) << e.FileName.toStdString();
        }
    }
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    for (auto it = wrote.cbegin(); it != wrote.cend(); ++it)
        EXPECT_TRUE(readAll(native(QStringLiteral("C:\\Out\\") + it.key())) == it.value()) << it.key().toStdString();
}

TEST_F(ZipMasterTest, LargeFileDeflatedInChunksComesOutIntact)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    QByteArray big;
    // About 45 MiB: every third block is 70,000 bytes of noise, the others a numbered text line
    // repeated 900 times.
    for (int i = 0; big.size() < 45 * 1024 * 1024; ++i)
        big += (i % 3 == 0) ? noise(70000, i) : QByteArray("line of text %1 in a large log\n").replace("%1", QByteArray::number(i)).repeated(900);
    m.writeFile(QStringLiteral("C:\\Large\\big.log"), big);
    m.writeFile(QStringLiteral("C:\\Large\\small.txt"), "small");
    z.Password = QStringLiteral("pw");
    z.AddCompLevel = 6;
    EXPECT_EQ(addAll(AddOpts(AddEncrypt), {QStringLiteral("C:\\Large\\*.*")}), 0);
    EXPECT_EQ(z.SuccessCnt(), 2);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    expectPeersAccept(arch, QStringLiteral("pw"));
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_TRUE(readAll(native(QStringLiteral("C:\\Out\\big.log"))) == big);
    // The chunks cost next to nothing against one stream: within 1% of Info-ZIP at the same level.
    const QString peer = native(QStringLiteral("C:\\Work\\peer.zip"));
    // zip at the same level makes an unencrypted single-stream archive of the same file, to
    // compare sizes.
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-6"), peer, QStringLiteral("big.log")},
                      native(QStringLiteral("C:\\Large")))
                  .exitCode,
              0);
    z.SetFileName(QStringLiteral("C:\\Work\\peer.zip"));
    ASSERT_EQ(z.Count(), 1);
    // The peer's compressed size, read through the component.
    const qint64 theirs = z.DirEntry(0).CompressedSize;
    z.SetFileName(QStringLiteral("C:\\Work\\arch.zip"));
    for (const ZipDirEntry& e : z.ZipContents()) {
        if (e.FileName == QStringLiteral("big.log")) {
            // 12 bytes are subtracted for the header that traditional zip encryption puts before
            // the data, since the peer's archive has no password.
            EXPECT_LT(double(e.CompressedSize - 12), double(theirs) * 1.01);
        }
    }
}

// A damaged directory (here: the end record's offset) leaves the entries readable from their
// local headers, plain and encrypted, with the damage reported.
struct DamageCase {
    bool encrypt;
};

class ZipDamagedDirectory : public ZipMasterTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ZipDamagedDirectory, EntriesAreReadFromTheirLocalHeaders)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    z.Password = QStringLiteral("pw");
    const AddOpts opts = GetParam().encrypt ? AddOpts(AddDirNames) | AddRecurseDirs | AddEncrypt : AddOpts(AddDirNames) | AddRecurseDirs;
    ASSERT_EQ(addAll(opts, {QStringLiteral("C:\\Data\\*.*")}), 0);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    {
        QFile f(arch);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The end record is taken as the last 22 bytes, which holds because the archive has no
        // comment; its bytes 16 to 19 give the central directory's offset.
        const qint64 eocd = f.size() - 22;
        f.seek(eocd + 16);
        f.write("\x01\x00\x00\x00", 4);  // central directory offset now wrong
    }
    rec.events.clear();
    z.SetFileName(QStringLiteral("C:\\Work\\arch.zip"));
    // Opening reports the damage once, yet still lists the five entries from their local headers.
    EXPECT_EQ(rec.messages(msg::CannotReadArchive).size(), 1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Data\\notes.log"), QStringLiteral("Data\\picture.png"),
                                    QStringLiteral("Data\\readme.txt"), QStringLiteral("Data\\Sub\\deep.txt"),
                                    QStringLiteral("Data\\Sub\\skip.tmp")}));
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Test(), 0);
    EXPECT_EQ(z.SuccessCnt(), 5);
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrDirNames;
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\Data\\Sub\\deep.txt"))), readAll(native(QStringLiteral("C:\\Data\\Sub\\deep.txt"))));
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\Data\\picture.png"))), noise(5000, 1));
    if (GetParam().encrypt) {
        rec.events.clear();
        z.Password = QStringLiteral("other");
        z.Test();
        EXPECT_EQ(z.SuccessCnt(), 0);
        // A wrong password fails on each of the five entries.
        EXPECT_EQ(rec.messages(msg::PasswordWrong).size(), 5);
    }
    // The damaged archive is not written to.
    const QByteArray before = readAll(arch);
    z.FSpecArgs = {QStringLiteral("C:\\Data\\readme.txt")};
    // An add to the damaged archive fails and leaves it byte for byte as it was.
    EXPECT_NE(z.Add(), 0);
    EXPECT_EQ(readAll(arch), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipDamagedDirectory, ::testing::Values(DamageCase{false}, DamageCase{true}));

TEST_F(ZipMasterTest, MutatedArchivesNeverEscapeTheBaseFolder)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    z.Password = QStringLiteral("pw");
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddRecurseDirs | AddEncrypt, {QStringLiteral("C:\\Data\\*.*")}), 0);
    const QByteArray good = readAll(native(QStringLiteral("C:\\Work\\arch.zip")));
    // A fixed seed makes the 150 rounds repeat the same mutations on every run.
    QRandomGenerator g(7);
    const QString base = native(QStringLiteral("C:\\Base\\In"));
    for (int round = 0; round < 150; ++round) {
        QByteArray bad = good;
        // One to eight random bytes are set to random values.
        const int flips = 1 + static_cast<int>(g.bounded(8));
        for (int i = 0; i < flips; ++i)
            bad[static_cast<qsizetype>(g.bounded(static_cast<quint32>(bad.size())))] = static_cast<char>(g.bounded(256));
        const QString path = native(QStringLiteral("C:\\Work\\bad.zip"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        f.close();
        // C:\Base is rebuilt for each round, so what a round leaves behind is its own.
        QDir(native(QStringLiteral("C:\\Base"))).removeRecursively();
        QDir().mkpath(base);
        z.SetFileName(QStringLiteral("C:\\Work\\bad.zip"));
        z.FSpecArgs.clear();
        z.Test();
        // The result may be anything but a success count above the entry count.
        EXPECT_LE(z.SuccessCnt(), z.Count());
        z.ExtrBaseDir = QStringLiteral("C:\\Base\\In");
        z.ExtrOptions = ExtrOpts(ExtrDirNames) | ExtrOverWrite;
        z.Extract();
        const QStringList top = QDir(native(QStringLiteral("C:\\Base"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Whatever the damage, C:\Base holds only In: nothing was written beside the base folder.
        EXPECT_EQ(top, QStringList{QStringLiteral("In")}) << round;
    }
}

TEST_F(ZipMasterTest, ExtractHonoursOverwriteAndBusy)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    ASSERT_EQ(addAll(AddOpts(), {QStringLiteral("C:\\Data\\readme.txt")}), 0);
    // A file of the same name is already in the output folder.
    m.writeFile(QStringLiteral("C:\\Out\\readme.txt"), "mine");
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.FSpecArgs.clear();
    z.ExtrOptions = ExtrOpts();
    EXPECT_EQ(z.Extract(), 0);
    // Without ExtrOverWrite the existing file is kept and nothing counts as extracted.
    EXPECT_EQ(z.SuccessCnt(), 0);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\readme.txt"))), QByteArray("mine"));
    z.ExtrOptions = ExtrOverWrite;
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_EQ(z.SuccessCnt(), 1);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\readme.txt"))), QByteArray("hello world\n").repeated(200));
    // A second operation while one runs is refused.
    int inner = -1;
    z.OnProgress = [&](TProgressType t, const QString&, qint64) {
        // The inner call is made once, at the first file; inner < 0 keeps it from being made
        // again.
        if (t == NewFile && inner < 0)
            inner = z.Extract();
    };
    EXPECT_TRUE(!z.Busy());
    z.Extract();
    // The nested Extract was refused with msg::Busy while the outer one ran.
    EXPECT_EQ(inner, msg::Busy);
}

TEST_F(ZipMasterTest, CopyFileCodes)
{
    QDir().mkpath(native(QStringLiteral("C:\\Copy\\deep")));
    // A copy into an existing nested folder gives 0 and keeps the source's DOS date and time.
    EXPECT_EQ(z.CopyFile(QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("C:\\Copy\\deep\\r.txt")), 0);
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Copy\\deep\\r.txt"))), readAll(native(QStringLiteral("C:\\Data\\readme.txt"))));
    EXPECT_EQ(platform::fileDosDateTime(QStringLiteral("C:\\Copy\\deep\\r.txt")),
              platform::fileDosDateTime(QStringLiteral("C:\\Data\\readme.txt")));
    // -3 for a missing source; -1 for a destination that cannot be made: an unknown drive, a
    // missing folder, or a file where the folder should be.
    EXPECT_EQ(z.CopyFile(QStringLiteral("C:\\Data\\missing.txt"), QStringLiteral("C:\\Copy\\x.txt")), -3);
    EXPECT_EQ(z.CopyFile(QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("Q:\\x.txt")), -1);
    EXPECT_EQ(z.CopyFile(QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("C:\\NoFolder\\x.txt")), -1);
    m.writeFile(QStringLiteral("C:\\Blocked"), "a file where a folder is needed");
    EXPECT_EQ(z.CopyFile(QStringLiteral("C:\\Data\\readme.txt"), QStringLiteral("C:\\Blocked\\x.txt")), -1);
}

TEST_F(ZipMasterTest, CopyFileOntoAFullFloppyIsAWriteError)
{
    // A removable drive A: of 1,457,664 bytes, too small for the 2 MiB file.
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    m.writeFile(QStringLiteral("C:\\big.bin"), noise(2 * 1024 * 1024, 13));
    // -2 when the write fails, with the code in the CopyFailed text and no partial file left on
    // the drive.
    EXPECT_EQ(z.CopyFile(QStringLiteral("C:\\big.bin"), QStringLiteral("A:\\big.bin")), -2);
    const auto failed = rec.messages(msg::CopyFailed);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().text.contains(QStringLiteral("-2"))) << failed.first().text.toStdString();
    EXPECT_TRUE(QDir(a).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The component writing an archive onto a full 1.44 MB floppy: the write error is reported (and
// shown when not unattended), and neither a half-written archive nor its temporary file is left;
// an archive already there stays as it was.
TEST_F(ZipMasterTest, ArchiveOntoAFullFloppyIsAWriteErrorAndLeavesNothingHalfWritten)
{
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    m.writeFile(QStringLiteral("C:\\Big\\noise.bin"), noise(2 * 1024 * 1024, 14));
    z.SetFileName(QStringLiteral("A:\\arch.zip"));
    z.FSpecArgs = {QStringLiteral("C:\\Big\\noise.bin")};
    z.Unattended = false;
    Dialogs::pushAnswers({QStringLiteral("ok"), QStringLiteral("ok")});  // the write error, then "no archive"
    const int result = z.Add();
    EXPECT_EQ(result, code::NoArchiveCreated);
    const auto writeErrors = rec.messages(msg::CannotWriteArchive);
    ASSERT_EQ(writeErrors.size(), 1);
    // The cause is the system's text for ENOSPC, as strerror gives it.
    EXPECT_TRUE(writeErrors.first().text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << writeErrors.first().text.toStdString();
    // Not unattended, the same text is also shown in a dialog.
    EXPECT_TRUE(test::askedTexts().contains(writeErrors.first().text));
    EXPECT_TRUE(QDir(a).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // An archive that fits is written, reads back with a peer, and takes changes; an update that
    // no longer fits leaves it whole.
    z.Unattended = true;
    // readme.txt and Sub\deep.txt fit: two entries, the hidden file left out.
    z.FSpecArgs = {QStringLiteral("C:\\Data\\*.txt")};
    z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs;
    ASSERT_EQ(z.Add(), 0);
    ASSERT_EQ(z.Count(), 2);
    ASSERT_EQ(z.SetZipComment(QStringLiteral("on the floppy")), 0);
    z.FSpecArgs = {QStringLiteral("Data\\readme.txt")};
    // Comment and delete both rewrite the archive on the floppy; the result is saved to compare
    // with after the failing update.
    ASSERT_EQ(z.Delete(), 0);
    const QString archive = a + QStringLiteral("/arch.zip");
    const QByteArray before = readAll(archive);
    const auto peer = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(peer.exitCode, 0) << peer.output.toStdString();
    EXPECT_EQ(z.ZipComment(), QStringLiteral("on the floppy"));
    rec.events.clear();
    z.FSpecArgs = {QStringLiteral("C:\\Big\\noise.bin")};
    // The update that cannot fit returns CannotWriteArchive, leaves the archive unchanged and
    // leaves no temporary file beside it.
    EXPECT_EQ(z.Add(), msg::CannotWriteArchive);
    EXPECT_EQ(rec.messages(msg::CannotWriteArchive).size(), 1);
    EXPECT_EQ(readAll(archive), before);
    EXPECT_EQ(QDir(a).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("arch.zip")});
}

// Extracting onto a full 1.44 MB floppy, by the worker threads and by this thread (encrypted
// entries): the entry that does not fit is a write error and leaves nothing under its name, the
// file it would have replaced stays as it was, and what fitted before it is whole.
TEST_F(ZipMasterTest, ExtractOntoAFullFloppyIsAWriteErrorAndLeavesNoPartialFile)
{
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    m.writeFile(QStringLiteral("C:\\Big\\noise.bin"), noise(2 * 1024 * 1024, 15));
    m.writeFile(QStringLiteral("C:\\Big\\a-small.txt"), "fits on the floppy\n");
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // The same run plain and encrypted; each time the drive is emptied and the old copy of
    // noise.bin put back.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        QDir(a).removeRecursively();
        QDir().mkpath(a);
        m.writeFile(QStringLiteral("A:\\noise.bin"), "the old copy");
        z.Password = encrypted ? QStringLiteral("pw") : QString();
        ASSERT_EQ(addAll(encrypted ? AddOpts(AddEncrypt) : AddOpts(),
                         {QStringLiteral("C:\\Big\\a-small.txt"), QStringLiteral("C:\\Big\\noise.bin")}),
                  0);
        rec.events.clear();
        z.FSpecArgs.clear();
        z.ExtrBaseDir = QStringLiteral("A:\\");
        z.ExtrOptions = ExtrOverWrite;
        // The whole extract returns WriteError, with one success, a-small.txt.
        EXPECT_EQ(z.Extract(), msg::WriteError);
        EXPECT_EQ(z.SuccessCnt(), 1);
        const auto writeErrors = rec.messages(msg::WriteError);
        ASSERT_EQ(writeErrors.size(), 1);
        EXPECT_EQ(writeErrors.first().text, messageText(msg::WriteError).arg(QStringLiteral("A:\\noise.bin")));
        // The file that would have been replaced keeps its old content: the failing write left
        // nothing over it.
        EXPECT_EQ(readAll(a + QStringLiteral("/noise.bin")), QByteArray("the old copy"));
        EXPECT_EQ(readAll(a + QStringLiteral("/a-small.txt")), QByteArray("fits on the floppy\n"));
        QStringList left = QDir(a).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        EXPECT_EQ(left, (QStringList{QStringLiteral("a-small.txt"), QStringLiteral("noise.bin")}));
        // The archive is removed so the next round's add makes a new one with that round's
        // password setting.
        QFile::remove(native(QStringLiteral("C:\\Work\\arch.zip")));
    }
}

// Archives with hostile names, written byte by byte so that nothing normalises them. Made on
// Unix, a backslash is a character of the name and a colon too, as unzip takes them; made on
// DOS, a backslash separates folders.
struct SlipCase {
    const char* name;
    bool dos;            // made by MS-DOS rather than Unix
    const char* landed;  // the name it is extracted under inside the base folder; nullptr: refused
};

// A stored archive of the given (name, data, unix mode) entries, made by Unix (or another host).
QByteArray rawZip(const QList<std::tuple<QByteArray, QByteArray, quint32>>& entries, quint16 madeBy = 0x031e)
{
    // Writes each entry stored, as a local header followed by its name and data, then the central
    // directory and the end record. CRC and sizes come from the data, the time fields are fixed,
    // and the Unix mode sits in the high half of the external attributes. Sizes and offsets are
    // written as 32-bit values and counts as 16-bit.
    QByteArray out;
    QByteArray central;
    // Little-endian writers; le32 writes the low 16 bits first.
    auto le16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray& b, quint32 v) {
        le16(b, quint16(v & 0xffff));
        le16(b, quint16(v >> 16));
    };
    for (const auto& [name, data, mode] : entries) {
        // zlib's crc32 over the data, started from 0.
        const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        const quint32 offset = quint32(out.size());
        le32(out, 0x04034b50);
        // Local header: version needed 10, no flags, method 0 (stored), then the time and date
        // fields.
        le16(out, 10);
        le16(out, 0);
        le16(out, 0);
        le16(out, 0);
        le16(out, 0x21);
        le32(out, crc);
        le32(out, quint32(data.size()));
        le32(out, quint32(data.size()));
        le16(out, quint16(name.size()));
        le16(out, 0);
        out.append(name).append(data);
        le32(central, 0x02014b50);
        // Central header: the version made by, which decides how names and modes are read, then
        // the same fields as the local header.
        le16(central, madeBy);
        le16(central, 10);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0x21);
        le32(central, crc);
        le32(central, quint32(data.size()));
        le32(central, quint32(data.size()));
        le16(central, quint16(name.size()));
        // Extra field, comment, disk number and internal attributes are all zero.
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        // The Unix mode goes to the high 16 bits of the external attributes.
        le32(central, mode << 16);
        le32(central, offset);
        central.append(name);
    }
    const quint32 cdOffset = quint32(out.size());
    out.append(central);
    // End record: both disk numbers zero, the entry count twice, the directory's size and offset,
    // and no comment.
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    le16(out, quint16(entries.size()));
    le16(out, quint16(entries.size()));
    le32(out, quint32(central.size()));
    le32(out, cdOffset);
    le16(out, 0);
    return out;
}

// Writes the archive of the entries to C:\evil.zip and extracts it whole into `base`, overwriting.
void extractHostile(test::TestMachine& m, TZipMaster& z, const QList<std::tuple<QByteArray, QByteArray, quint32>>& entries,
                    const QString& base, quint16 madeBy = 0x031e)
{
    // Writes the archive to C:\evil.zip, creates the base folder, then extracts every entry with
    // folder names, overwriting.
    m.writeFile(QStringLiteral("C:\\evil.zip"), rawZip(entries, madeBy));
    QDir().mkpath(platform::nativePath(base));
    z.SetFileName(QStringLiteral("C:\\evil.zip"));
    z.ExtrBaseDir = base;
    z.ExtrOptions = ExtrOpts(ExtrDirNames) | ExtrOverWrite;
    z.FSpecArgs.clear();
    z.Extract();
}

class ZipSlip : public ZipMasterTest, public ::testing::WithParamInterface<SlipCase> {};

TEST_P(ZipSlip, HostileEntriesAreRefusedAndNothingLandsOutside)
{
    const SlipCase c = GetParam();
    // The hostile entry is followed by a harmless good.txt, which must be extracted whatever
    // happens to the first.
    extractHostile(m, z, {{QByteArray(c.name), QByteArray("payload"), 0100644u}, {"good.txt", "good", 0100644u}},
                   QStringLiteral("C:\\Base\\In"), c.dos ? 0x0014 : 0x031e);
    const auto errs = rec.errors();
    // A name that lands gives two successes and no error; a refused one gives only good.txt and
    // exactly one UnsafeName error.
    if (c.landed) {
        EXPECT_EQ(z.SuccessCnt(), 2);
        EXPECT_TRUE(errs.isEmpty()) << errs.first().text.toStdString();
        EXPECT_EQ(readAll(native(QStringLiteral("C:\\Base\\In")) + u'/' + QString::fromUtf8(c.landed)), QByteArray("payload"));
    } else {
        EXPECT_EQ(z.SuccessCnt(), 1);
        ASSERT_EQ(errs.size(), 1);
        EXPECT_EQ(errs.first().type, msg::UnsafeName);
    }
    // Nothing beside the base folder; in it good.txt and what the name landed as.
    QStringList inside;
    QDir base(native(QStringLiteral("C:\\Base")));
    for (const QFileInfo& fi : base.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        inside.append(fi.fileName());
    EXPECT_EQ(inside, QStringList{QStringLiteral("In")});
    QStringList in = QDir(native(QStringLiteral("C:\\Base\\In"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList expected{QStringLiteral("good.txt")};
    // Only the first part of the landed name is expected in the base: for C:/escape.txt that is a
    // folder named C:.
    if (c.landed)
        expected.append(QString::fromUtf8(c.landed).section(u'/', 0, 0));
    expected.sort();
    in.sort();
    EXPECT_EQ(in, expected);
}

// Names climbing out, absolute names and DOS-made names with backslashes are refused; in a
// Unix-made name a drive prefix and backslashes are ordinary characters, so such names land
// inside.
INSTANTIATE_TEST_SUITE_P(Cases, ZipSlip,
                         ::testing::Values(SlipCase{"../escape.txt", false, nullptr}, SlipCase{"a/../../escape.txt", false, nullptr},
                                           SlipCase{"/abs/escape.txt", false, nullptr}, SlipCase{"..\\escape.txt", true, nullptr},
                                           SlipCase{"\\escape.txt", true, nullptr}, SlipCase{"a\\..\\..\\escape.txt", true, nullptr},
                                           SlipCase{"C:/escape.txt", false, "C:/escape.txt"},
                                           SlipCase{"..\\escape.txt", false, "..\\escape.txt"},
                                           SlipCase{"\\escape.txt", false, "\\escape.txt"}));

TEST_F(ZipMasterTest, ALinkComesBackAsALinkAndNothingIsWrittenThroughIt)
{
    const QString outside = native(QStringLiteral("C:\\Outside"));
    QDir().mkpath(outside);
    // Mode 0120777 makes the first entry a symbolic link whose data is its target, C:\Outside; the
    // second entry would be written through it.
    extractHostile(m, z, {{"link", outside.toUtf8(), 0120777u}, {"link/escape.txt", "payload", 0100644u}, {"good.txt", "good", 0100644u}},
                   QStringLiteral("C:\\Base"));
    // Two successes, the link itself and good.txt, while the entry under the link is refused.
    EXPECT_EQ(z.SuccessCnt(), 2);
    const auto errs = rec.errors();
    ASSERT_EQ(errs.size(), 1);
    EXPECT_EQ(errs.first().type, msg::SymlinkRefused);
    EXPECT_TRUE(errs.first().text.contains(QStringLiteral("link\\escape.txt"))) << errs.first().text.toStdString();
    // The link comes back pointing at its target, yet nothing was written there.
    EXPECT_EQ(QFileInfo(native(QStringLiteral("C:\\Base")) + QStringLiteral("/link")).symLinkTarget(), outside);
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Base\\good.txt"))), QByteArray("good"));
}

TEST_F(ZipMasterTest, LinksAlreadyInTheBaseFolderAreNotFollowed)
{
    const QString outside = native(QStringLiteral("C:\\Outside"));
    QDir().mkpath(outside);
    m.writeFile(QStringLiteral("C:\\Outside\\target.txt"), "mine");
    QDir().mkpath(native(QStringLiteral("C:\\Base")));
    // A link to a folder outside and a link to a file outside, both placed in the base before
    // extraction.
    ASSERT_TRUE(QFile::link(outside, native(QStringLiteral("C:\\Base\\sub"))));
    ASSERT_TRUE(QFile::link(native(QStringLiteral("C:\\Outside\\target.txt")), native(QStringLiteral("C:\\Base\\file.txt"))));
    extractHostile(m, z, {{"sub/x.txt", "payload", 0100644u}, {"file.txt", "payload", 0100644u}}, QStringLiteral("C:\\Base"));
    // Both entries would go through an existing link: each is refused with SymlinkRefused and none
    // is extracted.
    EXPECT_EQ(z.SuccessCnt(), 0);
    EXPECT_EQ(rec.errors().size(), 2);
    for (const auto& e : rec.errors())
        EXPECT_EQ(e.type, msg::SymlinkRefused) << e.text.toStdString();
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("target.txt")});
    // The file behind the link keeps its content.
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Outside\\target.txt"))), QByteArray("mine"));
}

} // namespace

// The archive is written through a buffer of its last stretch: entries larger than the stretch,
// small ones between them and an update that copies the entries it keeps all come out intact.
TEST_F(ZipMasterTest, EntriesAcrossTheWriteBufferComeOutIntact)
{
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // Twelve entries of about 300 KiB with growing sizes, twelve small ones between them, and one
    // of 2,500 KiB: 25 entries.
    for (int i = 0; i < 12; ++i) {
        m.writeFile(QStringLiteral("C:\\Mix\\big%1.bin").arg(i), noise(300 * 1024 + i * 4099, 100 + i));
        m.writeFile(QStringLiteral("C:\\Mix\\small%1.txt").arg(i), QByteArray("small text ").repeated(i + 1));
    }
    m.writeFile(QStringLiteral("C:\\Mix\\huge.bin"), noise(2500 * 1024, 7));
    ASSERT_EQ(addAll(AddOpts(AddDirNames), {QStringLiteral("C:\\Mix\\*.*")}), 0);
    ASSERT_EQ(z.Count(), 25);
    // big5.bin gets new noise of another size and a later time, the only change for the update.
    m.writeFile(QStringLiteral("C:\\Mix\\big5.bin"), noise(400 * 1024, 55));
    QFile changed(native(QStringLiteral("C:\\Mix\\big5.bin")));
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    changed.close();
    ASSERT_EQ(addAll(AddOpts(AddDirNames) | AddUpdate, {QStringLiteral("C:\\Mix\\*.*")}), 0);
    // Only big5.bin is written; the other 24 entries are copied as they were.
    EXPECT_EQ(z.SuccessCnt(), 1);
    expectPeersAccept(native(QStringLiteral("C:\\Work\\arch.zip")));
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    // Every source file must come back byte for byte from the updated archive.
    for (const QString& name : QDir(native(QStringLiteral("C:\\Mix"))).entryList(QDir::Files))
        EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\") + name)), readAll(native(QStringLiteral("C:\\Mix\\") + name))) << name.toStdString();
}

// An update deflates a large changed file in chunks on every core, after a first read for its
// CRC: the entry holds the file whole, with a password too, and one rewritten between that read
// and its write is read again and holds what the file holds at the end.
struct LargeUpdateCase {
    bool password;
    bool rewrittenAtWrite;
};

class ZipLargeUpdate : public ZipMasterTest, public ::testing::WithParamInterface<LargeUpdateCase> {};

TEST_P(ZipLargeUpdate, TheChangedLargeFileComesOutWhole)
{
    const LargeUpdateCase c = GetParam();
    QDir().mkpath(native(QStringLiteral("C:\\Work")));
    // Builds 5 MiB plus 321 bytes from blocks of noise (every third) and numbered log lines,
    // different for each seed.
    const auto content = [](int seed) {
        QByteArray data;
        for (int i = 0; data.size() < 5 * 1024 * 1024 + 321; ++i)
            data += (i % 3 == 0) ? noise(40000, seed + i) : QByteArray("log line %1\n").replace("%1", QByteArray::number(seed + i)).repeated(700);
        data.truncate(5 * 1024 * 1024 + 321);
        return data;
    };
    m.writeFile(QStringLiteral("C:\\Upd\\a.txt"), QByteArray("small text ").repeated(40));
    const QString big = m.writeFile(QStringLiteral("C:\\Upd\\big.log"), content(1));
    if (c.password)
        z.Password = QStringLiteral("pw");
    const AddOpts options = c.password ? AddOpts(AddEncrypt) : AddOpts();
    z.AddCompLevel = 1;
    ASSERT_EQ(addAll(options, {QStringLiteral("C:\\Upd\\*.*")}), 0);
    // The second content replaces the first and is dated a minute ahead so the update rewrites it.
    m.writeFile(QStringLiteral("C:\\Upd\\big.log"), content(2));
    QFile changed(big);
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    changed.close();
    QByteArray expected = content(2);
    bool rewritten = false;
    if (c.rewrittenAtWrite) {
        expected = content(3);
        // At the first NewFile for big.log the file is overwritten from the start with content(3),
        // of the same length, so all of it changes during the update.
        z.OnProgress = [&](TProgressType t, const QString& name, qint64) {
            if (t == NewFile && name.endsWith(QStringLiteral("big.log")) && !rewritten) {
                rewritten = true;
                QFile f(big);
                if (f.open(QIODevice::ReadWrite))
                    f.write(expected);
            }
        };
    }
    ASSERT_EQ(addAll(options | AddUpdate, {QStringLiteral("C:\\Upd\\*.*")}), 0);
    // The hook fired only in the rewriting cases.
    EXPECT_EQ(rewritten, c.rewrittenAtWrite);
    EXPECT_EQ(z.SuccessCnt(), 1);
    const QString arch = native(QStringLiteral("C:\\Work\\arch.zip"));
    expectPeersAccept(arch, z.Password);
    ASSERT_EQ(z.Count(), 2);
    // The second entry, big.log, must be deflated to under three quarters of its size.
    EXPECT_LT(z.DirEntry(1).CompressedSize, z.DirEntry(1).UncompressedSize * 3 / 4);
    z.OnProgress = nullptr;
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts();
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    // The extracted file equals what the file held last: content(3) when rewritten, else
    // content(2).
    EXPECT_TRUE(readAll(native(QStringLiteral("C:\\Out\\big.log"))) == expected);
}

// All four combinations of password and rewrite.
INSTANTIATE_TEST_SUITE_P(Cases, ZipLargeUpdate,
                         ::testing::Values(LargeUpdateCase{false, false}, LargeUpdateCase{true, false}, LargeUpdateCase{false, true},
                                           LargeUpdateCase{true, true}));
