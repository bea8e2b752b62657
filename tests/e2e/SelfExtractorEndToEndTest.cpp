// A self-extracting program made by `kelvaris` from a query, run as a process with scripted
// answers: it gives back the tree it was made of, names as stored (a colon, Latin-1 bytes, a
// backslash, 240 bytes), bytes, links and permission bits, and the folders that hold no file.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/AwkwardTree.h"
#include "tests/support/FileBytes.h"
#include "zip/core/StubSettings.h"
#include "tests/support/Patience.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using namespace kvr::test::road;
using kvr::test::modesBelow;
using kvr::test::todayPrefix;

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// The trees: the awkward names and modes with a large file, and folders that hold no file (a mail
// store's new/ and tmp/, an empty build/, nested empty folders).
struct TreeCase {
    const char* name;
    const char* folder;  // below C:\Data
    void (*write)(const QByteArray& folder);
};

class SelfExtractorEndToEnd : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SelfExtractorEndToEnd, TheProgramGivesBackTheTreeItWasMadeOf)
{
    ProgramMachine m;
    const QString folder = QString::fromLatin1(GetParam().folder);
    const QByteArray c = QFile::encodeName(m.driveFolder(u'C'));
    const QByteArray tree = c + "/Data/" + QFile::encodeName(folder);
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(tree)));
    ASSERT_NO_FATAL_FAILURE(GetParam().write(tree));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\") + folder, QStringLiteral("C:\\OUT\\"),
                                  QStringLiteral("sfx=1\r\nspath=C:\\Restored\\\r\nsow=1\r\nendmsg=1\r\nchglst=0\r\n")));
    const RunResult made = m.run({QStringLiteral("1")});
    ASSERT_EQ(made.exitCode, 0) << made.stderrText.toStdString() << m.log().toStdString();
    const QString exe = QFile::decodeName(c) + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.exe");
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << m.log().toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), exe}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), exe}), 0);

    // The folder question keeps the program's own folder; the end message is acknowledged.
    const RunResult ran = m.runProgram(QStringLiteral("../OUT/") + QFileInfo(exe).fileName(), {}, QStringLiteral("ok,ok"));
    ASSERT_TRUE(ran.ended) << ran.stderrText.toStdString();
    EXPECT_EQ(ran.exitCode, 0) << ran.stderrText.toStdString();
    const QByteArray restored = c + "/Restored/Data/" + QFile::encodeName(folder);
    QString out;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"),
                                                            QFile::decodeName(tree), QFile::decodeName(restored)},
                                   &out),
              0)
        << out.toStdString();
    EXPECT_EQ(modesBelow(restored), modesBelow(tree));
    ::nftw(c.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SelfExtractorEndToEnd,
    ::testing::Values(TreeCase{"AwkwardNamesAndModes", "Docs",
                               [](const QByteArray& folder) {
                                   ASSERT_NO_FATAL_FAILURE(kvr::test::writeAwkwardTree(folder));
                                   ASSERT_NO_FATAL_FAILURE(
                                       kvr::test::writeBytes(folder + "/report.txt", QByteArray("figures\n").repeated(100000)));
                               }},
                      TreeCase{"FoldersThatHoldNoFile", "Mail", kvr::test::writeEmptyFolders}),
    [](const auto& info) { return std::string(info.param.name); });

// A script that writes the words it was started with, its own path first, one a line, to
// `record` (put in place whole, once written).
QByteArray recorder(const QString& record)
{
    const QByteArray to = QFile::encodeName(record);
    return "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + to + ".part' && mv '"
           + to + ".part' '" + to + "'\n";
}

QString executable(ProgramMachine& m, const QString& dosPath, const QByteArray& text)
{
    const QString path = m.writeFile(dosPath, text);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// The words the command after extraction was started with; the program starts it without
// waiting for it.
QStringList recorded(const QString& record)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(record) && t.elapsed() < kvr::test::patient(20000))
        QThread::msleep(20);
    return QString::fromUtf8(kvr::test::readAll(record)).split(u'\n', Qt::SkipEmptyParts);
}

