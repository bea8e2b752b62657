/*
 * Checks the run log at two levels: lines are formed and appended to an in-memory list, and the
 * log file is saved, loaded, appended to and cut at its start. File tests work on DOS paths such
 * as C:\... that TestMachine maps to native folders. Loading is shown to read Windows-1252, UTF-8
 * and UTF-16 logs and to split on CRLF, LF or CR alone. Appends are checked against keeping every
 * byte the file held, against two processes writing at once, and against a full disk. A reset that
 * races another run's append is checked too.
 */
#include "package/backup/LogRun.h"

#include "tests/support/FileBytes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

using namespace kvr::backup;

using kvr::test::readAll;
using kvr::test::writeAll;

namespace {


// A fixed moment lets each header be compared with DateTimeToStr of that same moment instead of
// the clock's.
const QDateTime Moment(QDate(2026, 12, 14), QTime(9, 5, 7));

} // namespace

// A successful step gets " ---> OK " with a trailing space; a failed one gets " ---> ERRORS !"
// with none.
TEST(LogRun, StepLineEndings)
{
    EXPECT_EQ(stepLine(QStringLiteral("-Format a disk"), true), QStringLiteral("-Format a disk ---> OK "));
    EXPECT_EQ(stepLine(QStringLiteral("-Format a disk"), false), QStringLiteral("-Format a disk ---> ERRORS !"));
}

TEST(LogRun, HeaderLinesFollowAnEmptyLine)
{
    // Only the time part of DateTimeToStr's text is pinned, so the headers below are built from
    // `when` rather than from a literal date.
    const QString when = DateTimeToStr(Moment);
    EXPECT_TRUE(when.endsWith(QStringLiteral(" 09:05:07")));
    struct Case {
        QString text;
        QString line;
    };
    // The query-file header pads with one space on each side; the other three pad with nine spaces
    // after the dashes.
    const Case cases[] = {
        {openHeader(Moment), QStringLiteral("------------         ") + when
                                 + QStringLiteral("         Open KELVARIS         ------------")},
        {queryHeader(Moment, QStringLiteral("3")),
         QStringLiteral("------------         ") + when + QStringLiteral(" Run query n° : 3         ------------")},
        {allQueriesHeader(Moment),
         QStringLiteral("------------         ") + when + QStringLiteral(" Run ALL Queries.          ------------")},
        {queryFileHeader(Moment, QStringLiteral("C:\\Kvr\\Mail.kvr")),
         QStringLiteral("------------ ") + when + QStringLiteral(" Run KVR file : C:\\Kvr\\Mail.kvr ------------")},
    };
    for (const Case& c : cases) {
        // appendLog puts an empty line before each of these headers; closeLine below gets no empty
        // line before it.
        QStringList log{QStringLiteral("before")};
        appendLog(log, c.text);
        EXPECT_EQ(log, QStringList({QStringLiteral("before"), QString(), c.line}));
    }
    QStringList log;
    appendLog(log, closeLine(Moment));
    EXPECT_EQ(log, QStringList{QStringLiteral("------------         ") + when
                               + QStringLiteral("         CLose KELVARIS         ------------")});
}

TEST(LogRun, TextsWithLineBreaksBecomeSeveralLines)
{
    QStringList log;
    appendLog(log, QStringLiteral("   Info Zip : [ 3 / 50% / 00:01 Sec.]"));
    // Text holding CRLF becomes one list entry per line, with no empty entry left between them.
    appendLog(log, QStringLiteral("a\r\nb"));
    EXPECT_EQ(log, QStringList({QStringLiteral("   Info Zip : [ 3 / 50% / 00:01 Sec.]"), QStringLiteral("a"),
                                QStringLiteral("b")}));
}

// `lines` is the log's size before the quit. `permissionL` allows the question to be asked.
// `expectedLogline` is what trimLogAtQuit returns.
struct TrimCase {
    const char* name;
    int lines;
    bool permissionL;
    bool answerYes;
    bool expectQuestion;
    int expectedLines;
    std::optional<int> expectedLogline;
};

