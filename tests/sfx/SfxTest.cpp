// Self-extracting programs: made by ConvertSFX from our stub, read by peers as archives, run as
// processes, and turned back into zips by ConvertZIP with their settings.
#include "platform/Drives.h"
#include "tests/support/Corpus.h"
#include "tests/support/QtPrinters.h"
#include "zip/SfxLayout.h"
#include "sfx/SfxRunner.h"
#include "zip/core/StubSettings.h"
#include "zip/core/ZipDirectory.h"
#include "tests/support/TestMachine.h"
#include "zip/ZipMaster.h"
#include "zip/ZipMessages.h"
#include "tests/zip/ZipTestSupport.h"
#include "tests/support/Patience.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::readAll;

// Declares the C function of FailingSeekData.c, unmangled so the link finds it. Given a path
// suffix and an errno value, it makes lseek and lseek64 fail with that error for SEEK_DATA and
// SEEK_HOLE on any descriptor whose path ends with the suffix. Given nullptr, it returns every
// call to the system's lseek.
extern "C" void kvrFailSeekDataOf(const char* suffix, int error);  // FailingSeekData.c

namespace {

// KVR_PROGRAM_DIR is a string literal joined to the file name at compile time, so every test reads
// the stub built into the program directory.
QString stubPath() { return QStringLiteral(KVR_PROGRAM_DIR "/ZipSFX.bin"); }

// Runs a tool with Qt's offscreen platform plugin so it needs no display. KVR_ANSWERS is added
// only for a non-empty script. A run that must be scripted but has nothing to answer therefore
// passes " ", as several tests do, and not an empty string.
kvr::test::Run run(const QString& program, const QStringList& args, const QString& answers = {})
{
    QList<std::pair<QString, QString>> env{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
    if (!answers.isEmpty())
        env.append({QStringLiteral("KVR_ANSWERS"), answers});
    return kvr::test::runTool(program, args, QString(), env);
}

// Polls every 50 ms until the file appears or the patient(20000) budget runs out. It then looks
// once more, so a file that lands right at the deadline still counts. Used for files written by
// the command a self-extractor launches, which the test cannot wait on directly.
bool waitForFile(const QString& native)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(native) && t.elapsed() < kvr::test::patient(20000))
        QThread::msleep(50);
    return QFileInfo::exists(native);
}

// Each test gets its own TestMachine m, which maps DOS paths such as C:\Work to native ones, and a
// TZipMaster z. The errors list collects the text of every message with a nonzero code, and the
// ConvertSFX assertions print it when they fail.
class SfxTest : public ::testing::Test {
protected:
    // Writes the three files every archive here holds. readme.txt is 12 bytes repeated 50 times
    // (600 bytes), so it is big enough to compress. mark.sh gets the owner's execute bit so that
    // the command line ><Data\mark.sh can start it once extracted.
    void SetUp() override
    {
        m.writeFile(QStringLiteral("C:\\Data\\readme.txt"), QByteArray("readme text\n").repeated(50));
        m.writeFile(QStringLiteral("C:\\Data\\Sub\\deep.txt"), "deep");
        const QString script = m.writeFile(QStringLiteral("C:\\Data\\mark.sh"), "#!/bin/sh\necho ran > ran.txt\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        // C:\Work must exist before makeZip, because both pack.zip and the programs converted from
        // it are written there.
        QDir().mkpath(native(QStringLiteral("C:\\Work")));
        z.Unattended = true;
        // Messages with code 0 are left out, so errors holds only the text that explains a failed
        // call.
        z.OnMessage = [this](int code, const QString& text) {
            if (code != 0)
                errors.append(text);
        };
    }

    // Turns a DOS-style path into the native path through the drive table that TestMachine set up.
    QString native(const QString& dos) const { return platform::nativePath(dos); }

    // Builds C:\Work\pack.zip from everything under C:\Data, recursing with directory names, and
    // checks it holds exactly the three files from SetUp. Any extra flags are ORed into the
    // options. ASSERT_* here returns only from this helper, which is why the looping test wraps
    // the call in ASSERT_NO_FATAL_FAILURE. SFXPath is set last, so any ConvertSFX after this uses
    // the stub that was built.
    void makeZip(AddOpts extra = {})
    {
        z.SetFileName(QStringLiteral("C:\\Work\\pack.zip"));
        // AddOpts(AddDirNames) makes the first operand the flags type, so the | chain builds an
        // AddOpts value.
        z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs | extra;
        z.FSpecArgs = {QStringLiteral("C:\\Data\\*.*")};
        ASSERT_EQ(z.Add(), 0);
        ASSERT_EQ(z.Count(), 3);
        z.SFXPath = stubPath();
    }

    test::TestMachine m;
    TZipMaster z;
    QStringList errors;
};

// Converts with no questions and checks four things: the zip becomes pack.exe in its place, our
// reader and two peers still read it, running it under a '!' name extracts and runs the command,
// and it still runs with no display at all.
TEST_F(SfxTest, ProgramIsAnArchiveForPeersAndExtractsItselfUnattended)
{
    makeZip();
    // SFXNoSuccessMsg takes away the last message box, so the unattended run has nothing to
    // confirm at its end.
    z.SFXOptions = SFXOpts(SFXAutoRun) | SFXNoSuccessMsg;
    z.SFXOverWriteMode = OvrAlways;
    z.SFXDefaultDir = QStringLiteral("C:\\Dest");
    // The leading "><" becomes the folder extracted to. The script then writes ran.txt into its
    // working directory, which is the folder waitForFile checks below.
    z.SFXCommandLine = QStringLiteral("><Data\\mark.sh");
    z.SFXCaption = QStringLiteral("Test setup");
    ASSERT_EQ(z.ConvertSFX(), 0) << errors.join(u'\n').toStdString();
    const QString exe = native(QStringLiteral("C:\\Work\\pack.exe"));
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(native(QStringLiteral("C:\\Work\\pack.zip"))));
    EXPECT_EQ(z.ZipFileName(), QStringLiteral("C:\\Work\\pack.exe"));
    // Count() on the program itself shows the archive is still read with the stub in front of it.
    EXPECT_EQ(z.Count(), 3);  // libzip reads the program
    EXPECT_EQ(z.Test(), 0);

    // unzip warns of "extra bytes" when the stored offsets do not account for data in front of the
    // archive. Its absence shows the offsets were moved by the stub's length.
    const auto u = run(QStringLiteral("unzip"), {QStringLiteral("-t"), exe});
    EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
    EXPECT_FALSE(u.output.contains(QStringLiteral("extra bytes"))) << u.output.toStdString();
    const auto s = run(QStringLiteral("7z"), {QStringLiteral("t"), exe});
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();

    // Named "!..." with SFXAutoRun: no question at all (none is scripted, so one would fail the run).
    const QString bang = native(QStringLiteral("C:\\Work\\!pack.exe"));
    // The '!' prefix together with SFXAutoRun is what lets the run go ahead without asking
    // anything.
    ASSERT_TRUE(QFile::copy(exe, bang));
    // The single blank makes KVR_ANSWERS present but empty of answers, so any question the program
    // asked would end the run with a failure.
    const auto r = run(bang, {}, QStringLiteral(" "));  // scripted, and no answer to give
    EXPECT_EQ(r.exitCode, sfx::exitcode::Done) << r.output.toStdString();
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Dest\\Data\\readme.txt"))), QByteArray("readme text\n").repeated(50));
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Dest\\Data\\Sub\\deep.txt"))), QByteArray("deep"));
    // The command line ran from the folder extracted to.
    EXPECT_TRUE(waitForFile(native(QStringLiteral("C:\\Dest\\ran.txt"))));