// The command line a self-extracting program carries.
std::optional<std::string> carriedCommand(const QString& program)
{
    const kvr::zipcore::ArchiveFile archive(QFile::encodeName(program).toStdString());
    const auto settings = kvr::zipcore::readStubSettings(archive.fd(), archive.directory());
    return settings ? std::optional<std::string>(settings->commandLine) : std::nullopt;
}

const QString kCommand = QStringLiteral("C:\\src\\setup.sh \"a b\" lowerArg $(id) ; `id`");

// The command after extraction, made by `kelvaris` from a query and extracted to a folder with
// a blank: the program it names runs (not C:\My, the folder's first word), with the command's
// words as written, letter case, quoted blanks, and shell characters as plain words.
TEST(SelfExtractorCommand, TheCommandRunsAsWrittenFromAFolderWithABlank)
{
    const struct {
        const char* data;
        const char* storepath;
        const char* program;  // where it was extracted, below C:
    } cases[] = {
        {"C:\\src", "1", "/My Folder/src/setup.sh"},
        {"C:\\SRC", "0", "/My Folder/setup.sh"},  // the data folder found whatever its case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        ProgramMachine m;
        const QString record = m.root() + QStringLiteral("/argv.txt");
        executable(m, QStringLiteral("C:\\src\\setup.sh"), recorder(record));
        executable(m, QStringLiteral("C:\\My"), recorder(record));
        m.writeIni(kGeneral
                   + section(1, QString::fromLatin1(c.data), QStringLiteral("C:\\OUT\\"),
                             QStringLiteral("sfx=1\r\nstorepath=%1\r\nspath=C:\\My Folder\\\r\nsow=1\r\nendmsg=0\r\nchglst=1\r\n"
                                            "runfile=1\r\nscmd=")
                                     .arg(QLatin1String(c.storepath))
                                 + kCommand + QStringLiteral("\r\n")));
        const RunResult made = m.run({QStringLiteral("1")});
        ASSERT_EQ(made.exitCode, 0) << made.stderrText.toStdString() << m.log().toStdString();
        const QString exe = todayPrefix() + QStringLiteral("Docs.exe");
        ASSERT_TRUE(QFileInfo::exists(m.driveFolder(u'C') + QStringLiteral("/OUT/") + exe)) << m.log().toStdString();

        // Yes to "Run ... ?", the one question.
        const RunResult ran = m.runProgram(QStringLiteral("../OUT/") + exe, {}, QStringLiteral("yes"));
        ASSERT_TRUE(ran.ended) << ran.stderrText.toStdString();
        EXPECT_EQ(ran.exitCode, 0) << ran.stderrText.toStdString();
        EXPECT_EQ(recorded(record), (QStringList{m.driveFolder(u'C') + QLatin1String(c.program), QStringLiteral("a b"),
                                                 QStringLiteral("lowerArg"), QStringLiteral("$(id)"), QStringLiteral(";"),
                                                 QStringLiteral("`id`")}));
    }
}

