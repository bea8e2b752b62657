// The scheduler window in process: loading, due starts with their command lines, show modes and
// wait flags, the test mode, bad entries, the launch log.
#include "package/scheduler/KvrRUNForm1.h"

#include "package/Clock.h"
#include "package/LancerDesExe.h"
#include "tests/support/FormTest.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>

namespace kvr::scheduler {
namespace {

// One call recorded from the form's launch hook: command line, show mode and wait flag, compared
// field by field through the defaulted ==.
struct Launch {
    QString commandLine;
    int showMode;
    bool wait;
    bool operator==(const Launch&) const = default;
};
// Prints a launch in failure messages as its command line, show mode and wait flag.
void PrintTo(const Launch& l, std::ostream* os)
{
    *os << l.commandLine.toStdString() << " show=" << l.showMode << " wait=" << l.wait;
}

// The quoted program path and trailing blank that begin each started command line; the entry's
// target follows it in double quotes.
const QString kKelvaris = QStringLiteral("\"C:\\Kelvaris\\kelvaris.exe\" ");
// Monday 2024-03-04.
const QDate kMonday(2024, 3, 4);

// Drives TKvrRUNForm1 with a settable clock and a recording launch hook, on the machine and INI
// that FormTest provides.
class SchedulerWindow : public test::FormTest {
protected:
    // The moment the clock hook returns; tests move it to stand for time passing, and the hook
    // reads it at each call.
    QDateTime now;
    QList<Launch> launches;
    // The value each recorded launch returns; AFailedStartIsLoggedAsAWarning sets it to 2 to make
    // a start fail.
    int launchResult = 0;
    std::unique_ptr<TKvrRUNForm1> form;

    // The clock is installed before any form exists, so every clock read the form makes, including
    // those while it loads, returns now.
    void SetUp() override { setClock([this] { return now; }); }
    void TearDown() override
    {
        // The form goes first, while the clock hook is still installed; the hook is then cleared
        // before FormTest tears down the rest.
        form.reset();
        setClock({});
        FormTest::TearDown();
    }

    // Builds the INI text: [general] with the given lines, then [RunService] with the queries as
    // keys 1, 2 and so on. Only when query files are given does it add [RunServiceKvr], with keys
    // n0, n1 and so on. Lines end in CR LF, so queries {a, b} give 1=a and 2=b.
    void writeIni(const QString& general, const QStringList& queries, const QStringList& files = {})
    {
        QString text = QStringLiteral("[general]\r\n") + general + QStringLiteral("\r\n[RunService]\r\n");
        for (int i = 0; i < queries.size(); ++i)
            text += QStringLiteral("%1=%2\r\n").arg(i + 1).arg(queries.at(i));
        if (!files.isEmpty())
            text += QStringLiteral("[RunServiceKvr]\r\n");
        for (int i = 0; i < files.size(); ++i)
            text += QStringLiteral("n%1=%2\r\n").arg(i).arg(files.at(i));
        FormTest::writeIni(text.toUtf8());
    }

    // The clock is set to the given time on the Monday before the form is built, so loading
    // computes next runs from that moment. The launch hook is replaced after construction with one
    // that records each call and returns launchResult.
    void open(const QTime& at)
    {
        now = QDateTime(kMonday, at);
        form = std::make_unique<TKvrRUNForm1>();
        form->launch = [this](const QString& commandLine, int showMode, bool wait) {
            launches.append({commandLine, showMode, wait});
            return launchResult;
        };
    }
    // The check 15 ticks of Timer1 make, at a moment of Monday.
    void checkAt(const QTime& at, const QDate& day = kMonday)
    {
        // All fifteen ticks see the same now, so an entry due at that moment must start only once
        // however many ticks fall within it.
        now = QDateTime(day, at);
        for (int i = 0; i < 15; ++i)
            form->Timer1Timer();
    }