    // Without any display the run goes on all the same.
    QFile::remove(native(QStringLiteral("C:\\Dest\\Data\\readme.txt")));
    // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are given empty values, and the script stays "
    // ". readme.txt was deleted beforehand, so finding it again proves this run extracted it.
    const auto headless = test::runTool(bang, {}, QString(),
                                        {{QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                         {QStringLiteral("QT_QPA_PLATFORM"), QString()}, {QStringLiteral("KVR_ANSWERS"), QStringLiteral(" ")}});
    EXPECT_EQ(headless.exitCode, sfx::exitcode::Done) << headless.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(native(QStringLiteral("C:\\Dest\\Data\\readme.txt"))));
}

// Runs the program from a folder that no DOS drive maps, after copying it there with the
// component's CopyFile. The program must keep its execute bit through the copy and still find its
// own archive.
TEST_F(SfxTest, CopiedElsewhereItStaysAProgramAndRunsFromAFolderOutsideTheDriveTable)
{
    makeZip();
    z.SFXOptions = SFXOpts(SFXAutoRun) | SFXNoSuccessMsg;
    z.SFXOverWriteMode = OvrAlways;
    z.SFXDefaultDir = QStringLiteral("C:\\Dest");
    ASSERT_EQ(z.ConvertSFX(), 0);
    // The copy to the medium is the one the main program makes; no drive holds this folder.
    const QString outside = m.root() + QStringLiteral("/elsewhere");
    QDir().mkpath(outside);
    const QString program = outside + QStringLiteral("/!pack.exe");
    // CopyFile is given a DOS source and a native destination here.
    ASSERT_EQ(z.CopyFile(QStringLiteral("C:\\Work\\pack.exe"), program), 0);
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    const auto r = run(program, {}, QStringLiteral(" "));
    EXPECT_EQ(r.exitCode, sfx::exitcode::Done) << r.output.toStdString();
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Dest\\Data\\readme.txt"))), QByteArray("readme text\n").repeated(50));
}

// ConvertSFX stores every SFX setting in the program. A separate TZipMaster then recovers all of
// them and the original archive with ConvertZIP, and a second round trip works on that result.
TEST_F(SfxTest, ConvertZipRestoresTheZipAndLoadsTheSettings)
{
    makeZip(AddEncrypt);
    z.Password = QStringLiteral("pw");
    ASSERT_EQ(z.Add(), 0);  // the same files again, now encrypted
    z.SFXOptions = SFXOpts(SFXAskCmdLine) | SFXAskFiles | SFXHideOverWriteBox;
    z.SFXOverWriteMode = OvrAlways;
    // The non-ASCII character checks that the caption's encoding survives both ways.
    z.SFXCaption = QStringLiteral("Caption é");
    z.SFXDefaultDir = QStringLiteral("><");
    z.SFXCommandLine = QStringLiteral("><SETUP.EXE");
    z.SFXMessage = QStringLiteral("\x02Install now?");
    z.SetSFXIcon(QByteArray("icon bytes"));
    ASSERT_EQ(z.ConvertSFX(), 0);
    const QString exe = native(QStringLiteral("C:\\Work\\pack.exe"));
    // With the stub in front, both peers must decrypt every entry with the password, using unzip's
    // -P option and 7z's -p prefix.
    const auto u = run(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("-t"), exe});
    EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
    const auto s = run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-ppw"), exe});
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();

    // back starts with default settings. Every SFX value it reports after ConvertZIP can therefore
    // only have come out of the program.
    TZipMaster back;
    back.Unattended = true;
    back.SetFileName(QStringLiteral("C:\\Work\\pack.exe"));
    ASSERT_EQ(back.ConvertZIP(), 0);
    EXPECT_EQ(back.ZipFileName(), QStringLiteral("C:\\Work\\pack.zip"));
    // ConvertZIP replaces the program with the zip rather than keeping both.
    EXPECT_FALSE(QFileInfo::exists(exe));
    EXPECT_EQ(back.SFXOptions, SFXOpts(SFXAskCmdLine) | SFXAskFiles | SFXHideOverWriteBox);
    EXPECT_EQ(back.SFXOverWriteMode, OvrAlways);
    EXPECT_EQ(back.SFXCaption, QStringLiteral("Caption é"));
    EXPECT_EQ(back.SFXDefaultDir, QStringLiteral("><"));
    EXPECT_EQ(back.SFXCommandLine, QStringLiteral("><SETUP.EXE"));
    EXPECT_EQ(back.SFXMessage, QStringLiteral("\x02Install now?"));
    EXPECT_EQ(back.SFXIcon, QByteArray("icon bytes"));
    EXPECT_EQ(back.Count(), 3);
    const QString zip = native(QStringLiteral("C:\\Work\\pack.zip"));
    const auto u2 = run(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("-t"), zip});
    EXPECT_EQ(u2.exitCode, 0) << u2.output.toStdString();
    // No "extra bytes" means the stub was cut off completely and the offsets were moved back to
    // start at zero.
    EXPECT_FALSE(u2.output.contains(QStringLiteral("extra bytes"))) << u2.output.toStdString();
    // The zip is byte for byte the archive's own data: a second round gives the same program.
    back.SFXPath = stubPath();
    ASSERT_EQ(back.ConvertSFX(), 0);
    ASSERT_EQ(back.ConvertZIP(), 0);
    EXPECT_EQ(back.SFXCaption, QStringLiteral("Caption é"));
}

