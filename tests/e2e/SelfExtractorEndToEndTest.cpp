// A self-extracting program made by `kelvaris` from a query, run as a process with scripted
// answers: it gives back the tree it was made of, names as stored (a colon, Latin-1 bytes, a
// backslash, 240 bytes), bytes, links and permission bits.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/AwkwardTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using namespace kvr::test::road;
using kvr::test::todayPrefix;

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Every path below `root` with its type and permission bits, one line each, sorted.
QStringList modesBelow(const QByteArray& root)
{
    static QStringList* out = nullptr;
    static size_t prefix = 0;
    QStringList lines;
    out = &lines;
    prefix = static_cast<size_t>(root.size());
    ::nftw(root.constData(),
           [](const char* path, const struct stat* st, int, struct FTW*) {
               out->append(QString::fromLatin1(path + prefix) + QStringLiteral(" %1").arg(st->st_mode, 0, 8));
               return 0;
           },
           16, FTW_PHYS);
    lines.sort();
    return lines;
}


TEST(SelfExtractorEndToEnd, TheProgramGivesBackTheTreeItWasMadeOf)
{
    ProgramMachine m;
    const QByteArray c = QFile::encodeName(m.driveFolder(u'C'));
    const QByteArray tree = c + "/Data/Docs";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(tree)));
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeAwkwardTree(tree));
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeBytes(tree + "/report.txt", QByteArray("figures\n").repeated(100000)));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"),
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
    const QByteArray restored = c + "/Restored/Data/Docs";
    QString out;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"),
                                                            QFile::decodeName(tree), QFile::decodeName(restored)},
                                   &out),
              0)
        << out.toStdString();
    EXPECT_EQ(modesBelow(restored), modesBelow(tree));
    ::nftw(c.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace
