// Update runs of the main program end to end (a query with update=1, run twice as a process):
// what the second run keeps of the work archive and what it stores again, checked in the archive
// copied to the destination by unzip and 7z, and the run's status.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoredZip.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using namespace kvr::test::road;
using kvr::test::todayPrefix;

namespace {

const QString kUpdateQuery = kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("update=1\r\n"));

QString archiveOn(ProgramMachine& m) { return m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip"); }

QString workArchive(ProgramMachine& m) { return m.programFolder() + QStringLiteral("/Sas_Zip/Docs.zip"); }

// A stored text file's bytes as unzip -p gives them.
QByteArray unzipped(const QString& archive, const QString& name)
{
    QString out;
    ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name}, &out);
    return out.toUtf8();
}

void setModified(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The last line of the log holding `text`.
QString lastLineWith(ProgramMachine& m, const QString& text)
{
    const QStringList lines = m.logLines().filter(text);
    return lines.isEmpty() ? QString() : lines.last();
}

struct DamageCase {
    const char* name;
    bool sourceKept;  // the damaged entry's file is still in the source
};

class RoadUpdateDamaged : public ::testing::TestWithParam<DamageCase> {};

// Sixteen bytes changed inside an entry of the work archive: the next update run stores the
// file again from the source, or, the file gone, fails naming the damaged entry.
TEST_P(RoadUpdateDamaged, TheDamagedEntryIsStoredAgainOrTheRunFailsNamingIt)
{
    ProgramMachine m;
    const QByteArray data = kvr::test::noise(4000, 7);
    const QString source = m.writeFile(QStringLiteral("C:\\Data\\Docs\\a.bin"), data);
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), QByteArray("beta\n").repeated(300));
    m.writeIni(kUpdateQuery);
    const RunResult first = m.run({QStringLiteral("1")});
    ASSERT_EQ(first.exitCode, 0) << m.log().toStdString();
    ASSERT_TRUE(kvr::test::damageEntry(workArchive(m), "Data/Docs/a.bin"));
    ASSERT_NE(kvr::test::unzipTest(workArchive(m)), 0);
    if (!GetParam().sourceKept) {
        ASSERT_TRUE(QFile::remove(source));
    }

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    const QString archive = archiveOn(m);
    if (GetParam().sourceKept) {
        EXPECT_EQ(r.exitCode, 0) << m.log().toStdString();
        EXPECT_EQ(kvr::test::unzipTest(archive), 0);
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-oq"), archive, QStringLiteral("-d"),
                                                                 m.root() + QStringLiteral("/back")}),
                  0);
        EXPECT_EQ(kvr::test::readAll(m.root() + QStringLiteral("/back/Data/Docs/a.bin")), data);
        EXPECT_TRUE(lastLineWith(m, QStringLiteral("Data\\Docs\\a.bin")).endsWith(QStringLiteral(" : stored again from the source.")))
            << m.log().toStdString();
        EXPECT_TRUE(lastLineWith(m, QStringLiteral("Info Zip")).contains(QStringLiteral("[ 1 / "))) << m.log().toStdString();
        EXPECT_TRUE(lastLineWith(m, QStringLiteral("-DATA ")).startsWith(QStringLiteral("-DATA saving finished : Ok")));
    } else {
        EXPECT_EQ(r.exitCode, 1) << m.log().toStdString();
        EXPECT_TRUE(lastLineWith(m, QStringLiteral("Data\\Docs\\a.bin"))
                        .endsWith(QStringLiteral(" : its file is no longer in the source, the archive keeps it damaged.")))
            << m.log().toStdString();
        EXPECT_TRUE(lastLineWith(m, QStringLiteral("-DATA ")).startsWith(QStringLiteral("-DATA Saving uncomplet")))
            << m.log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, RoadUpdateDamaged,
                         ::testing::Values(DamageCase{"FileStillThere", true}, DamageCase{"FileGone", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the work archive came from: the first run, or Info-ZIP's zip.
class RoadUpdateLatin1Name : public ::testing::TestWithParam<bool> {};

// A file whose name is not UTF-8 (Latin-1 bytes) is found again by every update run under the
// bytes it was stored under: a run with nothing changed keeps its entry and ends Ok; a run after
// it changed stores its new bytes under the same name, once, and ends Ok.
TEST_P(RoadUpdateLatin1Name, TheFileIsKeptOrStoredAgainUnderItsOwnName)
{
    ProgramMachine m;
    const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
    const QByteArray docs = QFile::encodeName(m.driveFolder(u'C')) + "/Data/Docs";
    const QByteArray latin = docs + "/caf\xe9.txt";
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), QByteArray("beta\n").repeated(300));
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeNamed(latin, "the first version\n", hourAgo));
    m.writeIni(kUpdateQuery);
    const RunResult first = m.run({QStringLiteral("1")});
    ASSERT_EQ(first.exitCode, 0) << m.log().toStdString();
    if (GetParam()) {
        ASSERT_TRUE(QFile::remove(workArchive(m)));
        ASSERT_EQ(ProgramMachine::tool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && zip -qr \"$1\" Data/Docs"),
                                                              m.driveFolder(u'C'), workArchive(m)}),
                  0);
    }
    // The entries of the name, and what each holds.
    const auto entriesOf = [](const QString& archive) {
        QList<QByteArray> held;
        for (const auto& [name, data] : kvr::test::storedEntries(archive))
            if (name == "Data/Docs/caf\xe9.txt")
                held << data;
        return held;
    };

    const RunResult same = m.run({QStringLiteral("1")});
    ASSERT_TRUE(same.ended) << same.stderrText.toStdString();
    EXPECT_EQ(same.exitCode, 0) << m.log().toStdString();
    EXPECT_TRUE(lastLineWith(m, QStringLiteral("-DATA ")).startsWith(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
    EXPECT_FALSE(m.log().contains(QStringLiteral("Cannot write the archive"))) << m.log().toStdString();
    EXPECT_EQ(entriesOf(archiveOn(m)), QList<QByteArray>{"the first version\n"});

    ASSERT_NO_FATAL_FAILURE(kvr::test::writeNamed(latin, "the second version, longer\n", hourAgo + 60));
    const RunResult changed = m.run({QStringLiteral("1")});
    ASSERT_TRUE(changed.ended) << changed.stderrText.toStdString();
    EXPECT_EQ(changed.exitCode, 0) << m.log().toStdString();
    EXPECT_TRUE(lastLineWith(m, QStringLiteral("-DATA ")).startsWith(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
    EXPECT_FALSE(m.log().contains(QStringLiteral("Cannot write the archive"))) << m.log().toStdString();
    const QString archive = archiveOn(m);
    EXPECT_EQ(entriesOf(archive), QList<QByteArray>{"the second version, longer\n"});
    EXPECT_EQ(kvr::test::unzipTest(archive), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    // Restored, the folder is the source's.
    const QString back = m.root() + QStringLiteral("/back");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-oq"), archive, QStringLiteral("-d"), back}), 0);
    QString diff;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), QFile::decodeName(docs), back + QStringLiteral("/Data/Docs")}, &diff), 0)
        << diff.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Makers, RoadUpdateLatin1Name, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "MadeByInfoZip" : "MadeByTheFirstRun"); });