// A file system that cannot tell where a file's data lies (the search for data or holes fails
// with anything but "no more data"): the archive is copied byte for byte all the same, both ways,
// never taken for a hole that would come out as zeros.
TEST_F(SfxTest, AFileSystemThatCannotFindDataGetsEveryByteCopied)
{
    // Three errors that a SEEK_DATA or SEEK_HOLE search can report. Each is named so SCOPED_TRACE
    // shows which one failed.
    const struct {
        const char* name;
        int error;
    } cases[] = {{"EINVAL", EINVAL}, {"EIO", EIO}, {"EOPNOTSUPP", EOPNOTSUPP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed so each round builds pack.zip afresh and converts it again,
        // rather than meeting the previous round's program.
        QFile::remove(native(QStringLiteral("C:\\Work\\pack.exe")));
        QFile::remove(native(QStringLiteral("C:\\Work\\pack.zip")));
        makeZip();
        const QString zip = native(QStringLiteral("C:\\Work\\pack.zip"));
        const QByteArray original = readAll(zip);
        z.SFXOptions = SFXOpts(SFXNoSuccessMsg);
        // The suffix matches the tail of the native path of C:\Work\pack.zip. Only the zip being
        // read by ConvertSFX sees the failing search; every other file keeps the system's lseek.
        kvrFailSeekDataOf("/Work/pack.zip", c.error);
        // The guard resets the seam on every way out of the round, including an ASSERT return, so
        // later rounds and tests get the system's lseek.
        const auto heal = qScopeGuard([] { kvrFailSeekDataOf(nullptr, 0); });
        ASSERT_EQ(z.ConvertSFX(), 0) << errors.join(u'\n').toStdString();
        const QString exe = native(QStringLiteral("C:\\Work\\pack.exe"));
        const auto u = run(QStringLiteral("unzip"), {QStringLiteral("-t"), exe});
        EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();

        // The failure moves to the program before ConvertZIP reads it back; the guard still clears
        // it at the end of the round.
        kvrFailSeekDataOf("/Work/pack.exe", c.error);
        ASSERT_EQ(z.ConvertZIP(), 0) << errors.join(u'\n').toStdString();
        // Any range taken for a hole would have come back as zeros and broken this equality.
        EXPECT_EQ(readAll(zip), original);
    }
}

// Each refusal returns its own message code and leaves the file it was given in place.
TEST_F(SfxTest, ConversionsRefuseTheWrongKindOfFile)
{
    makeZip();
    z.SetFileName(QStringLiteral("C:\\Work\\pack.zip"));
    // pack.zip is a plain zip, so there is no program to turn back into a zip.
    EXPECT_EQ(z.ConvertZIP(), msg::NotAnExe);
    z.SFXPath = QStringLiteral("C:\\nowhere\\ZipSFX.bin");
    EXPECT_EQ(z.ConvertSFX(), msg::StubNotFound);
    z.SFXPath = stubPath();
    z.SFXCaption = QString(256, u'x');
    EXPECT_EQ(z.ConvertSFX(), msg::SfxStringTooLong);
    EXPECT_TRUE(QFileInfo::exists(native(QStringLiteral("C:\\Work\\pack.zip"))));
    // A plain program is not one of ours.
    ASSERT_TRUE(QFile::copy(stubPath(), native(QStringLiteral("C:\\Work\\plain.exe"))));
    z.SetFileName(QStringLiteral("C:\\Work\\plain.exe"));
    EXPECT_EQ(z.ConvertZIP(), msg::NotOurSfx);
    EXPECT_TRUE(QFileInfo::exists(native(QStringLiteral("C:\\Work\\plain.exe"))));
    // The stub run alone says so and ends.
    const auto r = run(stubPath(), {}, QStringLiteral("ok"));
    EXPECT_EQ(r.exitCode, sfx::exitcode::NotAnArchive) << r.output.toStdString();
}

// The stub's questions in process: the texts of its boxes, OK or Yes to each.
class RecordingAsker final : public plain::Asker {
public:
    // Records the text of each box. It answers Yes to a Yes/No box and OK to any other, so the run
    // goes on past every question.
    plain::MsgResult messageBox(const std::string& text, const std::string&, plain::MsgType, plain::MsgButtons buttons) override
    {
        texts.push_back(text);
        return buttons == plain::MsgButtons::YesNo ? plain::MsgResult::Yes : plain::MsgResult::Ok;
    }
    // Records the prompt and gives back no text.
    std::optional<std::string> inputBox(const std::string&, const std::string& prompt, const std::string&, bool) override
    {
        texts.push_back(prompt);
        return std::nullopt;
    }
    // Records the prompt and returns true, leaving the file choice as the stub filled it in.
    bool chooseFiles(const std::string&, const std::string& prompt, plain::FileChoice&) override
    {
        texts.push_back(prompt);
        return true;
    }
    // Texts in the order they were asked; the cut-program test expects exactly one.
    std::vector<std::string> texts;
};

// A program cut short (an interrupted download or copy) has lost its archive's end, which no
// peer can do without. It finds its settings behind its own code, whose bytes are never taken
// for entries, extracts every entry that checks good, says the archive is damaged and ends as
// on errors; the component (the companion's archive window) lists the archive's entries alone.
TEST_F(SfxTest, ProgramCutShortExtractsTheEntriesThatCheckGood)
{
    makeZip();
    z.SFXOptions = SFXOpts(SFXNoSuccessMsg);
    z.SFXOverWriteMode = OvrAlways;
    z.SFXDefaultDir = QStringLiteral("C:\\Dest");
    ASSERT_EQ(z.ConvertSFX(), 0);
    // The whole program's bytes; each cut below writes a prefix of them.
    const QByteArray whole = readAll(native(QStringLiteral("C:\\Work\\pack.exe")));
    const zipcore::ArchiveFile program(QFile::encodeName(native(QStringLiteral("C:\\Work\\pack.exe"))).toStdString());
    ASSERT_TRUE(program.directory().readable());
    std::vector<zipcore::Entry> entries = program.directory().entries;
    // Sorted by local header offset, so back() is the entry stored last in the file, the one a cut
    // in its data damages.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.localOffset < b.localOffset; });
    QStringList names;
    for (const zipcore::Entry& e : entries)
        names << QString::fromStdString(e.diskName());
    names.sort();
    // The last entry's data start behind its local header, name and extra field.
    const zipcore::Entry& last = entries.back();
    // Reads a little-endian 16-bit field of the program at a byte position: bytes 0x0C 0x00 give
    // 12.
    const auto u16 = [&](qint64 at) { return qint64(uchar(whole.at(at))) | qint64(uchar(whole.at(at + 1))) << 8; };
    // A local header is 30 fixed bytes, followed by the name, whose length is at offset 26, and
    // the extra field, whose length is at offset 28. For a header at 1000 with a 12-byte name and
    // no extra field, the data start at 1042.
    const qint64 lastData = qint64(last.localOffset) + 30 + u16(qint64(last.localOffset) + 26) + u16(qint64(last.localOffset) + 28);
    // The directory's dataEnd serves here as the start of the central directory, and the middle
    // cut lies between it and the end record.
    const qint64 centralStart = qint64(program.directory().dataEnd);
    // The last "PK\5\6" signature marks the end-of-central-directory record.
    const qint64 endRecord = whole.lastIndexOf(QByteArray("PK\x05\x06", 4));
    const QString lastName = QString::fromStdString(last.diskName());

    const struct {
        const char* what;
        qint64 size;
        bool lastWhole;
    } cuts[] = {
        {"the end record's last 10 bytes", whole.size() - 10, true},
        {"in the middle of the central directory", (centralStart + endRecord) / 2, true},
        {"in the middle of the last entry's data", lastData + qint64(last.compressedSize) / 2, false},
    };
    const QString cut = native(QStringLiteral("C:\\Work\\cut.exe"));
    const QString dest = native(QStringLiteral("C:\\Dest"));
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.what);
        // Each round starts with no extracted files and no earlier cut program.
        QDir(dest).removeRecursively();
        QFile::remove(cut);
        // The prefix is written and made executable again, because writeAll creates a new file.
        test::writeAll(cut, whole.left(c.size));
        QFile::setPermissions(cut, QFile::permissions(cut) | QFile::ExeOwner);

        // The entries behind the settings, none of the stub's code.
        const zipcore::ArchiveFile archive(QFile::encodeName(cut).toStdString());
        EXPECT_EQ(archive.directory().problem, "the end of the archive is missing");
        QStringList found;
        for (const zipcore::Entry& e : archive.directory().entries)
            found << QString::fromStdString(e.diskName());
        found.sort();
        // The entries are found by their local headers even when the last one's data are cut. No
        // bytes of the stub's code turn up as an entry.
        EXPECT_EQ(found, names);
        EXPECT_TRUE(zipcore::readStubSettings(archive.fd(), archive.directory()).has_value());
        // The component lists the same names through its own API. It gives DOS separators, which
        // are turned into '/' to compare.
        TZipMaster listing;
        listing.Unattended = true;
        listing.SetFileName(QStringLiteral("C:\\Work\\cut.exe"));
        QStringList listed;
        for (int i = 0; i < listing.Count(); ++i)
            listed << QString(listing.DirEntry(i).FileName).replace(u'\\', u'/');
        listed.sort();
        EXPECT_EQ(listed, names);

        // The program itself: the good entries out, the cut one nowhere, the damage said.
        const auto r = run(cut, {}, QStringLiteral("ok"));
        // Entries that check good are extracted, but the run still ends with Errors because the
        // archive is damaged.
        EXPECT_EQ(r.exitCode, sfx::exitcode::Errors) << r.output.toStdString();
        // diff -r compares the source tree with what came out. When the last entry is cut, its
        // file is left out by base name, and everything else must match byte for byte.
        QStringList diff = {QStringLiteral("-r"), native(QStringLiteral("C:\\Data")), dest + QStringLiteral("/Data")};
        if (!c.lastWhole)
            diff.prepend(QStringLiteral("--exclude=") + QFileInfo(lastName).fileName());
        const auto d = run(QStringLiteral("diff"), diff);
        EXPECT_EQ(d.exitCode, 0) << d.output.toStdString();
        // The cut entry must not appear at all, not even as a partial file, unless its data were
        // whole.
        EXPECT_EQ(QFileInfo::exists(dest + u'/' + lastName), c.lastWhole);
        EXPECT_EQ(test::filesBelow(dest).size(), c.lastWhole ? 3 : 2);

        // Runs the same program in process with the recording asker. The single question recorded
        // must be the damage message, and no other box is shown.
        RecordingAsker asked;
        EXPECT_EQ(sfx::runSfx(QFile::encodeName(cut).toStdString(), asked, plain::DriveMap::fromEnvironment()), sfx::exitcode::Errors);
        ASSERT_EQ(asked.texts.size(), 1u);
        EXPECT_TRUE(QString::fromStdString(asked.texts.front())
                        .startsWith(QStringLiteral("The archive cut.exe is damaged: the end of the archive is missing.")))
            << asked.texts.front();
    }
}

