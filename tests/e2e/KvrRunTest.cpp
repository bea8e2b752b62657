// The scheduler host kvr_run as a process on a throw-away machine, with its clock pinned from
// outside (KVR_CLOCK, running 60 times as fast as real time) and the test child standing in for
// the main program, so what was started, with which arguments and show mode, can be read back.
#include "tests/e2e/ProgramMachine.h"

#include "package/FonctionsUtiles.h"
#include "platform/gui/WindowCaptions.h"
#include "tests/platform/ProgramFolder.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

namespace kvr::test {
namespace {

const QString kKelvaris = QStringLiteral("\"C:\\Kelvaris\\kelvaris.exe\" ");
const QString kDailyFile = QStringLiteral("C:\\Kvr\\Daily backup.kvr");

// What one started program reported.
struct Started {
    QString showMode;
    QStringList arguments;
    bool ended = false;
};

class Scheduler : public ::testing::Test {
protected:
    ProgramMachine machine;
    QProcess process;
    QString errors;  // kvr_run's log lines as they came

    void SetUp() override
    {
        // The test child stands in for the main program.
        const QString kelvaris = machine.programFolder() + QStringLiteral("/kelvaris");
        QFile::remove(kelvaris);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_CHILD), kelvaris));
        machine.writeFile(kDailyFile, "[divers]\r\narch=daily\r\n");
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString report() const { return machine.root() + QStringLiteral("/report.txt"); }

    void start(const QString& ini, int childSleepMs = 0, const QString& clock = QStringLiteral("2024-03-04T12:29:40,60"))
    {
        machine.writeIni(ini);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("KVR_CLOCK"), clock);
        extra.insert(QStringLiteral("KVR_TEST_REPORT"), report());
        extra.insert(QStringLiteral("KVR_TEST_CHILD_SLEEP_MS"), QString::number(childSleepMs));
        ASSERT_TRUE(machine.startProgram(process, QStringLiteral("kvr_run"), {}, extra));
    }

    QStringList logLines() const { return errors.split(u'\n', Qt::SkipEmptyParts); }
    // Collects kvr_run's log until a line matches, or the time is over.
    bool waitForLine(const QString& wanted, int ms = 60000)
    {
        QDeadlineTimer deadline(patient(ms));
        while (!logLines().contains(wanted)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
            errors += QString::fromLocal8Bit(process.readAllStandardError());
        }
        return true;
    }
    // Lets kvr_run go on for a while (real time) and collects its log meanwhile.
    void runFor(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            errors += QString::fromLocal8Bit(process.readAllStandardError());
        }
    }
    // Closes kvr_run through its window caption, as the main program does; its exit status.
    int closeByCaption()
    {
        if (!platform::WindowCaptions::closeWindow(QStringLiteral("KVR_RUN")))
            return -100;
        if (!process.waitForFinished(patient(20000)))
            return -101;
        errors += QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -102;
    }

    QList<Started> started() const
    {
        QList<Started> out;
        QFile f(report());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("showmode=")))
                out.append({line.mid(9), {}, false});
            else if (line.startsWith(QLatin1String("arg=")) && !out.isEmpty())
                out.last().arguments.append(line.mid(4));
            else if (line == QLatin1String("end") && !out.isEmpty())
                out.last().ended = true;
        }
        return out;
    }
    int endedCount() const
    {
        int n = 0;
        for (const Started& s : started())
            n += s.ended;
        return n;
    }
};

QString okLine(const char* due, const QString& target)
{
    return QStringLiteral("03/04/24 ") + QLatin1String(due) + u' ' + kKelvaris + u'"' + target + QStringLiteral("\" Ok");
}

const QString kTwoQueriesAndAFile = QStringLiteral(
    "[general]\r\nautomate=1\r\n"
    "[RunService]\r\n"
    "1=A T J= LMMJVSD P 12:30             RW 1\r\n"
    "2=A T J= LMMJVSD P 12:30             NN 2\r\n"
    "[RunServiceKvr]\r\n"
    "n0=A T J= LMMJVSD P 12:32             RN C:\\Kvr\\Daily backup.kvr\r\n");

