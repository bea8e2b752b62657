// The main program beside other runs and programs on the files they share: two queries of the
// same archive name at once each back up their own files, and what a killed copy left on a
// medium neither fills it nor stays, while a copy another program is writing is left alone.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include <sys/file.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using kvr::test::todayPrefix;
using namespace kvr::test::road;

namespace {

// Waits, up to a generous deadline, for `done`; false when it never came.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    return kvr::test::waitUntil(done, ms);
}

// The archive is whole and holds exactly the files of `source`, stored under the path `stored`,
// and, at its top, the folders `besides` as well.
void expectHoldsExactly(const QString& archive, const QString& source, const QString& stored, const QString& scratch,
                        const QStringList& besides = {})
{
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}), 0) << archive.toStdString();
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), scratch}), 0);
    QString out;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), source, scratch + u'/' + stored}, &out), 0)
        << archive.toStdString() << "\n" << out.toStdString();
    QStringList top = besides + QStringList{stored.section(u'/', 0, 0)};
    top.sort();
    EXPECT_EQ(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), top) << archive.toStdString();
}

// A file held the way a writer holds the file it is writing: open and locked.
class HeldFile {
public:
    explicit HeldFile(const QString& native) : m_file(native)
    {
        EXPECT_TRUE(m_file.open(QIODevice::ReadWrite)) << native.toStdString();
        EXPECT_EQ(::flock(m_file.handle(), LOCK_EX), 0);
    }

private:
    QFile m_file;
};

} // namespace

// Query 1 (C:\Mail to C:\OUT) waits at a question before it zips, while query 2 (C:\Photos to
// C:\BK) of the same archive name is started: query 2 waits for query 1 to end instead of making
// the work archive that query 1 would then add to and copy as its own. Query 1's archive holds its
// files alone; query 2's its own, and, when it updates, what the shared work archive held before
// (an update adds to it, as it always did).
TEST(RoadSharedFiles, TwoRunsOfOneArchiveNameEachCopyTheirOwnArchive)
{
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "updating" : "not updating");
        ProgramMachine m;
        for (int i = 0; i < 4; ++i) {
            m.writeFile(QStringLiteral("C:\\Mail\\m%1.eml").arg(i), kvr::test::noise(40000, 10 + i));
            m.writeFile(QStringLiteral("C:\\Photos\\p%1.jpg").arg(i), kvr::test::noise(30000, 20 + i));
        }
        const QString keys = QStringLiteral("arch=Data\r\nupdate=") + (update ? u'1' : u'0');
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Mail"), QStringLiteral("C:\\OUT\\"), keys + QStringLiteral("\r\npass=1"))
                   + section(2, QStringLiteral("C:\\Photos"), QStringLiteral("C:\\BK\\"), keys));
        const QString go = m.root() + QStringLiteral("/go");

        // Query 1 is held at its password question until the test lets it go; then no password.
        QProcess first;
        QProcessEnvironment firstAnswers;
        firstAnswers.insert(QStringLiteral("KVR_ANSWERS"), QStringLiteral("wait:") + go + QStringLiteral(",no"));
        ASSERT_TRUE(m.startProgram(first, QStringLiteral("kelvaris"), {QStringLiteral("1")}, firstAnswers));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(go + QStringLiteral(".waiting")) || first.state() == QProcess::NotRunning; }))
            << "query 1 never reached its question";
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();

        QProcess second;
        QProcessEnvironment noAnswers;
        noAnswers.insert(QStringLiteral("KVR_ANSWERS"), QString());
        ASSERT_TRUE(m.startProgram(second, QStringLiteral("kelvaris"), {QStringLiteral("2")}, noAnswers));
        // It waits for query 1, and says so in the log, while query 1 is still held.
        EXPECT_TRUE(waitFor([&] {
            return m.log().contains(QStringLiteral("is in use by another run : waiting for its end."))
                   || second.state() == QProcess::NotRunning;
        }));
        EXPECT_TRUE(m.log().contains(QStringLiteral("is in use by another run : waiting for its end.")));
        EXPECT_EQ(second.state(), QProcess::Running) << second.readAllStandardError().constData();

        kvr::test::writeAll(go, "go");
        ASSERT_TRUE(first.waitForFinished(kvr::test::patient(120000)));
        ASSERT_TRUE(second.waitForFinished(kvr::test::patient(120000)));
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();

        const QString c = m.driveFolder(u'C');
        expectHoldsExactly(c + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Data.zip"), c + QStringLiteral("/Mail"),
                           QStringLiteral("Mail"), m.root() + QStringLiteral("/x1"));
        expectHoldsExactly(c + QStringLiteral("/BK/") + todayPrefix() + QStringLiteral("Data.zip"), c + QStringLiteral("/Photos"),
                           QStringLiteral("Photos"), m.root() + QStringLiteral("/x2"),
                           update ? QStringList{QStringLiteral("Mail")} : QStringList{});
    }
}

// A copy to the floppy killed mid-write left its hidden temporary file (900 KB): the next run
// removes it before it measures the room, so the archive fits and nothing is asked. A temporary
// file another program is writing now stays.
TEST(RoadSharedFiles, AKilledCopysTemporaryFileIsRemovedBeforeTheRoomIsMeasured)
{
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\big.bin"), kvr::test::noise(600000, 7));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\")));
    const QString killed = m.writeFile(QStringLiteral("A:\\.") + todayPrefix() + QStringLiteral("Docs.zip.kvr-0a1b2c3d.part"),
                                       QByteArray(900 * 1024, 'k'));
    const QString written = m.writeFile(QStringLiteral("A:\\.0412Mail.zip.kvr-4e5f6a7b.part"), QByteArray(20000, 'w'));
    const HeldFile writer(written);

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(written));
    const QString archive = m.floppyFolder() + u'/' + todayPrefix() + QStringLiteral("Docs.zip");
    expectHoldsExactly(archive, m.driveFolder(u'C') + QStringLiteral("/Data/Docs"), QStringLiteral("Data/Docs"), m.root() + QStringLiteral("/x"));
}