// A leading "><" becomes the folder. A backslash is added when the folder lacks one, so "C:\Tmp"
// gives "C:\Tmp\DATA\SETUP.EXE". A command without the mark is left as it is, whatever the folder.
TEST(SfxCommandLine, HereMarkBecomesTheFolder)
{
    EXPECT_EQ(sfx::expandCommandLine("><DATA\\SETUP.EXE", "C:\\Tmp"), "C:\\Tmp\\DATA\\SETUP.EXE");
    EXPECT_EQ(sfx::expandCommandLine("C:\\APP\\RUN.EXE", "C:\\Tmp\\"), "C:\\APP\\RUN.EXE");
}

// The command is split into its words first: a blank in the folder stays inside its word.
TEST(SfxCommandLine, WordsAreSplitBeforeTheFolderGoesIn)
{
    // The mark is replaced inside each word after the split. "C:\My Folder" therefore stays within
    // its word, and a bare "><" becomes the folder with its trailing backslash. The quoted "a b"
    // stays one word.
    EXPECT_EQ(sfx::commandArguments("><src\\setup.sh \"a b\" lowerArg ><", "C:\\My Folder"),
              (std::vector<std::string>{"C:\\My Folder\\src\\setup.sh", "a b", "lowerArg", "C:\\My Folder\\"}));
    // The mark at the start of a quoted word is expanded too. A folder given with a trailing
    // backslash does not get a second one.
    EXPECT_EQ(sfx::commandArguments("\"><My Docs\\go.sh\"", "C:\\T\\"), (std::vector<std::string>{"C:\\T\\My Docs\\go.sh"}));
}

// A text made one word of a command line comes back whole from its split.
TEST(SfxCommandLine, AWordComesBackAsItWas)
{
    // The texts include quotes alone and in runs, a tab, and shell metacharacters. commandWord
    // must quote each so that commandWords gives it back as one word, and a following " next"
    // stays a second word.
    for (const char* text : {"plain", "><Data\\My Docs\\setup.sh", "a\"b", "\"", "\"\"", "x \"\"\" y", "a\tb", "$(id)", ";", "`id`"}) {
        const std::string word = zipcore::commandWord(text);
        EXPECT_EQ(zipcore::commandWords(word), std::vector<std::string>{text}) << word;
        EXPECT_EQ(zipcore::commandWords(word + " next"), (std::vector<std::string>{text, "next"})) << word;
    }
    // A word with nothing to quote comes out unchanged.
    EXPECT_EQ(zipcore::commandWord("plain"), "plain");
}

// Scripts every question an encrypted, asking program puts to the user, in the order it asks them.
// A "no" at the first question must stop the run before anything is extracted.
TEST_F(SfxTest, AnsweredRunAsksMessageFolderPasswordCommandAndReports)
{
    makeZip(AddEncrypt);
    z.Password = QStringLiteral("pw");
    ASSERT_EQ(z.Add(), 0);
    z.SFXOptions = SFXOpts(SFXAskFiles) | SFXAskCmdLine;
    // OvrConfirm makes the program ask about readme.txt, which already exists in the target.
    z.SFXOverWriteMode = OvrConfirm;
    z.SFXDefaultDir = QStringLiteral("><");
    z.SFXCommandLine = QStringLiteral("><Data\\mark.sh");
    z.SFXMessage = QStringLiteral("\x02Install?");
    ASSERT_EQ(z.ConvertSFX(), 0);
    const QString exe = native(QStringLiteral("C:\\Work\\pack.exe"));
    // The existing file's content, "mine", is what the "no" answer must keep.
    m.writeFile(QStringLiteral("C:\\Target\\Data\\readme.txt"), "mine");
    // Yes to the message, the folder, the password once, no to overwriting readme.txt, yes to
    // the command, OK to the end message.
    const QString answers = QStringLiteral("yes,text:C:\\Target,text:pw,no,yes,ok");
    const auto r = run(exe, {}, answers);
    EXPECT_EQ(r.exitCode, sfx::exitcode::Done) << r.output.toStdString();
    // The "no" to overwriting kept the file the user had.
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Target\\Data\\readme.txt"))), QByteArray("mine"));
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Target\\Data\\Sub\\deep.txt"))), QByteArray("deep"));
    // The default folder "><" was replaced by the answer C:\Target, so the command ran there.
    EXPECT_TRUE(waitForFile(native(QStringLiteral("C:\\Target\\ran.txt"))));

    // No to the message: nothing is extracted.
    const auto no = run(exe, {}, QStringLiteral("no"));
    // Answering no to the opening message ends the run with Cancelled.
    EXPECT_EQ(no.exitCode, sfx::exitcode::Cancelled) << no.output.toStdString();
}

