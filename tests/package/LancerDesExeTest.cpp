/*
 * Tests how WinExecAndWait32, ExecuteFile and ExtractLinkProgAndArg start programs, documents and
 * shortcuts. Each test runs on a throw-away TestMachine with a desktop that maps .txt documents to
 * the child test program. Every started copy of the child writes its arguments, its show mode and
 * a closing "end" line to one report file. The tests read that report to learn what the started
 * program received and whether the call waited for it. WinExecAndWait32 returns 0 when it starts
 * something and non-zero otherwise, while ExecuteFile returns values above 32 for a start.
 */
#include "package/LancerDesExe.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "tests/support/TestMachine.h"
#include "tests/support/TextEditorDesktop.h"
#include "tests/support/Patience.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace kvr {
namespace {

// Path of the child test program, set by the build through KVR_TEST_CHILD.
const QString kChild = QStringLiteral(KVR_TEST_CHILD);

// A machine whose programs report to one file, with a text editor associated with .txt
// documents and no association from the real system.
class Launch : public ::testing::Test {
protected:
    QString reportFile() const { return machine.root() + QStringLiteral("/report.txt"); }
    // Gives an empty list while the report file does not exist yet, that is, before any program
    // has reported.
    QStringList report() const
    {
        QFile f(reportFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Polls the report until an "end" line appears or the time runs out; used after calls that
    // return without waiting for the program.
    bool waitForReportEnd(int ms = 5000) const
    {
        return QTest::qWaitFor([this] { return report().contains(QStringLiteral("end")); }, ms);
    }

    test::TestMachine machine;
    // Runs the child with "--editor %f" as the program for .txt documents, reporting to the same
    // file as the tests.
    test::TextEditorDesktop desktop{machine, kChild, "--editor %f", reportFile()};
};

TEST_F(Launch, LeadingBlanksStillStartTheProgram)
{
    // The call waits here, so the child's "end" line must already be in the report when it
    // returns.
    EXPECT_EQ(WinExecAndWait32(QStringLiteral("   ") + kChild + QStringLiteral(" --exit=3 one"), kShowNormal, true), 0);
    const QStringList lines = report();
    EXPECT_TRUE(lines.contains(QStringLiteral("arg=--exit=3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("arg=one")));
    EXPECT_TRUE(lines.contains(QStringLiteral("end")));  // waited for
}

// One show mode handed to WinExecAndWait32, and the showmode line the child must report for it.
struct ShowCase {
    int mode;
    const char* handedOver;
};

class ShowModes : public Launch, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowModes, ReachTheStartedProgram)
{
    ASSERT_EQ(WinExecAndWait32(kChild, GetParam().mode, true), 0);
    EXPECT_TRUE(report().contains(QString::fromUtf8(GetParam().handedOver))) << report().join(u'|').toStdString();
}

// Values other than the four named constants, such as 7 and -1, reach the program the same way the
// hidden mode does.
INSTANTIATE_TEST_SUITE_P(Cases, ShowModes,
    ::testing::Values(ShowCase{kShowHidden, "showmode=65,0"}, ShowCase{kShowNormal, "showmode=65,5"},
                      ShowCase{kShowMinimized, "showmode=65,6"}, ShowCase{kShowMaximized, "showmode=65,3"},
                      ShowCase{7, "showmode=65,0"}, ShowCase{-1, "showmode=65,0"}));

TEST_F(Launch, WaitReturnsAfterTheEndAndKeepsEventsFlowing)
{
    bool timerFired = false;
    // The flag gets set only if events are still processed while the call waits.
    QTimer::singleShot(50, [&] { timerFired = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WinExecAndWait32(kChild + QStringLiteral(" --sleep=400 --exit=9"), kShowNormal, true), 0);
    // The child sleeps 400 ms, so an earlier return would mean the call did not wait; its exit
    // code 9 still yields 0.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_TRUE(report().contains(QStringLiteral("end")));
    EXPECT_TRUE(timerFired);
    // The wait sleeps between its passes instead of keeping a processor busy.
    const std::clock_t cpuBefore = std::clock();
    EXPECT_EQ(WinExecAndWait32(kChild + QStringLiteral(" --sleep=500"), kShowHidden, true), 0);
    // Under 0.15 s of processor time across a wait of about 500 ms.
    EXPECT_LT(double(std::clock() - cpuBefore) / CLOCKS_PER_SEC, 0.15);
}

TEST_F(Launch, NoWaitReturnsAtOnce)
{
    // The child sleeps 1.5 s, so its "end" is absent on return and shows up only later.
    EXPECT_EQ(WinExecAndWait32(kChild + QStringLiteral(" --sleep=1500"), kShowNormal, false), 0);
    EXPECT_FALSE(report().contains(QStringLiteral("end")));
    EXPECT_TRUE(waitForReportEnd());
}

TEST_F(Launch, DocumentStartsItsAssociatedProgram)
{
    const QString native = machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello\n");
    EXPECT_EQ(WinExecAndWait32(QStringLiteral("C:\\notes\\readme.txt"), kShowNormal, true), 0);
    // The associated program's path, two blanks and the document: the document is its one argument.
    const QStringList args = report().filter(QStringLiteral("arg="));
    EXPECT_EQ(args, QStringList{QStringLiteral("arg=") + native});
}

TEST_F(Launch, DocumentWithBlanksInItsNameStaysOneArgument)
{
    const QString native = machine.writeFile(QStringLiteral("C:\\my notes\\read me.txt"), "hello\n");
    EXPECT_EQ(WinExecAndWait32(QStringLiteral(" C:\\my notes\\read me.txt "), kShowNormal, true), 0);
    EXPECT_TRUE(report().contains(QStringLiteral("arg=") + native)) << report().join(u'|').toStdString();
}

TEST_F(Launch, NothingToStartGivesNonZero)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello\n");
    machine.writeFile(QStringLiteral("C:\\notes\\data.kvrunknown"), QByteArray("\x00\x01\x02\x03", 4));
    // Fails for a document followed by an argument, a missing program, a type with no associated
    // program and an empty command; the empty report shows none of them ran.
    EXPECT_NE(WinExecAndWait32(QStringLiteral("C:\\notes\\readme.txt --print"), kShowNormal, true), 0);
    EXPECT_NE(WinExecAndWait32(QStringLiteral("C:\\nothing\\here.exe"), kShowNormal, true), 0);
    EXPECT_NE(WinExecAndWait32(QStringLiteral("C:\\notes\\data.kvrunknown"), kShowNormal, false), 0);
    EXPECT_NE(WinExecAndWait32(QString(), kShowNormal, false), 0);
    EXPECT_TRUE(report().isEmpty());
}

TEST_F(Launch, ShortcutStartsItsTargetWithItsArguments)
{
    platform::ShellLink link;
    link.target = kChild;
    link.arguments = QStringLiteral("--exit=0 from-link");
    ASSERT_TRUE(platform::writeShortcut(QStringLiteral("C:\\Links\\Tool.lnk"), link));
    // The target and the shortcut's arguments are joined by two blanks.
    EXPECT_EQ(ExtractLinkProgAndArg(QStringLiteral("C:\\Links\\Tool.lnk")), kChild + QStringLiteral("  --exit=0 from-link"));
    // Leading blanks are trimmed, and the minimized mode reaches the target as 6.
    EXPECT_EQ(WinExecAndWait32(QStringLiteral("  C:\\Links\\Tool.lnk"), kShowMinimized, true), 0);
    const QStringList lines = report();
    EXPECT_TRUE(lines.contains(QStringLiteral("arg=from-link")));
    EXPECT_TRUE(lines.contains(QStringLiteral("showmode=65,6")));
}

TEST_F(Launch, ShortcutTextsAndUnreadableShortcuts)
{
    platform::ShellLink bare;
    bare.target = QStringLiteral("C:\\Prog\\app.exe");
    ASSERT_TRUE(platform::writeShortcut(QStringLiteral("C:\\Links\\Bare.lnk"), bare));
    // Without arguments the text still ends with the two blanks, and a missing shortcut gives an
    // empty string.
    EXPECT_EQ(ExtractLinkProgAndArg(QStringLiteral("C:\\Links\\Bare.lnk")), QStringLiteral("C:\\Prog\\app.exe  "));
    EXPECT_EQ(ExtractLinkProgAndArg(QStringLiteral("C:\\Links\\Missing.lnk")), QString());
    // A shortcut that cannot be read is not handed to the association fallback.
    EXPECT_NE(WinExecAndWait32(QStringLiteral("C:\\Links\\Missing.lnk"), kShowNormal, true), 0);
    // The target of Bare.lnk does not exist on the machine.
    EXPECT_NE(WinExecAndWait32(QStringLiteral("C:\\Links\\Bare.lnk"), kShowNormal, true), 0);
}

TEST_F(Launch, ExecuteFileRunsProgramsAndOpensDocuments)
{
    const QString native = machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello\n");
    machine.writeFile(QStringLiteral("C:\\notes\\data.kvrunknown"), QByteArray("\x00\x01\x02\x03", 4));
    // A missing document gives 0, an unknown type 31, and a started document a value above 32.
    EXPECT_EQ(ExecuteFile(QStringLiteral("C:\\notes\\none.txt"), QString(), QString(), 1), 0);
    EXPECT_EQ(ExecuteFile(QStringLiteral("C:\\notes\\data.kvrunknown"), QString(), QString(), 1), 31);
    EXPECT_GT(ExecuteFile(QStringLiteral("C:\\notes\\readme.txt"), QString(), QString(), 1), 32);
    ASSERT_TRUE(waitForReportEnd());
    EXPECT_TRUE(report().contains(QStringLiteral("arg=") + native));
    // Removing the report keeps the next wait from finding the earlier "end".
    QFile::remove(reportFile());
    // The last argument reaches the program as the second number of its showmode line.
    EXPECT_GT(ExecuteFile(kChild, QStringLiteral("--exit=0 param"), QString(), 3), 32);
    ASSERT_TRUE(waitForReportEnd());
    EXPECT_TRUE(report().contains(QStringLiteral("arg=param")));
    EXPECT_TRUE(report().contains(QStringLiteral("showmode=1,3")));
}

// A program or a document whose name holds quotes is one word: no part of its name is taken for
// another program or another argument.
TEST_F(Launch, ExecuteFileTakesANameWithQuotesWhole)
{
    const QString document = machine.writeFile(QStringLiteral("C:\\notes\\go\" \"x.txt"), "hello\n");
    EXPECT_GT(ExecuteFile(QStringLiteral("C:\\notes\\go\" \"x.txt"), QString(), QString(), 1), 32);
    ASSERT_TRUE(waitForReportEnd());
    EXPECT_EQ(report().filter(QStringLiteral("arg=")), QStringList{QStringLiteral("arg=") + document})
        << report().join(u'\n').toStdString();
    QFile::remove(reportFile());

    // Copies of the child as the program and as the program its name would start when split.
    const QString bin = machine.driveFolder(u'C') + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // One copy under the quoted name, and one named "go", which would run if the name were split
    // at the quote.
    for (const QString& name : {QStringLiteral("go\" \"x"), QStringLiteral("go")})
        ASSERT_TRUE(QFile::copy(kChild, bin + u'/' + name));
    EXPECT_GT(ExecuteFile(QStringLiteral("C:\\bin\\go\" \"x"), QStringLiteral("--exit=0 param"), QString(), 1), 32);
    ASSERT_TRUE(waitForReportEnd());
    EXPECT_TRUE(report().contains(QStringLiteral("program=go\" \"x"))) << report().join(u'\n').toStdString();
    EXPECT_TRUE(report().contains(QStringLiteral("arg=param")));
    EXPECT_FALSE(report().contains(QStringLiteral("program=go")));
}

// The parameter is the request sent to the waiting helper: "quit" or "terminate".
class QuitWhileWaiting : public Launch, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuitWhileWaiting, EndsTheProgramAtOnce)
{
    QProcess program;
    // The helper starts a waiting launch of a child that sleeps 2 s, then receives the request.
    program.start(QStringLiteral(KVR_TEST_WAIT_AND_QUIT), {kChild + QStringLiteral(" --sleep=2000"), QString::fromUtf8(GetParam())});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(kvr::test::patient(10000)));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // The helper must end normally with code 0 and must not print "returned".
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(program.readAllStandardOutput().contains("returned"));
    EXPECT_FALSE(report().contains(QStringLiteral("end")));  // it did not wait for the child's end
    EXPECT_TRUE(waitForReportEnd());
}

INSTANTIATE_TEST_SUITE_P(Requests, QuitWhileWaiting, ::testing::Values("quit", "terminate"));

} // namespace
} // namespace kvr