TEST(LogRun, TrimmingAtQuit)
{
    // The limit is 1500, so 1500 lines are not above it. At 1501 a No keeps every line and returns
    // 2000, the limit plus 500. A Yes, or no permission to ask, empties the log and returns
    // nothing.
    const TrimCase cases[] = {
        {"at the limit: nothing", 1500, true, true, false, 1500, std::nullopt},
        {"above, answer No: kept, limit + 500", 1501, true, false, true, 1501, 2000},
        {"above, answer Yes: emptied", 1501, true, true, true, 0, std::nullopt},
        {"above without permission: emptied unasked", 1501, false, false, false, 0, std::nullopt},
    };
    for (const TrimCase& c : cases) {
        QStringList log;
        for (int i = 0; i < c.lines; ++i)
            log << QString::number(i);
        QStringList questions;
        // The callback records each question and gives the case's answer; the question text ends
        // with the log's current size.
        const std::optional<int> logline = trimLogAtQuit(log, 1500, c.permissionL, [&](const QString& q) {
            questions << q;
            return c.answerYes;
        });
        EXPECT_EQ(log.size(), c.expectedLines) << c.name;
        EXPECT_EQ(logline, c.expectedLogline) << c.name;
        EXPECT_EQ(questions.size(), c.expectQuestion ? 1 : 0) << c.name;
        if (c.expectQuestion) {
            EXPECT_EQ(questions.first(), QStringLiteral("Do you wish to reset the log file ? 1501")) << c.name;
        }
    }
}

TEST(LogRun, SaveAndLoadTheWholeFile)
{
    kvr::test::TestMachine m;
    const QString log = QStringLiteral("C:\\Prog\\KVRLogrun.txt");
    // The old content "old" must not survive: a save replaces the file whole.
    m.writeFile(log, "old\r\n");
    const QStringList lines{QString(), QStringLiteral("------------ Run query n° : 1"), QStringLiteral("-DATA saving finished : Ok")};
    ASSERT_TRUE(saveLogFile(log, lines));
    const QString native = m.driveFolder(u'C') + QStringLiteral("/Prog/KVRLogrun.txt");
    // Each line, the last included, ends in CRLF, so the empty first line is a lone CRLF; ° is
    // written as its two UTF-8 bytes.
    EXPECT_EQ(readAll(native), QStringLiteral("\r\n------------ Run query n° : 1\r\n-DATA saving finished : Ok\r\n").toUtf8());
    EXPECT_EQ(loadLogFile(log), lines);

    // An emptied log leaves an empty file.
    ASSERT_TRUE(saveLogFile(log, {}));
    EXPECT_TRUE(readAll(native).isEmpty());
    EXPECT_TRUE(loadLogFile(log).isEmpty());
    // A missing file loads as an empty list, the same as an emptied one.
    EXPECT_TRUE(loadLogFile(QStringLiteral("C:\\Prog\\none.txt")).isEmpty());
}

TEST(LogRun, LogOfTheOriginalProgramReadsAsWindows1252)
{
    kvr::test::TestMachine m;
    // 0xB0 and 0x80 read as the Windows-1252 ° and €, and a lone LF or a lone CR also ends a line.
    m.writeFile(QStringLiteral("C:\\KVRLogrun.txt"), "Run query n\xB0 : 2\r\nsecond \x80\nthird\rfourth\r\n");
    EXPECT_EQ(loadLogFile(QStringLiteral("C:\\KVRLogrun.txt")),
              QStringList({QStringLiteral("Run query n° : 2"), QStringLiteral("second €"), QStringLiteral("third"),
                           QStringLiteral("fourth")}));
}