// "><" is the user's temporary folder, which the shared /tmp is not: another user may have put a
// script under the command's name there, or a folder under the archive's. The program extracts
// into a new folder only the user can enter, and runs the command's program only as this run
// wrote it: never a file that was there before (kept) or that the user did not take.
TEST_F(SfxTest, TheCommandRunsOnlyAsExtractedByThisRunIntoAFolderOfTheUsersOwn)
{
    // The shared folder stands in for /tmp as TMPDIR, so "><" would point the program into a
    // folder other users can write.
    const QString shared = m.root() + QStringLiteral("/sharedtmp");  // TMPDIR, as /tmp for every user
    const QString planted = m.root() + QStringLiteral("/planted.txt");
    // The planted script writes planted.txt at its single-quoted native path.
    const QByteArray theirs = "#!/bin/sh\necho planted > '" + QFile::encodeName(planted) + "'\n";
    // Puts an executable Data/mark.sh at the relative path the archive's command names. The owner
    // and others may run it.
    const auto plant = [&](const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("/Data"));
        const QString script = folder + QStringLiteral("/Data/mark.sh");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(theirs);
        f.close();
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner | QFile::ExeOther);
    };
    const struct {
        const char* name;
        const char* program;     // the program file's name
        const char* defaultDir;
        SFXOpts options;
        const char* answers;
        int exitCode;
    } cases[] = {
        {"AutomaticIntoTheTemporaryFolder", "!pack.exe", "><", SFXOpts(SFXAutoRun) | SFXNoSuccessMsg, " ", sfx::exitcode::Done},
        {"AskedIntoTheTemporaryFolder", "pack.exe", "><", SFXOpts(SFXAskFiles) | SFXNoSuccessMsg, "ok", sfx::exitcode::Done},
        // The existing file is kept: it is not this run's.
        {"AutomaticOverAnExistingFile", "!pack.exe", "C:\\Dest", SFXOpts(SFXAutoRun) | SFXNoSuccessMsg, " ",
         sfx::exitcode::Errors},
        // The user does not take the program: the one the folder holds is not run either.
        {"ProgramNotTaken", "pack.exe", "C:\\Dest", SFXOpts(SFXAskFiles) | SFXNoSuccessMsg,
         "check:Data\\mark.sh=0,ok,ok", sfx::exitcode::Errors},
    };
    // Each round resets both folders, removes planted.txt and plants the script again, so no round
    // sees another's files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(native(QStringLiteral("C:\\Work\\pack.exe")));
        // A failed ASSERT inside makeZip or plant ends this test here, not only that helper.
        ASSERT_NO_FATAL_FAILURE(makeZip());
        QDir(shared).removeRecursively();
        QDir(native(QStringLiteral("C:\\Dest"))).removeRecursively();
        QFile::remove(planted);
        ASSERT_NO_FATAL_FAILURE(plant(shared));
        ASSERT_NO_FATAL_FAILURE(plant(native(QStringLiteral("C:\\Dest"))));
        z.SFXOptions = c.options;
        z.SFXOverWriteMode = OvrConfirm;
        z.SFXDefaultDir = QString::fromLatin1(c.defaultDir);
        z.SFXCommandLine = QStringLiteral("><Data\\mark.sh");
        ASSERT_EQ(z.ConvertSFX(), 0) << errors.join(u'\n').toStdString();
        // The program's file name decides whether it runs automatically. A '!' copy is made beside
        // pack.exe when the case asks for it.
        const QString program = native(QStringLiteral("C:\\Work\\")) + QLatin1String(c.program);
        if (program != native(QStringLiteral("C:\\Work\\pack.exe")))
            ASSERT_TRUE(QFile::copy(native(QStringLiteral("C:\\Work\\pack.exe")), program));
        // TMPDIR points at the shared folder, so any "><" folder must be created inside it.
        const auto r = test::runTool(program, {}, QString(),
                                     {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                                      {QStringLiteral("KVR_ANSWERS"), QString::fromLatin1(c.answers)},
                                      {QStringLiteral("TMPDIR"), shared}});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output.toStdString();
        // The copy is removed so the next round can copy again, since QFile::copy does not
        // overwrite an existing file.
        if (program != native(QStringLiteral("C:\\Work\\pack.exe")))
            QFile::remove(program);

        // What the other user left is as it was.
        EXPECT_EQ(readAll(shared + QStringLiteral("/Data/mark.sh")), theirs);
        // The planted file in C:\Dest is unchanged, whether it was kept by OvrConfirm or left
        // unticked.
        EXPECT_EQ(readAll(native(QStringLiteral("C:\\Dest\\Data\\mark.sh"))), theirs);
        // Folders named kvr-sfx-* in the shared folder are the ones the program created for "><".
        const QStringList made = QDir(shared).entryList({QStringLiteral("kvr-sfx-*")}, QDir::Dirs);
        // With a named folder, no new folder appears in the shared one. The command does not run
        // either, since its program was not written by this run.
        if (QLatin1String(c.defaultDir) != QLatin1String("><")) {
            EXPECT_TRUE(made.isEmpty()) << made.join(u' ').toStdString();
            EXPECT_FALSE(QFileInfo::exists(native(QStringLiteral("C:\\Dest\\ran.txt"))));
            continue;
        }
        ASSERT_EQ(made.size(), 1);
        const QString folder = shared + u'/' + made.first();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Masking with 07777 keeps the permission, setuid and sticky bits, and only the owner's
        // rwx may be set.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(readAll(folder + QStringLiteral("/Data/readme.txt")), QByteArray("readme text\n").repeated(50));
        // The program of the archive ran, from the new folder.
        EXPECT_TRUE(waitForFile(folder + QStringLiteral("/ran.txt")));
        // The planted script in the shared folder did not run, although it sits at the path the
        // command names.
        EXPECT_FALSE(QFileInfo::exists(planted));
    }
}

// With SFXAskFiles the user can untick files before they are extracted: of three files, the one
// left ticked comes out, in its folder, to the folder chosen.
TEST_F(SfxTest, FilesUntickedAreNotExtracted)
{
    makeZip();
    z.SFXOptions = SFXOpts(SFXAskFiles) | SFXNoSuccessMsg;
    z.SFXOverWriteMode = OvrAlways;
    z.SFXDefaultDir = QStringLiteral("C:\\Dest");
    ASSERT_EQ(z.ConvertSFX(), 0);
    const QString exe = native(QStringLiteral("C:\\Work\\pack.exe"));
    // The script sets the folder field to C:\Chosen and unticks two of the three files, so only
    // Sub\deep.txt is left to extract.
    const auto r = run(exe, {}, QStringLiteral("set:EdFolder=C:\\Chosen,check:Data\\readme.txt=0,check:Data\\mark.sh=0,ok"));
    EXPECT_EQ(r.exitCode, sfx::exitcode::Done) << r.output.toStdString();
    // filesBelow gives paths relative to the folder with '/', so the one file keeps its Data/Sub
    // folders.
    EXPECT_EQ(test::filesBelow(native(QStringLiteral("C:\\Chosen"))), QStringList{QStringLiteral("Data/Sub/deep.txt")});
    EXPECT_FALSE(QFileInfo::exists(native(QStringLiteral("C:\\Dest"))));

    // A name that is not in the list does not fit the question: nothing is extracted.
    const auto wrong = run(exe, {}, QStringLiteral("check:Data\\other.txt=0,ok"));
    EXPECT_EQ(wrong.exitCode, sfx::exitcode::Errors);
    EXPECT_TRUE(wrong.output.contains(QStringLiteral("does not fit the question"))) << wrong.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(native(QStringLiteral("C:\\Dest"))));
}

// Little-endian fields of a record, appended.
struct Record {
    // The record's bytes in the order the fields were appended.
    QByteArray b;
    // Appends the low 16 bits of v, low byte first: 0x1234 gives 34 12.
    Record& u16(quint32 v)
    {
        b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        return *this;
    }
    // Two 16-bit halves, low half first: 0x04034b50 gives 50 4b 03 04, "PK\3\4".
    Record& u32(quint32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Record& bytes(const QByteArray& v)
    {
        b.append(v);
        return *this;
    }
};

// The CRC of `length` zero bytes, without reading them.
quint32 crcOfZeros(qint64 length)
{
    // The CRC of one 1 MiB block of zeros is computed once and reused.
    const QByteArray block(1 << 20, '\0');
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.constData()), uInt(block.size()));
    // crc32 with a null buffer returns zlib's starting value, so the loop can combine onto it.
    uLong crc = crc32(0, nullptr, 0);
    // crc32_combine joins the block's CRC using only its length, so 4 GiB costs about 4096
    // combines and no reading. The last part under 1 MiB goes through crc32 on the block's first
    // `left` bytes. For 3.5 MiB this means three combines, then 512 KiB read.
    for (qint64 left = length; left > 0; left -= block.size()) {
        if (left >= block.size())
            crc = crc32_combine(crc, blockCrc, block.size());
        else
            crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), uInt(left));
    }
    return quint32(crc);
}

// A zip of stored entries, the first `zeros` bytes of zeros that the file system keeps as a hole
// (a sparse file: no room on the disk, no time to write), then the small files.
void writeSparseZip(const QString& path, qint64 zeros, const QList<std::pair<QByteArray, QByteArray>>& smalls)
{
    // big.bin comes first with no data of its own; its size is `zeros`, and the small files follow
    // it.
    QList<std::pair<QByteArray, QByteArray>> entries{{"big.bin", {}}};
    entries += smalls;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Record central;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& [name, data] = entries.at(i);
        // The CRC of big.bin comes from crcOfZeros because its bytes are never written.
        const qint64 size = i == 0 ? zeros : data.size();
        const quint32 crc = i == 0 ? crcOfZeros(zeros) : quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // Offsets start at 0, since nothing is in front of this zip. Every size and offset has to
        // fit the 32-bit fields written below.
        const qint64 offset = f.pos();
        Record local;
        // The local header: signature, version needed 10, no flags, method 0 (stored), a fixed
        // time-and-date field, the CRC, and the same value for the compressed and uncompressed
        // size because the data are stored.
        local.u32(0x04034b50).u16(10).u16(0).u16(0).u32(0x5A210000).u32(crc).u32(quint32(size)).u32(quint32(size));
        // The name's length, no extra field, then the name.
        local.u16(quint32(name.size())).u16(0).bytes(name);
        ASSERT_EQ(f.write(local.b), local.b.size());
        // Seeking past the end without writing leaves a hole, and the next write makes the file
        // that long.
        if (i == 0)
            ASSERT_TRUE(f.seek(f.pos() + zeros));
        else
            ASSERT_EQ(f.write(data), data.size());
        // The central record has the same fields as the local one, with version made by (3 << 8) |
        // 10: host 3 (Unix) in the high byte.
        central.u32(0x02014b50).u16((3 << 8) | 10).u16(10).u16(0).u16(0).u32(0x5A210000).u32(crc).u32(quint32(size)).u32(quint32(size));
        // No extra field, comment, disk number or internal attributes. The external attributes
        // hold Unix mode 0100644 (a regular file, rw-r--r--) in their high 16 bits, followed by
        // the local header's 32-bit offset.
        central.u16(quint32(name.size())).u16(0).u16(0).u16(0).u16(0).u32(0100644u << 16).u32(quint32(offset)).bytes(name);
    }
    const qint64 directoryAt = f.pos();
    Record end;
    // The end record: disk numbers 0, the entry count for this disk and in total, the central
    // directory's size and offset, and no comment.
    end.u32(0x06054b50).u16(0).u16(0).u16(quint32(entries.size())).u16(quint32(entries.size()));
    end.u32(quint32(central.b.size())).u32(quint32(directoryAt)).u16(0);
    ASSERT_EQ(f.write(central.b + end.b), central.b.size() + end.b.size());
}