TEST_F(Scheduler, StartsTwoQueriesAndAQueryFileAtTheirTimesOnce)
{
    // Each started program takes a second of real time: a minute on the pinned clock.
    start(kTwoQueriesAndAFile, 1000);

    ASSERT_TRUE(waitForLine(okLine("12:30:00", QStringLiteral("1")))) << errors.toStdString();
    // "W": the scheduler went on only once the started program had ended.
    const QList<Started> afterFirst = started();
    ASSERT_EQ(afterFirst.size(), 1);
    EXPECT_TRUE(afterFirst.first().ended);

    ASSERT_TRUE(waitForLine(okLine("12:30:00", QStringLiteral("2")))) << errors.toStdString();
    ASSERT_TRUE(waitForLine(okLine("12:32:00", kDailyFile))) << errors.toStdString();
    // Three more minutes of checks (a dozen) start nothing again.
    runFor(3000);
    EXPECT_EQ(logLines(), (QStringList{okLine("12:30:00", QStringLiteral("1")), okLine("12:30:00", QStringLiteral("2")),
                                       okLine("12:32:00", kDailyFile)}));
    EXPECT_EQ(closeByCaption(), 0);

    QDeadlineTimer deadline(patient(20000));
    while (endedCount() < 3 && !deadline.hasExpired())
        QThread::msleep(50);
    const QList<Started> all = started();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.at(0).arguments, QStringList{QStringLiteral("1")});
    EXPECT_EQ(all.at(0).showMode, QStringLiteral("65,6"));  // minimised
    EXPECT_EQ(all.at(1).arguments, QStringList{QStringLiteral("2")});
    EXPECT_EQ(all.at(1).showMode, QStringLiteral("65,5"));  // a normal window
    EXPECT_EQ(all.at(2).arguments, QStringList{kDailyFile});
    EXPECT_EQ(all.at(2).showMode, QStringLiteral("65,6"));
}

TEST_F(Scheduler, TestModeLogsOneLinePerDueEntryAndStartsNothing)
{
    start(QString(kTwoQueriesAndAFile).replace(QStringLiteral("automate=1"), QStringLiteral("automate=1\r\ntstrun=1")));
    ASSERT_TRUE(waitForLine(okLine("12:32:00", kDailyFile))) << errors.toStdString();
    runFor(2000);
    EXPECT_EQ(logLines(), (QStringList{okLine("12:30:00", QStringLiteral("1")), okLine("12:30:00", QStringLiteral("2")),
                                       okLine("12:32:00", kDailyFile)}));
    EXPECT_EQ(closeByCaption(), 0);
    EXPECT_TRUE(started().isEmpty());
}