struct ChangeCase {
    const char* name;
    QByteArray before;
    QByteArray after;
    qint64 shift;  // seconds from the first version's time to the second's
};

class RoadUpdateChanged : public ::testing::TestWithParam<ChangeCase> {};

// A file whose size or time differs from its entry's is stored again, whether its time went back
// (an older version put back with its date) or moved less than the DOS time's two seconds; the
// file that did not change is kept.
TEST_P(RoadUpdateChanged, AFileChangedInSizeOrTimeIsStoredAgain)
{
    const ChangeCase& c = GetParam();
    ProgramMachine m;
    const qint64 slot = (QDateTime::currentSecsSinceEpoch() - 7200) & ~qint64(1);  // an even second: a DOS time's own
    const QString changed = QStringLiteral("C:\\Data\\Docs\\f.txt");
    ASSERT_NO_FATAL_FAILURE(setModified(m.writeFile(changed, c.before), slot));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\same.txt"), QByteArray("unchanged\n").repeated(50));
    m.writeIni(kUpdateQuery);
    const RunResult first = m.run({QStringLiteral("1")});
    ASSERT_EQ(first.exitCode, 0) << m.log().toStdString();
    ASSERT_EQ(unzipped(archiveOn(m), QStringLiteral("Data/Docs/f.txt")), c.before);

    ASSERT_NO_FATAL_FAILURE(setModified(m.writeFile(changed, c.after), slot + c.shift));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << m.log().toStdString();
    EXPECT_EQ(kvr::test::unzipTest(archiveOn(m)), 0);
    EXPECT_EQ(unzipped(archiveOn(m), QStringLiteral("Data/Docs/f.txt")), c.after);
    // Only the changed file was zipped again.
    EXPECT_TRUE(lastLineWith(m, QStringLiteral("Info Zip")).contains(QStringLiteral("[ 1 / "))) << m.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RoadUpdateChanged,
    ::testing::Values(ChangeCase{"OlderVersionPutBack", QByteArray("the newer version, thirty-nine bytes.\n!"),
                                 QByteArray("older, short"), -86400},
                      ChangeCase{"RewrittenInTheSameTwoSeconds", QByteArray("version one\n"), QByteArray("version two\n"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