// A zip just under 4 GiB (a stored file of 4 GiB less half a megabyte, then three small files)
// with the stub in front: the last entries and the central directory lie past 4 GiB. Before, the
// conversion refused it ("offset out of range"); now the program takes the Zip64 fields and end
// records it needs, and peers, our reader and the stub itself read it.
TEST_F(SfxTest, AZipJustUnder4GiBBecomesAProgramWhoseLastEntriesLiePast4GiB)
{
    // 4 GiB less 512 KiB is 4294443008 bytes of zeros. This is below 2^32, so it fits the 32-bit
    // size fields.
    const qint64 zeros = (4LL << 30) - 512 * 1024;
    const QList<std::pair<QByteArray, QByteArray>> smalls = {
        {"one.txt", QByteArray("first small file\n").repeated(10)},
        {"two.txt", QByteArray("second small file\n").repeated(20)},
        {"three.txt", QByteArray("third small file\n").repeated(30)}};
    const QString zip = native(QStringLiteral("C:\\Work\\big.zip"));
    writeSparseZip(zip, zeros, smalls);
    // The zip alone fits in 32 bits, but with the stub in front it does not, so only the
    // conversion pushes entries past 4 GiB.
    ASSERT_LT(QFileInfo(zip).size(), 0xFFFFFFFFLL);
    ASSERT_GT(QFileInfo(zip).size() + QFileInfo(stubPath()).size(), 0xFFFFFFFFLL);
    z.SetFileName(QStringLiteral("C:\\Work\\big.zip"));
    ASSERT_EQ(z.Count(), 4);
    z.SFXPath = stubPath();
    z.SFXOptions = SFXOpts(SFXAskFiles) | SFXNoSuccessMsg;
    z.SFXOverWriteMode = OvrAlways;
    z.SFXDefaultDir = QStringLiteral("C:\\Dest");

    ASSERT_EQ(z.ConvertSFX(), 0) << errors.join(u'\n').toStdString();
    const QString exe = native(QStringLiteral("C:\\Work\\big.exe"));
    EXPECT_EQ(z.Count(), 4);
    EXPECT_TRUE(z.DirectoryProblem().isEmpty()) << z.DirectoryProblem().toStdString();
    // Python's zipfile prints each name, its size, and whether its header offset exceeds
    // 0xFFFFFFFF. big.bin starts right after the stub, below that bound; the three small files
    // start beyond it.
    const auto python = run(QStringLiteral("python3"),
                            {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                  "for i in z.infolist():\n"
                                                                  "    print(i.filename, i.file_size, i.header_offset > 0xFFFFFFFF)\n"
                                                                  "print(z.read('three.txt') == b'third small file\\n' * 30)"),
                             exe});
    // The small files are 17 × 10, 18 × 20 and 17 × 30 bytes: 170, 360 and 510.
    EXPECT_EQ(python.output.trimmed(), QStringLiteral("big.bin %1 False\none.txt 170 True\ntwo.txt 360 True\nthree.txt 510 True\nTrue").arg(zeros))
        << python.output.toStdString();
    // The peers test the entries past 4 GiB: reading the 4 GiB of zeros before them would take
    // them from half a minute (7z) to a minute (unzip).
    const QStringList pastIt = {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")};
    const auto s = run(QStringLiteral("7z"), QStringList{QStringLiteral("t"), exe} + pastIt);
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    EXPECT_TRUE(s.output.contains(QStringLiteral("Files: 3"))) << s.output.toStdString();
    const auto u = run(QStringLiteral("unzip"), QStringList{QStringLiteral("-t"), exe} + pastIt);
    EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
    // unzip prints "   OK" once for each entry tested, so three means all three named entries
    // passed.
    EXPECT_EQ(u.output.count(QStringLiteral("   OK")), 3) << u.output.toStdString();
    EXPECT_FALSE(u.output.contains(QStringLiteral("extra bytes"))) << u.output.toStdString();

    // The stub lists all four and extracts the small ones past 4 GiB.
    const auto r = run(exe, {}, QStringLiteral("set:EdFolder=C:\\Chosen,check:big.bin=0,ok"));
    // Unticking big.bin extracts only the three files stored past 4 GiB.
    EXPECT_EQ(r.exitCode, sfx::exitcode::Done) << r.output.toStdString();
    EXPECT_EQ(test::filesBelow(native(QStringLiteral("C:\\Chosen"))),
              (QStringList{QStringLiteral("one.txt"), QStringLiteral("three.txt"), QStringLiteral("two.txt")}));
    EXPECT_EQ(readAll(native(QStringLiteral("C:\\Chosen\\three.txt"))), smalls.at(2).second);

    // And back: a zip whose entries and peers are as they were.
    ASSERT_EQ(z.ConvertZIP(), 0) << errors.join(u'\n').toStdString();
    // ConvertZIP turns the program back into big.zip with all four entries.
    EXPECT_EQ(z.Count(), 4);
    const auto back = run(QStringLiteral("python3"),
                          {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                "print([(i.filename, i.header_offset) for i in z.infolist()][1:])\n"
                                                                "print(z.read('one.txt') == b'first small file\\n' * 10)"),
                           zip});
    // one.txt's header follows big.bin's 30-byte header, its 7-byte name and `zeros` bytes of
    // data: 4294443045. Each further offset adds 30 + 7 + the previous file's size. These are the
    // offsets writeSparseZip gave, so the local headers come back the same length.
    const qint64 first = 30 + 7 + zeros;
    EXPECT_EQ(back.output.trimmed(), QStringLiteral("[('one.txt', %1), ('two.txt', %2), ('three.txt', %3)]\nTrue")
                                         .arg(first)
                                         .arg(first + 30 + 7 + 170)
                                         .arg(first + 30 + 7 + 170 + 30 + 7 + 360))
        << back.output.toStdString();
}