TEST_F(Scheduler, EndsAtOnceWithoutAutomation)
{
    for (const QString& general : {QStringLiteral("automate=0\r\n"), QString()}) {
        start(QStringLiteral("[general]\r\n") + general + QStringLiteral("[RunService]\r\n")
              + QStringLiteral("1=A T J= LMMJVSD P 12:29             RN 1\r\n"));
        ASSERT_TRUE(process.waitForFinished(patient(20000)));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(platform::WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    }
    EXPECT_TRUE(started().isEmpty());
}

TEST_F(Scheduler, BadEntriesAreSkippedAndSaidSoWhileTheOthersRun)
{
    start(QStringLiteral("[general]\r\nautomate=1\r\n[RunService]\r\n"
                         "1=A T J= LMMJVSD P 12:30\r\n"
                         "2=\r\n"
                         "3=A T J= LMMJVSD P 1o:30             RN 3\r\n"
                         "4=A P 2024/02/30 P 12:30             RN 4\r\n"
                         "5=A T J= LMMJVSD P 25:30             RN 5\r\n"
                         "6=A T J= LMMJVSD P 12:30             RN C:\\Kvr\\Missing.kvr\r\n"
                         "7=A T J= LMMJVSD P 12:30             NN 7\r\n"
                         "8=A T J= LMMJVSD R 10:00 09:00 00:01 NN 8\r\n"));
    ASSERT_TRUE(waitForLine(okLine("12:30:00", QStringLiteral("7")))) << errors.toStdString();
    runFor(2000);
    EXPECT_EQ(closeByCaption(), 0);
    const QStringList log = logLines();
    for (int entry : {1, 3, 4, 5, 6, 8})
        EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Entry %1 skipped, ").arg(entry))).size(), 1)
            << entry << "\n" << errors.toStdString();
    // A from time after the to time never runs, and the log says why.
    EXPECT_TRUE(log.contains(QStringLiteral("Entry 8 skipped, from time 10:00 is not before the to time 09:00: "
                                            "A T J= LMMJVSD R 10:00 09:00 00:01 NN 8")))
        << errors.toStdString();
    EXPECT_EQ(log.size(), 7) << errors.toStdString();  // six skipped, one started

    QDeadlineTimer deadline(patient(20000));
    while (endedCount() < 1 && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_EQ(started().size(), 1);
    EXPECT_EQ(started().first().arguments, QStringList{QStringLiteral("7")});
}

// The slot times of the test mode's log lines for query 1, in the order they came.
QStringList loggedSlots(const QStringList& lines)
{
    static const QRegularExpression ok(QStringLiteral("^03/04/24 (\\d\\d:\\d\\d):00 .*\"1\" Ok$"));
    QStringList slots;
    for (const QString& line : lines)
        if (const QRegularExpressionMatch m = ok.match(line); m.hasMatch())
            slots << m.captured(1);
    return slots;
}

QString testModeIni(const char* entry)
{
    return QStringLiteral("[general]\r\nautomate=1\r\ntstrun=1\r\n[RunService]\r\n1=") + QLatin1String(entry)
           + QStringLiteral("\r\n");
}

TEST_F(Scheduler, ARepeatEntryKeepsToItsSlotsFromItsFromTimeOnTheDayItStarts)
{
    // Started at 07:52, every 5 minutes from 08:00: the runs are 08:00, 08:05, 08:10, none
    // before the from time and none off the slots.
    start(testModeIni("A T J= LMMJVSD R 08:00 17:00 00:05 NN 1"), 0, QStringLiteral("2024-03-04T07:52,120"));
    ASSERT_TRUE(waitForLine(okLine("08:10:00", QStringLiteral("1")))) << errors.toStdString();
    EXPECT_EQ(closeByCaption(), 0);
    const QStringList slots = loggedSlots(logLines());
    EXPECT_EQ(slots.mid(0, 3), (QStringList{QStringLiteral("08:00"), QStringLiteral("08:05"), QStringLiteral("08:10")}))
        << errors.toStdString();

    // Started in the middle of the day, on the slots all the same.
    errors.clear();
    start(testModeIni("A T J= LMMJVSD R 08:00 17:00 00:05 NN 1"), 0, QStringLiteral("2024-03-04T10:03,120"));
    ASSERT_TRUE(waitForLine(okLine("10:10:00", QStringLiteral("1")))) << errors.toStdString();
    EXPECT_EQ(closeByCaption(), 0);
    EXPECT_EQ(loggedSlots(logLines()).mid(0, 2), (QStringList{QStringLiteral("10:05"), QStringLiteral("10:10")}))
        << errors.toStdString();
}

TEST_F(Scheduler, RunsMissedWhileSuspendedStartOnceThenTheNextSlotAfterNow)
{
    // Every five minutes, on a clock running ten minutes a second; the scheduler is then stopped
    // for three seconds (half an hour of its clock), as a suspended machine would be. The stop
    // comes half a slot (half a second) before the next run falls due, however late this test
    // gets to send it on a loaded machine.
    start(testModeIni("A T J= LMMJVSD R 00:00 23:59 00:05 NN 1"), 0, QStringLiteral("2024-03-04T10:00:30,600"));
    ASSERT_TRUE(waitForLine(okLine("10:10:00", QStringLiteral("1")))) << errors.toStdString();
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGSTOP), 0);
    runFor(300);  // what it logged before it stopped
    const QStringList before = loggedSlots(logLines());
    QThread::msleep(2700);  // the length of the suspend itself, not a wait for anything
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGCONT), 0);
    const QTime stopped = QTime::fromString(before.last(), QStringLiteral("HH:mm"));
    const auto farEnough = [&] {
        const QStringList now = loggedSlots(logLines());
        return !now.isEmpty() && QTime::fromString(now.last(), QStringLiteral("HH:mm")) >= stopped.addSecs(30 * 60);
    };
    for (QDeadlineTimer deadline(patient(60000)); !farEnough() && !deadline.hasExpired();)
        runFor(100);
    ASSERT_TRUE(farEnough()) << errors.toStdString();
    EXPECT_EQ(closeByCaption(), 0);

    // After the stop: one of the missed runs once, then only slots after the clock resumed.
    const QStringList after = loggedSlots(logLines()).mid(before.size());
    ASSERT_GE(after.size(), 2) << errors.toStdString();
    EXPECT_EQ(QTime::fromString(after.first(), QStringLiteral("HH:mm")), stopped.addSecs(5 * 60)) << errors.toStdString();
    int missed = 0;
    for (const QString& slot : after)
        missed += QTime::fromString(slot, QStringLiteral("HH:mm")) < stopped.addSecs(30 * 60);
    EXPECT_EQ(missed, 1) << errors.toStdString();
}