// "After extraction, run" unticked (runfile=0) while scmd still holds the command, as the settings
// window saved it: the program made, from a query or from a query file, carries no command and
// asks nothing (a question nobody answers would fail its run). Ticked, the same command is there.
TEST(SelfExtractorCommand, AnUntickedCommandIsNeitherOfferedNorRun)
{
    ProgramMachine m;
    const QString record = m.root() + QStringLiteral("/argv.txt");
    executable(m, QStringLiteral("C:\\src\\setup.sh"), recorder(record));
    const QString options = QStringLiteral("sfx=1\r\nspath=C:\\Dest\\\r\nsow=1\r\nendmsg=0\r\nchglst=1\r\nscmd=") + kCommand
                            + QStringLiteral("\r\nrunfile=");
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\src"), QStringLiteral("C:\\OUT\\"), options + QStringLiteral("0\r\n"))
               + section(2, QStringLiteral("C:\\src"), QStringLiteral("C:\\OUT\\"),
                         QStringLiteral("arch=Ticked\r\n") + options + QStringLiteral("1\r\n")));
    m.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr"),
                (QStringLiteral("[divers]\r\narch=Job\r\ndest=C:\\OUT\\\r\neject=0\r\n") + options
                 + QStringLiteral("0\r\n[add]\r\n1=C:\\src\\*.*\r\n"))
                    .toUtf8());
    for (const QString& query : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr")}) {
        const RunResult made = m.run({query});
        ASSERT_EQ(made.exitCode, 0) << query.toStdString() << made.stderrText.toStdString() << m.log().toStdString();
    }
    const QString out = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix();
    EXPECT_EQ(carriedCommand(out + QStringLiteral("Ticked.exe")), std::optional<std::string>(("><src\\setup.sh \"a b\" lowerArg $(id) ; `id`")));
    for (const QString& name : {QStringLiteral("Docs.exe"), QStringLiteral("Job.exe")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(carriedCommand(out + name), std::optional<std::string>(""));
        const RunResult ran = m.runProgram(QStringLiteral("../OUT/") + todayPrefix() + name, {}, QStringLiteral(" "));
        ASSERT_TRUE(ran.ended) << ran.stderrText.toStdString();
        EXPECT_EQ(ran.exitCode, 0) << ran.stderrText.toStdString();
        EXPECT_TRUE(QFileInfo::exists(m.driveFolder(u'C') + QStringLiteral("/Dest/src/setup.sh")));
    }
}

} // namespace

namespace {

// A program made by `kelvaris` to extract into the temporary folder ("><") and run its setup
// unattended ("!" name), on a machine where another user has put a setup of their own in the
// shared temporary folder under the same name: the program extracts into a new folder of the
// user's own and runs its own setup from there, never the other one.
TEST(SelfExtractorCommand, IntoTheTemporaryFolderItRunsItsOwnSetupFromAFolderOfItsOwn)
{
    ProgramMachine m;
    const QString record = m.root() + QStringLiteral("/argv.txt");
    const QString planted = m.root() + QStringLiteral("/planted.txt");
    executable(m, QStringLiteral("C:\\src\\setup.sh"), recorder(record));
    const QString shared = m.root() + QStringLiteral("/sharedtmp");
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/src")));
    const QString theirs = shared + QStringLiteral("/src/setup.sh");
    {
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recorder(planted));
    }
    QFile::setPermissions(theirs, QFile::permissions(theirs) | QFile::ExeOwner | QFile::ExeOther);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\src"), QStringLiteral("C:\\OUT\\"),
                                  QStringLiteral("sfx=1\r\nspath=><\r\nsow=0\r\nendmsg=0\r\nchglst=1\r\nautorun=1\r\n"
                                                 "runfile=1\r\nscmd=C:\\src\\setup.sh\r\n")));
    const RunResult made = m.run({QStringLiteral("1")});
    ASSERT_EQ(made.exitCode, 0) << made.stderrText.toStdString() << m.log().toStdString();
    const QString out = m.driveFolder(u'C') + QStringLiteral("/OUT/");
    ASSERT_TRUE(QFile::copy(out + todayPrefix() + QStringLiteral("Docs.exe"), out + QStringLiteral("!Docs.exe")));

    m.setEnvironment(QStringLiteral("TMPDIR"), shared);
    const RunResult ran = m.runProgram(QStringLiteral("../OUT/!Docs.exe"), {}, QStringLiteral(" "));
    ASSERT_TRUE(ran.ended) << ran.stderrText.toStdString();
    EXPECT_EQ(ran.exitCode, 0) << ran.stderrText.toStdString();
    const QStringList folders = QDir(shared).entryList({QStringLiteral("kvr-sfx-*")}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(QFileInfo(shared + u'/' + folders.first()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_EQ(recorded(record).value(0), shared + u'/' + folders.first() + QStringLiteral("/src/setup.sh"));
    EXPECT_FALSE(QFileInfo::exists(planted));
}

} // namespace