// The stub reads the settings as the component writes them.
TEST_F(SfxTest, TheStubReadsTheSettingsTheComponentWrites)
{
    makeZip();
    z.SFXOptions = SFXOpts(SFXAskFiles) | SFXAskCmdLine | SFXHideOverWriteBox;
    z.SFXOverWriteMode = OvrAlways;
    // The quotes, backslash and non-ASCII characters must all be escaped or encoded in the stored
    // settings and come back unchanged.
    z.SFXCaption = QStringLiteral("Caption \"quoted\" \\ é 日本");
    z.SFXDefaultDir = QStringLiteral("C:\\Program Files\\App");
    z.SFXCommandLine = QStringLiteral("><setup.sh \"a b\"");
    z.SFXMessage = QStringLiteral("\x01Install now?\nReally?");
    ASSERT_EQ(z.ConvertSFX(), 0);
    const QString exe = native(QStringLiteral("C:\\Work\\pack.exe"));
    const zipcore::ArchiveFile archive(QFile::encodeName(exe).toStdString());
    // Reads the settings from the program's open descriptor and directory, as the stub does when
    // it runs.
    const auto settings = zipcore::readStubSettings(archive.fd(), archive.directory());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->options, zipcore::StubSettings::AskFiles | zipcore::StubSettings::AskCmdLine | zipcore::StubSettings::HideOverWriteBox);
    EXPECT_EQ(settings->overwrite, zipcore::StubSettings::OverwriteAlways);
    EXPECT_EQ(QString::fromStdString(settings->caption), z.SFXCaption);
    EXPECT_EQ(QString::fromStdString(settings->defaultDir), z.SFXDefaultDir);
    EXPECT_EQ(QString::fromStdString(settings->commandLine), z.SFXCommandLine);
    EXPECT_EQ(QString::fromStdString(settings->message), z.SFXMessage);
    // Inside quotes, a doubled quote gives one quote character: the word written as three quotes,
    // d, three quotes comes back as "d".
    EXPECT_EQ(zipcore::commandWords("a \"b c\" \"\"\"d\"\"\" e"), (std::vector<std::string>{"a", "b c", "\"d\"", "e"}));
}

} // namespace

namespace {

// Every corpus archive whose directory we can place: program and back gives the same bytes,
// and peers that accept the archive accept the program (zip64 records included).
class SfxCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(SfxCorpus, ProgramAndBackGivesTheSameArchive)
{
    // Skips the test when the corpus directory is not available.
    KVR_SKIP_WITHOUT_CORPUS();
    test::TestMachine m;
    const QString name = QString::fromLatin1(GetParam());
    const QString source = QStringLiteral(KVR_CORPUS_DIR "/zip/") + name;
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    m.writeFile(QStringLiteral("C:\\W\\a.zip"), original);
    const QString zip = platform::nativePath(QStringLiteral("C:\\W\\a.zip"));
    // Records whether unzip accepts the original. Only then must it accept the program too, so
    // archives unzip rejects still take part in the byte-for-byte round trip.
    const bool peerAccepts = run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}).exitCode == 0;

    TZipMaster z;
    z.Unattended = true;
    z.SetFileName(QStringLiteral("C:\\W\\a.zip"));
    z.SFXPath = stubPath();
    // The archive is converted as it is, with no SFX options set.
    ASSERT_EQ(z.ConvertSFX(), 0);
    const QString exe = platform::nativePath(QStringLiteral("C:\\W\\a.exe"));
    if (peerAccepts) {
        const auto u = run(QStringLiteral("unzip"), {QStringLiteral("-tq"), exe});
        EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
    }
    ASSERT_EQ(z.ConvertZIP(), 0);
    QFile back(zip);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The whole file is compared, so any changed byte in data, directory or comment fails the
    // test.
    EXPECT_TRUE(back.readAll() == original);
}

// Each corpus file gives one test. Its name becomes the test's name with every non-alphanumeric
// character turned into '_': "zip64-3mf.zip" becomes "zip64_3mf_zip".
INSTANTIATE_TEST_SUITE_P(Corpus, SfxCorpus,
                         ::testing::Values("test.zip", "testcomment.zip", "zip64.zip", "streamed-zip64.zip", "encrypt.zip",
                                           "testfile-lzma.zip", "manyfiles-zip.zip", "filename_duplicate.zip",
                                           "zip64-3mf.zip", "testfile-long-comment.zip"),
                         [](const auto& info) {
                             std::string s = info.param;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });

} // namespace