    // An absent list widget gives an empty list instead of a null dereference.
    QStringList lines(const char* list) const
    {
        QStringList out;
        const auto* w = form->findChild<QListWidget*>(QLatin1String(list));
        for (int i = 0; w && i < w->count(); ++i)
            out << w->item(i)->text();
        return out;
    }
    QString text(const char* label) const { return form->findChild<QLabel*>(QLatin1String(label))->text(); }
    QStringList memo() const
    {
        // Blank lines are dropped, so an empty log gives an empty list.
        return form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }
};

TEST_F(SchedulerWindow, ListsQueriesThenQueryFilesWithTheirNextRuns)
{
    // The query file must exist on the test machine, or its entry is skipped rather than listed.
    machine.writeFile(QStringLiteral("C:\\Kvr\\daily.kvr"), "[divers]\r\n");
    const QString q1 = QStringLiteral("A T J= LMMJVSD P 12:30             RN 1");
    const QString q2 = QStringLiteral("A S J= L       P 08:00             NW 12");
    const QString file = QStringLiteral("A T J= LMMJVSD P 12:31             RN C:\\Kvr\\daily.kvr");
    writeIni(QStringLiteral("automate=1"), {q1, q2}, {file});
    open(QTime(10, 0));

    EXPECT_EQ(lines("ListBox1"), (QStringList{q1, q2, file}));
    // At load, at 10:00 Monday, each listed next run is that day's run as premiere gives it, so
    // entry 2's 08:00 appears although it is already past. The query file is numbered 3, after the
    // two queries.
    EXPECT_EQ(lines("ListBox2"), (QStringList{QStringLiteral("03/04/24 12:30:00   1 RN 1"),
                                              QStringLiteral("03/04/24 08:00:00   2 NW 12"),
                                              QStringLiteral("03/04/24 12:31:00   3 RN C:\\Kvr\\daily.kvr")}));
    // Entry 2 has the earliest run, so it heads ListBox4; without tstrun the window stays hidden
    // and out of test mode.
    EXPECT_EQ(lines("ListBox4").first(), QStringLiteral("03/04/24 08:00:00   2 NW 12"));
    EXPECT_EQ(text("Label2"), QStringLiteral("Prochaine, calcul au chargement : 03/04/24 12:31:00"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->testMode());
}

TEST_F(SchedulerWindow, StartsEachDueEntryOnceWithItsShowModeAndWait)
{
    machine.writeFile(QStringLiteral("C:\\Kvr\\My backups\\daily.kvr"), "[divers]\r\n");
    writeIni(QStringLiteral("automate=1"),
             {QStringLiteral("A T J= LMMJVSD P 12:30             RW 1"),
              QStringLiteral("A T J= LMMJVSD P 12:30             NN 2"),
              QStringLiteral("A T J= LMMJVSD P 12:30             IN 3")},
             {QStringLiteral("A T J= LMMJVSD P 12:31             RN C:\\Kvr\\My backups\\daily.kvr")});
    open(QTime(12, 29, 50));

    checkAt(QTime(12, 29, 59));
    EXPECT_TRUE(launches.isEmpty());
    // 12:29:59 is still before the 12:30 runs; at 12:30:05 the three 12:30 entries start in list
    // order, and the 12:31 file entry waits for its minute.
    checkAt(QTime(12, 30, 5));
    EXPECT_EQ(launches, (QList<Launch>{{kKelvaris + QStringLiteral("\"1\""), kShowMinimized, true},
                                       {kKelvaris + QStringLiteral("\"2\""), kShowNormal, false},
                                       {kKelvaris + QStringLiteral("\"3\""), kShowHidden, false}}));
    // Each start adds one log line with run time, command line and Ok, so four starts leave four
    // lines.
    EXPECT_EQ(memo().first(), QStringLiteral("03/04/24 12:30:00 ") + kKelvaris + QStringLiteral("\"1\" Ok"));
    // Label3 shows entry 1's next run, a day later, and Label4 the clock's now as the check saw
    // it.
    EXPECT_EQ(text("Label3"), QStringLiteral("suivante : 03/05/24 12:30:00"));
    EXPECT_EQ(text("Label4"), QStringLiteral("Now : 03/04/24 12:30:05"));
    EXPECT_EQ(lines("ListBox2").first(), QStringLiteral("03/05/24 12:30:00   1 RW 1"));

    // Later checks of the same minute start nothing again.
    checkAt(QTime(12, 30, 20));
    checkAt(QTime(12, 30, 59));
    EXPECT_EQ(launches.size(), 3);

    checkAt(QTime(12, 31, 1));
    ASSERT_EQ(launches.size(), 4);
    EXPECT_EQ(launches.last(), (Launch{kKelvaris + QStringLiteral("\"C:\\Kvr\\My backups\\daily.kvr\""), kShowMinimized, false}));
    EXPECT_EQ(memo().size(), 4);
}

// The machine suspended just as a run starts, before the scheduler took its next run: the runs
// it missed meanwhile start once when it wakes, as for any suspend. Runs that fell due while a
// started program was waited for are passed over.
TEST_F(SchedulerWindow, ASuspendAsARunStartsLeavesOneMissedRunToStartOnWaking)
{
    struct Case {
        const char* entry;
        int launchesOnWaking;
    };
    // The entry runs every five minutes all day. The 10:05 start takes half an hour on the clock.
    // Without waiting (NN), the slots it passed are made up by one start at 10:35:20; with waiting
    // (NW) they are dropped. After that, 10:35:40 starts nothing and 10:40:01 starts the 10:40
    // slot.
    for (const Case& c : {Case{"A T J= LMMJVSD R 00:00 23:59 00:05 NN 1", 1}, Case{"A T J= LMMJVSD R 00:00 23:59 00:05 NW 1", 0}}) {
        SCOPED_TRACE(c.entry);
        launches.clear();
        writeIni(QStringLiteral("automate=1"), {QLatin1String(c.entry)});
        // open replaces the previous case's form, so each case loads its entry afresh from the
        // rewritten INI.
        open(QTime(10, 0, 30));
        // Half an hour passes while the program starts (or is waited for).
        form->launch = [this](const QString& commandLine, int showMode, bool wait) {
            launches.append({commandLine, showMode, wait});
            // Each recorded start pushes the shared clock on by 30 minutes, as if the start itself
            // had taken that long.
            now = now.addSecs(30 * 60);
            return 0;
        };
        checkAt(QTime(10, 5, 1));
        ASSERT_EQ(launches.size(), 1);
        checkAt(QTime(10, 35, 20));
        EXPECT_EQ(launches.size(), 1 + c.launchesOnWaking);
        // Then only the slots after now, each once.
        checkAt(QTime(10, 35, 40));
        EXPECT_EQ(launches.size(), 1 + c.launchesOnWaking);
        checkAt(QTime(10, 40, 1));
        EXPECT_EQ(launches.size(), 2 + c.launchesOnWaking);
    }
}

TEST_F(SchedulerWindow, AFailedStartIsLoggedAsAWarning)
{
    writeIni(QStringLiteral("automate=1"), {QStringLiteral("A T J= LMMJVSD P 12:30             RN 1")});
    open(QTime(12, 0));
    // A launch result of 2 counts as a failed start: the log line is framed by dashes and ends in
    // WARNING ERROR! instead of Ok.
    launchResult = 2;
    checkAt(QTime(12, 30, 30));
    EXPECT_EQ(memo(), QStringList{QStringLiteral("----------- 03/04/24 12:30:00 ") + kKelvaris
                                  + QStringLiteral("\"1\" WARNING ERROR!----------")});
}

TEST_F(SchedulerWindow, BadEntriesAreSkippedAndSaidSoWhileTheOthersRun)
{
    // A rejected entry must have its rules in full, a readable time no higher than 23, a real
    // date, a known time rule and a target. The target must hold no quote and, when it names a
    // query file, that file must exist.
    const QStringList bad = {
        QStringLiteral("A T J= LMMJVSD P 12:30"),                                     // short
        QStringLiteral("A                                      "),                    // blank rules
        QStringLiteral("A T J= LMMJVSD P 1x:30             RN 2"),                     // letters
        QStringLiteral("A P 2024/02/30 P 12:30             RN 3"),                     // 30 February
        QStringLiteral("A T J= LMMJVSD P 25:30             RN 4"),                     // hour 25
        QStringLiteral("A T J= LMMJVSD Q 12:30             RN 5"),                     // unknown time rule
        QStringLiteral("A T J= LMMJVSD P 12:30             RN C:\\Kvr\\missing.kvr"),  // no such file
        QStringLiteral("A T J= LMMJVSD P 12:30             RN 1\" \"--x"),             // a quote
        QStringLiteral("A T J= LMMJVSD P 12:30             RN "),                      // no target
    };
    QStringList entries = bad;
    entries.append(QStringLiteral("A T J= LMMJVSD P 12:30             RN 7"));
    writeIni(QStringLiteral("automate=1"), entries);
    open(QTime(12, 0));

    const QStringList log = memo();
    ASSERT_EQ(log.size(), bad.size()) << log.join(u'\n').toStdString();
    for (int i = 0; i < bad.size(); ++i)
        EXPECT_TRUE(log.at(i).startsWith(QStringLiteral("Entry %1 skipped, ").arg(i + 1))) << log.at(i).toStdString();
    // Five minutes of checks show that entry 10, the readable one, starts once and that no
    // rejected entry starts later.
    for (int minute = 30; minute < 35; ++minute)
        checkAt(QTime(12, minute, 30));
    EXPECT_EQ(launches, (QList<Launch>{{kKelvaris + QStringLiteral("\"7\""), kShowMinimized, false}}));
}

TEST_F(SchedulerWindow, InactiveEntryIsListedButNeverStarted)
{
    writeIni(QStringLiteral("automate=1"), {QStringLiteral("  T J= LMMJVSD P 12:30             RN 1")});
    open(QTime(12, 0));
    checkAt(QTime(12, 45));
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_TRUE(memo().isEmpty());
    EXPECT_EQ(lines("ListBox1").size(), 1);
    // An entry without the leading A is listed but gets no run; its ListBox2 row begins with
    // 01/01/96, the text dateText gives an invalid QDateTime.
    EXPECT_TRUE(lines("ListBox2").first().startsWith(QStringLiteral("01/01/96   1")));
}

TEST_F(SchedulerWindow, ScheduledDayAfterTheLoadDayRunsWhileTheSchedulerStaysUp)
{
    // Loaded on a Sunday, for every Monday at 12:30; the scheduler is still there on Monday.
    writeIni(QStringLiteral("automate=1"), {QStringLiteral("A S J= L       P 12:30             RN 1")});
    // The form is built by hand on Sunday 20:00 instead of through open(), so the load-time runs
    // are computed on a day the Monday-only entry does not run.
    now = QDateTime(kMonday.addDays(-1), QTime(20, 0));
    form = std::make_unique<TKvrRUNForm1>();
    form->launch = [this](const QString& commandLine, int showMode, bool wait) {
        launches.append({commandLine, showMode, wait});
        return 0;
    };
    // A check late on Sunday and one at 12:29 on Monday must not start the run early.
    checkAt(QTime(23, 59), kMonday.addDays(-1));
    checkAt(QTime(12, 29));
    EXPECT_TRUE(launches.isEmpty());
    checkAt(QTime(12, 30, 10));
    EXPECT_EQ(launches.size(), 1);
    // The Monday 12:30 run fires without a reload, and the listed next run moves on to the
    // following Monday.
    EXPECT_EQ(lines("ListBox2"), QStringList{QStringLiteral("03/11/24 12:30:00   1 RN 1")});
}

TEST_F(SchedulerWindow, TestModeShowsAndLogsWithoutStarting)
{
    writeIni(QStringLiteral("automate=1\r\ntstrun=1"),
             {QStringLiteral("A T J= LMMJVSD P 12:30             RN 1"),
              QStringLiteral("A T J= LMMJVSD R 00:01 23:59 00:10 NW 2"),
              QStringLiteral("A T J= LMMJVSD P 25:00             NN 3")});
    open(QTime(12, 0, 30));
    EXPECT_TRUE(form->testMode());
    // tstrun=1 shows the window and logs each due run as if started, yet the launch hook is never
    // called.
    EXPECT_TRUE(form->isVisible());
    checkAt(QTime(12, 30, 15));
    EXPECT_TRUE(launches.isEmpty());
    // Entry 3's bad hour is logged at load, with its text and position in the entry. Entry 1 is
    // logged before entry 2 although its run is later, so log order follows entry order within a
    // check.
    EXPECT_EQ(memo(), (QStringList{QStringLiteral("Entry 3 skipped, time \"25:00\" at position 18 is not valid: "
                                                  "A T J= LMMJVSD P 25:00             NN 3"),
                                   QStringLiteral("03/04/24 12:30:00 ") + kKelvaris + QStringLiteral("\"1\" Ok"),
                                   QStringLiteral("03/04/24 12:01:00 ") + kKelvaris + QStringLiteral("\"2\" Ok")}));
    EXPECT_EQ(text("Label1"), QStringLiteral("Pas de lancement simple affichage : "));
    // The next runs move on as if the programs had been started: the slots of entry 2 from 12:01
    // to 12:21 were made up by one start, its next is the first slot after the check.
    EXPECT_EQ(lines("ListBox2").mid(0, 2), (QStringList{QStringLiteral("03/05/24 12:30:00   1 RN 1"),
                                                        QStringLiteral("03/04/24 12:31:00   2 NW 2")}));
    // A second check within 12:30 logs nothing more; 12:31:15 reaches entry 2's next slot.
    checkAt(QTime(12, 30, 30));
    EXPECT_EQ(memo().size(), 3);
    checkAt(QTime(12, 31, 15));
    EXPECT_EQ(memo().size(), 4);  // 12:31 of entry 2

    // The screenshot of the visible test-mode window must load as a non-null image.
    EXPECT_FALSE(QPixmap(saveScreenshot(*form, QStringLiteral("scheduler-test-mode.png"))).isNull());
}

TEST_F(SchedulerWindow, LaunchLogIsEmptiedPastFiftyThousandCharacters)
{
    writeIni(QStringLiteral("automate=1"), {QStringLiteral("A T J= LMMJVSD P 12:30             RN 1")});
    open(QTime(12, 0));
    // The log is filled past its limit before the run; the next start empties it before adding its
    // own line, so only that line remains.
    form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QString(50001, u'x'));
    checkAt(QTime(12, 30, 30));
    EXPECT_EQ(memo(), QStringList{QStringLiteral("03/04/24 12:30:00 ") + kKelvaris + QStringLiteral("\"1\" Ok")});
}

TEST_F(SchedulerWindow, AltF11OpensTheProductIni)
{
    writeIni(QStringLiteral("automate=1"), {});
    open(QTime(12, 0));
    // FormKeyDown, called here without arguments, sends the product INI's path to the launch hook
    // with a normal show mode and no wait.
    form->FormKeyDown();
    EXPECT_EQ(launches, (QList<Launch>{{QStringLiteral("C:\\Kelvaris\\kelvaris.ini"), kShowNormal, false}}));
}

TEST(SchedulerDateText, MonthDayYearAndTheTimeUnlessMidnight)
{
    // dateText writes month/day/two-digit year and adds the time with seconds only when it is not
    // midnight; an invalid QDateTime is written as 01/01/96.
    EXPECT_EQ(dateText(QDateTime(QDate(2024, 3, 4), QTime(12, 30), Qt::UTC)), QStringLiteral("03/04/24 12:30:00"));
    EXPECT_EQ(dateText(QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::UTC)), QStringLiteral("12/31/24"));
    EXPECT_EQ(dateText(QDateTime()), QStringLiteral("01/01/96"));
}

} // namespace
} // namespace kvr::scheduler