TEST_F(Scheduler, ASecondSchedulerTakesOverFromTheFirst)
{
    start(kTwoQueriesAndAFile, 0, QStringLiteral("2024-03-04T12:00:00,1"));
    QDeadlineTimer deadline(patient(20000));
    while (!platform::WindowCaptions::windowExists(QStringLiteral("KVR_RUN")) && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(platform::WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));

    QProcess second;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVR_CLOCK"), QStringLiteral("2024-03-04T12:00:00,1"));
    ASSERT_TRUE(machine.startProgram(second, QStringLiteral("kvr_run"), {}, extra));
    EXPECT_TRUE(process.waitForFinished(patient(20000)));
    EXPECT_EQ(process.exitCode(), 0);
    // The second publishes its caption once its window is made, which is after it asked the first
    // to close: the first may be gone before the second is found.
    QList<platform::WindowRef> running;
    const QDeadlineTimer published(patient(20000));
    do {
        running = platform::WindowCaptions::findWindows(QStringLiteral("KVR_RUN"));
    } while (running.isEmpty() && second.state() == QProcess::Running && !published.hasExpired()
             && !second.waitForFinished(20));
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first().pid, second.processId());
    platform::WindowCaptions::requestClose(running.first());
    EXPECT_TRUE(second.waitForFinished(patient(20000)));
}

TEST_F(Scheduler, AutostartEntryOfTheRunValueIsValidAndStartsKvrRun)
{
    // Written the way the settings window registers the scheduler.
    const QByteArray saved = qgetenv("KVR_PROGRAM_DIR");
    qputenv("KVR_PROGRAM_DIR", QFile::encodeName(machine.programFolder()));
    RunOnStartup(QStringLiteral("KVR Scheduler"), CheminProg() + QStringLiteral("KVR_Run.exe"), false);
    qputenv("KVR_PROGRAM_DIR", saved);

    const QDir autostart(machine.root() + QStringLiteral("/config/autostart"));
    const QStringList entries = autostart.entryList({QStringLiteral("*.desktop")}, QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    const QString file = autostart.filePath(entries.first());
    EXPECT_EQ(desktopFileProblems(file), QString());

    QFile desktop(file);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split(u'\n').filter(QRegularExpression(QStringLiteral("^Exec=")));
    ASSERT_EQ(lines.size(), 1);
    const QString exec = lines.first().mid(5);
    QStringList command = QProcess::splitCommand(exec);
    ASSERT_FALSE(command.isEmpty()) << exec.toStdString();
    EXPECT_EQ(QFileInfo(command.first()).canonicalFilePath(),
              QFileInfo(machine.programFolder() + QStringLiteral("/kvr_run")).canonicalFilePath());

    // Started as the session would start it, it schedules.
    machine.writeIni(QString(kTwoQueriesAndAFile).replace(QStringLiteral("automate=1"), QStringLiteral("automate=1\r\ntstrun=1")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVR_PROGRAM_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KVR_CLOCK"), QStringLiteral("2024-03-04T12:29:40,60"));
    process.setProcessEnvironment(env);
    const QString program = command.takeFirst();
    process.start(program, command);
    ASSERT_TRUE(process.waitForStarted(kvr::test::patient(10000)));
    ASSERT_TRUE(waitForLine(okLine("12:30:00", QStringLiteral("1")))) << errors.toStdString();
    EXPECT_EQ(closeByCaption(), 0);
}

} // namespace
} // namespace kvr::test