namespace {

// The settings' text as any JSON writer may write it: the component's reader and the stub's read
// the same settings from it, or both refuse it.
TEST(SfxSettingsText, BothReadersReadTheSameSettings)
{
    SfxSettings written;
    written.options = SFXOpts(SFXAutoRun) | SFXNoSuccessMsg;
    written.overWriteMode = OvrAlways;
    written.caption = QStringLiteral("Caption \"quoted\" \\ é 日本 \x01\x1f");
    written.defaultDir = QStringLiteral("><");
    written.commandLine = QStringLiteral("><run.sh");
    written.message = QStringLiteral("\x02Go?");
    for (int i = 0; i < 256; ++i)
        written.icon.append(static_cast<char>(i));

    // The defaults describe a valid text with options 0, OvrConfirm and an empty caption and icon.
    // A case lists only what differs, and `valid = false` means both readers must refuse the text.
    struct Case {
        const char* what;
        QByteArray text;
        bool valid = true;
        int options = 0;
        int overwrite = OvrConfirm;
        QString caption;
        QByteArray icon;
    };
    // 1024 objects and arrays one in the other, and one more.
    const QByteArray deepest = QByteArray("{\"x\":") + QByteArray("[").repeated(1023) + QByteArray("]").repeated(1023) + ",\"options\":2}";
    const QByteArray tooDeep = QByteArray("{\"x\":") + QByteArray("[").repeated(1024) + QByteArray("]").repeated(1024) + "}";
    const Case cases[] = {
        {"empty object", "{}"},
        {"blanks around", " \r\n\t{ \"options\" : 2 , \"overwrite\" : 1 }\n", true, 2, OvrAlways},
        {"other keys of every kind", R"({"caption":"c","extra":{"a":[1,2,{"b":null}],"t":true,"f":false},"g":-1.5e3,"options":3})", true, 3,
         OvrConfirm, QStringLiteral("c")},
        {"a whole number with a fraction", R"({"options":1.0})", true, 1},
        {"a whole number with an exponent", R"({"options":1E2})", true, 100},
        {"a fraction", R"({"options":2.5})", true, 0},
        {"a number past int", R"({"options":4294967297})", true, 0},
        {"a negative number", R"({"options":-4})", true, -4},
        {"the least int", R"({"options":-2147483648})", true, -2147483647 - 1},
        {"one past the greatest int", R"({"options":2147483648})", true, 0},
        {"no digits after the point", R"({"options":1.})", true, 1},
        {"no digits before the point", R"({"options":-.5})", true, 0},
        {"a number past double", R"({"options":1e400})", false},
        {"a number below double", R"({"options":1e-400})", false},
        {"a number double holds only below its normal ones", R"({"options":1e-310})", true, 0},
        {"the least double but rounded to zero", R"({"options":2e-324})", false},
        {"the least double", R"({"options":3e-324})", true, 0},
        {"the greatest double but rounded past it", R"({"options":1.7976931348623159e308})", false},
        {"zero with a great exponent", R"({"options":0e999})", true, 0},
        {"a whole number once rounded", R"({"options":2147483647.0000000001})", true, 2147483647},
        {"a point alone", R"({"options":.})", false},
        {"a byte order mark", "\xEF\xBB\xBF{\"options\":4}", true, 4},
        {"a control character as it is", "{\"caption\":\"a\x01\"}", true, 0, OvrConfirm, QStringLiteral("a\x01")},
        {"a name with an escape", R"({"capt\u0069on":"c"})", true, 0, OvrConfirm, QStringLiteral("c")},
        {"a byte order mark first in a text", "{\"caption\":\"\xEF\xBB\xBFx\"}", true, 0, OvrConfirm, QStringLiteral("x")},
        {"a byte order mark first in a text with an escape", "{\"caption\":\"\xEF\xBB\xBFx\\ty\"}", true, 0, OvrConfirm,
         QString(QChar(0xFEFF)) + QStringLiteral("x\ty")},
        {"a byte order mark later in a text", "{\"caption\":\"x\xEF\xBB\xBF\"}", true, 0, OvrConfirm, QString(u'x') + QChar(0xFEFF)},
        {"an escaped byte order mark first in a text", R"({"caption":"\ufeffx"})", true, 0, OvrConfirm, QString(QChar(0xFEFF)) + u'x'},
        {"a string for a number", R"({"options":"3"})", true, 0},
        {"true for a number", R"({"overwrite":true})", true, 0, OvrConfirm},
        {"an unknown overwrite mode", R"({"overwrite":2})", true, 0, OvrConfirm},
        {"a number for a string", R"({"caption":5})", true, 0, OvrConfirm, QString()},
        {"a key twice", R"({"caption":"a","caption":"b"})", true, 0, OvrConfirm, QStringLiteral("b")},
        {"escapes", R"({"caption":"a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00\u0000z"})", true, 0, OvrConfirm,
         QStringLiteral("a\"b\\c/d\b\f\n\r\té") + QString::fromUtf8("\xf0\x9f\x98\x80") + QChar(0) + QStringLiteral("z")},
        {"icon", R"({"icon":"QUJD"})", true, 0, OvrConfirm, QString(), "ABC"},
        {"icon with padding and stray characters", R"({"icon":"Q U\nJ-D QQ=="})", true, 0, OvrConfirm, QString(), "ABCA"},
        {"nesting to the bound", deepest, true, 2},
        {"nesting past the bound", tooDeep, false},
        {"no text", "", false},
        {"an array", "[]", false},
        {"a comma too many", R"({"options":1,})", false},
        {"a leading zero", R"({"options":01})", false},
        {"no colon", R"({"options" 1})", false},
        {"text after", R"({"options":1} x)", false},
        {"a broken literal", R"({"x":tru})", false},
        {"any other escaped character stands for itself", R"({"caption":"\x\q"})", true, 0, OvrConfirm, QStringLiteral("xq")},
        {"a short escape", R"({"caption":"\u00"})", false},
        {"an escaped byte that is no UTF-8", "{\"caption\":\"\\\xC3\xA9\"}", false},
        {"an encoded half of a pair", "{\"caption\":\"\xED\xA0\x80\"}", false},
        {"an overlong form", "{\"caption\":\"\xC0\x80\"}", false},
        {"a comma too many in an array", R"({"x":[1,]})", false},
        {"a comma first in an array", R"({"x":[,1]})", false},
        {"a number for a name", R"({1:2})", false},
        {"a literal cut short", R"({"x":nul})", false},
        {"an open string", R"({"caption":"abc)", false},
        {"an open object", R"({"caption":"abc")", false},
        {"a bare fraction", R"({"options":.5})", true, 0},
        {"a sign alone", R"({"options":-})", false},
        {"an exponent without digits", R"({"options":1e})", false},
        {"a byte that is no UTF-8", "{\"caption\":\"\xff\"}", false},
    };
    // Parses the text with both readers, which must agree with the expectation on whether it is
    // valid. When it is valid, each field is compared, the stub's strings as UTF-8 bytes against
    // the component's QStrings, and the overwrite mode as an int.
    const auto check = [](const char* what, const QByteArray& text, const std::optional<SfxSettings>& expected) {
        SCOPED_TRACE(what);
        const std::optional<SfxSettings> component = SfxSettings::parse(text);
        const std::optional<zipcore::StubSettings> stub = zipcore::parseStubSettings(text.toStdString());
        ASSERT_EQ(component.has_value(), expected.has_value());
        ASSERT_EQ(stub.has_value(), expected.has_value());
        if (!expected)
            return;
        EXPECT_EQ(component->options.toInt(), expected->options.toInt());
        EXPECT_EQ(component->overWriteMode, expected->overWriteMode);
        EXPECT_EQ(component->caption, expected->caption);
        EXPECT_EQ(component->defaultDir, expected->defaultDir);
        EXPECT_EQ(component->commandLine, expected->commandLine);
        EXPECT_EQ(component->message, expected->message);
        EXPECT_EQ(component->icon, expected->icon);
        EXPECT_EQ(stub->options, expected->options.toInt());
        EXPECT_EQ(stub->overwrite, static_cast<int>(expected->overWriteMode));
        EXPECT_EQ(QByteArray::fromStdString(stub->caption), expected->caption.toUtf8());
        EXPECT_EQ(QByteArray::fromStdString(stub->defaultDir), expected->defaultDir.toUtf8());
        EXPECT_EQ(QByteArray::fromStdString(stub->commandLine), expected->commandLine.toUtf8());
        EXPECT_EQ(QByteArray::fromStdString(stub->message), expected->message.toUtf8());
        EXPECT_EQ(QByteArray::fromStdString(stub->icon), expected->icon);
    };
    // The component's own serialized text must read back as exactly the settings it was written
    // from.
    check("as the component writes it", written.serialize(), written);
    for (const Case& c : cases) {
        std::optional<SfxSettings> expected;
        // An invalid case expects no settings. A valid one fills in options, overwrite mode,
        // caption and icon, and leaves defaultDir, commandLine and message empty, so every case
        // expects those three empty.
        if (c.valid) {
            expected.emplace();
            expected->options = SFXOpts::fromInt(c.options);
            expected->overWriteMode = static_cast<TSFXOverWriteMode>(c.overwrite);
            expected->caption = c.caption;
            expected->icon = c.icon;
        }
        check(c.what, c.text, expected);
    }
}

// A self-extracting backup of more files than the program may hold open (`ulimit -n`, here
// through prlimit) restores every one of them, none failing with "Too many open files".
TEST_F(SfxTest, EveryFileIsRestoredUnderTheDescriptorLimit)
{
    // Each limit is exceeded several times over: 300 files under 64 descriptors, 3000 under 1024.
    const struct {
        int limit;
        int files;
    } cases[] = {{64, 300}, {1024, 3000}};
    for (const auto& c : cases) {
        const QString tag = QString::number(c.limit);
        const QString work = native(QStringLiteral("C:\\Work"));
        // The script writes n small files spread over seven folders Data/f0 to Data/f6 by i % 7;
        // file i holds "file i\n".
        m.writeFile(QStringLiteral("C:\\Work\\make.py"), "import sys, zipfile\n"
                                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                          "    for i in range(int(sys.argv[2])):\n"
                                                          "        z.writestr('Data/f%d/%d.txt' % (i % 7, i), 'file %d\\n' % i)\n");
        // Run with C:\Work as the working folder, so many.zip lands where SetFileName finds it.
        ASSERT_EQ(test::runTool(QStringLiteral("python3"), {QStringLiteral("make.py"), QStringLiteral("many.zip"), QString::number(c.files)}, work).exitCode, 0);
        z.SetFileName(QStringLiteral("C:\\Work\\many.zip"));
        z.SFXPath = stubPath();
        z.SFXOptions = SFXOpts(SFXAutoRun) | SFXNoSuccessMsg;
        z.SFXOverWriteMode = OvrAlways;
        // A folder for each limit keeps the two cases' files apart.
        z.SFXDefaultDir = QStringLiteral("C:\\Dest") + tag;
        ASSERT_EQ(z.ConvertSFX(), 0) << errors.join(u'\n').toStdString();
        // The '!' name lets SFXAutoRun extract without questions. The tag keeps the two programs'
        // names apart.
        const QString bang = work + QStringLiteral("/!many") + tag + QStringLiteral(".exe");
        ASSERT_TRUE(QFile::rename(native(QStringLiteral("C:\\Work\\many.exe")), bang));
        // prlimit runs the program with its open-file limit set to the given number, and the blank
        // script fails any question asked.
        const auto r = run(QStringLiteral("prlimit"), {QStringLiteral("--nofile=") + tag, QStringLiteral("--"), bang}, QStringLiteral(" "));
        EXPECT_EQ(r.exitCode, sfx::exitcode::Done) << c.limit << r.output.left(2000).toStdString();
        const QStringList restored = test::filesBelow(native(QStringLiteral("C:\\Dest") + tag));
        EXPECT_EQ(restored.size(), c.files) << c.limit;
        // 55 % 7 is 6, so file 55 lies in Data\f6 and must hold "file 55\n".
        EXPECT_EQ(readAll(native(QStringLiteral("C:\\Dest") + tag + QStringLiteral("\\Data\\f6\\55.txt"))), QByteArray("file 55\n")) << c.limit;
    }
}

} // namespace