TEST(LogRun, AFailedSaveIsReported)
{
    kvr::test::TestMachine m;
    // The log's name taken by a folder: nothing can be written there.
    const QString native = m.writeFile(QStringLiteral("C:\\Prog\\KVRLogrun.txt\\inside.txt"), "x");
    QString error;
    EXPECT_FALSE(saveLogFile(QStringLiteral("C:\\Prog\\KVRLogrun.txt"), {QStringLiteral("new")}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed save leaves the folder's file as it was.
    EXPECT_EQ(readAll(native), QByteArray("x"));
    // A drive letter the machine does not have fails as well; no error text is asked for here.
    EXPECT_FALSE(saveLogFile(QStringLiteral("Q:\\KVRLogrun.txt"), {QStringLiteral("new")}));  // unknown drive
}

// Two processes append to one log of the original program at the same moment: every line of
// both is there once, each process's in its order, after the log's own bytes.
TEST(LogRun, TwoProcessesAppendingAtOnceLoseNoLine)
{
    kvr::test::TestMachine m;
    const QString native = m.writeFile(QStringLiteral("C:\\Prog\\KVRLogrun.txt"), "Run query n\xB0 : 1\r\n");
    // Each process writes 300 lines, so the file must end with 1 + 2 × 300 = 601 lines.
    constexpr int kLines = 300;
    QProcess a;
    QProcess b;
    // The helper program gets the file, a tag and a line count, and writes lines of the form
    // "<tag> line <i>".
    a.start(QStringLiteral(KVR_LOG_APPENDER), {native, QStringLiteral("A"), QString::number(kLines)});
    b.start(QStringLiteral(KVR_LOG_APPENDER), {native, QStringLiteral("B"), QString::number(kLines)});
    for (QProcess* p : {&a, &b}) {
        // Each helper must finish in time and exit with 0; its error output is shown otherwise.
        ASSERT_TRUE(p->waitForFinished(kvr::test::patient(60000)));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const QByteArray bytes = readAll(native);
    // The first line's code-page byte must still be there, so neither process rewrote the bytes
    // already held.
    ASSERT_TRUE(bytes.startsWith("Run query n\xB0 : 1\r\n")) << bytes.left(40).constData();
    const QStringList lines = loadLogFile(native);
    ASSERT_EQ(lines.size(), 1 + 2 * kLines);
    // The raw CRLF count must also be 601, because loading alone would accept lone CR or LF
    // endings.
    EXPECT_EQ(bytes.count("\r\n"), 1 + 2 * kLines);
    for (const QString& tag : {QStringLiteral("A"), QStringLiteral("B")}) {
        // Filtering by tag keeps file order, so each process's lines must come out as 0 to 299
        // with none missing or doubled.
        QStringList own = lines.filter(QRegularExpression(u'^' + tag + u' '));
        QStringList expected;
        for (int i = 0; i < kLines; ++i)
            expected << QStringLiteral("%1 line %2").arg(tag).arg(i);
        EXPECT_EQ(own, expected) << tag.toStdString();
    }
}

// A full disk: neither an append (here partly written before the disk was full), nor a reset,
// nor taking lines off the start changes a byte of the log, and the reason is given.
TEST(LogRun, AFullDiskLeavesTheLogAsItWas)
{
    kvr::test::TestMachine m;
    // A 64 KiB disk is mounted under the machine's root; when it cannot be mounted, the test is
    // skipped with the reason.
    kvr::test::SmallDisk disk(m.root() + QStringLiteral("/disk"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString log = disk.folder() + QStringLiteral("/KVRLogrun.txt");
    const QByteArray before("first\r\nsecond\r\n");
    writeAll(log, before);
    // Filling takes the disk's remaining space through a .filler file, which the listing at the
    // end expects.
    disk.fill();
    // The error expected is the system's own text for ENOSPC, in the local encoding.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QStringList many;
    // The 200 lines are about 10,000 bytes in all.
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("a line of fifty characters, give or take a few %1").arg(i);
    QString error;
    EXPECT_FALSE(appendLogFile(log, many, &error));
    EXPECT_EQ(error, noSpace);
    EXPECT_EQ(readAll(log), before);
    error.clear();
    EXPECT_FALSE(saveLogFile(log, {QStringLiteral("reset")}, &error));
    EXPECT_EQ(error, noSpace);
    error.clear();
    EXPECT_FALSE(removeLogStart(log, {QStringLiteral("first")}, &error));
    EXPECT_EQ(error, noSpace);
    EXPECT_EQ(readAll(log), before);
    // Only the filler and the log remain, so no work file is left behind by the three failed
    // writes.
    EXPECT_EQ(kvr::test::filesBelow(disk.folder()), (QStringList{QStringLiteral(".filler"), QStringLiteral("KVRLogrun.txt")}));

    // Once the space is freed, the same append succeeds and its lines load after the two original
    // ones.
    disk.free();
    ASSERT_TRUE(appendLogFile(log, many));
    EXPECT_EQ(loadLogFile(log), QStringList({QStringLiteral("first"), QStringLiteral("second")}) + many);
}

// An append never rewrites what the log held: the original program's (Windows code page, other
// line ends, a last line cut short), a UTF-8 log with one line in the code page, a log behind a
// byte order mark, each keeps every byte, the lines going after it in its encoding; every line
// reads in its own. A missing log is created.
TEST(LogRun, AnAppendKeepsEveryByteTheLogHeld)
{
    // WriteBom is not among the flags, so the encoded text has no byte order mark; the cases add
    // it by hand.
    const auto utf16 = [](QStringConverter::Encoding encoding, const QString& text) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
        return QByteArray(encoder.encode(text));
    };
    using E = QStringConverter::Encoding;
    const QString n2 = QStringLiteral("Run query n° : 2");
    // `added` shows that a last line without an ending first gets CRLF, and that a UTF-16 log gets
    // its new lines in its own byte order with no second mark.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray added;  // after `before`
        QStringList read;  // before the appended lines
    } cases[] = {
        {"the original program's", "Run query n\xB0 : 2\nsecond \x80\rlast cut", "\r\nnew\r\n\r\nafter\r\n",
         {n2, QStringLiteral("second €"), QStringLiteral("last cut")}},
        {"UTF-8 with a line in the code page", "Run query n\xC2\xB0 : 1\r\nRun query n\xB0 : 2\r\n", "new\r\n\r\nafter\r\n",
         {QStringLiteral("Run query n° : 1"), n2}},
        {"UTF-8 behind its mark, with a stray byte", "\xEF\xBB\xBFRun query n\xB0 : 2\r\n", "new\r\n\r\nafter\r\n", {n2}},
        {"UTF-16 LE, its last line cut short", "\xFF\xFE" + utf16(E::Utf16LE, n2 + QStringLiteral("\r\nlast cut")),
         utf16(E::Utf16LE, QStringLiteral("\r\nnew\r\n\r\nafter\r\n")), {n2, QStringLiteral("last cut")}},
        {"UTF-16 BE", "\xFE\xFF" + utf16(E::Utf16BE, n2 + QStringLiteral("\r\n")), utf16(E::Utf16BE, QStringLiteral("new\r\n\r\nafter\r\n")),
         {n2}},
        {"empty", "", "new\r\n\r\nafter\r\n", {}},
    };
    kvr::test::TestMachine m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same file with its own starting bytes before the two appends.
        const QString native = m.writeFile(QStringLiteral("C:\\KVRLogrun.txt"), c.before);
        ASSERT_TRUE(appendLogFile(QStringLiteral("C:\\KVRLogrun.txt"), {QStringLiteral("new")}));
        // An empty QString is written as a lone line ending, which loads back as an empty line.
        ASSERT_TRUE(appendLogFile(QStringLiteral("C:\\KVRLogrun.txt"), {QString(), QStringLiteral("after")}));
        EXPECT_EQ(readAll(native), c.before + c.added);
        const QStringList appended{QStringLiteral("new"), QString(), QStringLiteral("after")};
        EXPECT_EQ(loadLogFile(QStringLiteral("C:\\KVRLogrun.txt")), c.read + appended);
    }

    // A missing folder is not created, so the append fails; once the folder exists, the new file
    // holds just "one\r\n".
    EXPECT_FALSE(appendLogFile(QStringLiteral("C:\\New\\KVRLogrun.txt"), {QStringLiteral("one")}));  // no folder
    QDir().mkpath(m.driveFolder(u'C') + QStringLiteral("/New"));
    ASSERT_TRUE(appendLogFile(QStringLiteral("C:\\New\\KVRLogrun.txt"), {QStringLiteral("one")}));
    EXPECT_EQ(readAll(m.driveFolder(u'C') + QStringLiteral("/New/KVRLogrun.txt")), QByteArray("one\r\n"));
}

// A reset takes off the lines it was asked about and keeps what another run appended since; a
// log that no longer begins with them (another reset) is left alone.
TEST(LogRun, ARemovedStartKeepsLinesAddedSince)
{
    kvr::test::TestMachine m;
    const QString log = QStringLiteral("C:\\KVRLogrun.txt");
    ASSERT_TRUE(saveLogFile(log, {QStringLiteral("a"), QStringLiteral("b")}));
    // `counted` is what the reset was asked about; the append that follows stands for another run
    // writing after that.
    const QStringList counted = loadLogFile(log);
    ASSERT_TRUE(appendLogFile(log, {QStringLiteral("from another run")}));
    ASSERT_TRUE(removeLogStart(log, counted));
    EXPECT_EQ(loadLogFile(log), QStringList{QStringLiteral("from another run")});
    // The log now starts with "from another run", not with "a" and "b", so the second removal
    // succeeds and changes nothing.
    ASSERT_TRUE(removeLogStart(log, counted));
    EXPECT_EQ(loadLogFile(log), QStringList{QStringLiteral("from another run")});
}
