// The files the programs keep beside them (kelvaris.ini, KVRLogrun.txt, kvr_span's marker) end to
// end: on a full disk they keep every byte and the program says so and ends with the error
// status; a settings file in UTF-16 stays readable and in its encoding, one with a line of
// another editor keeps the others; a binary one is never written over; two runs at once both keep
// their lines in the log, and a log keeps every byte it held.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"

#include "platform/gui/Application.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kvr::test {
namespace {

using namespace road;

// A log in the system's form that fills its last block exactly: on a full disk not one more
// byte fits, not even at its end.
QByteArray fullBlockLog()
{
    QByteArray log;
    for (int i = 0; log.size() < 4096; ++i)
        log += "------------ an earlier run " + QByteArray::number(i) + " ------------\r\n";
    log.truncate(4096 - 2);
    return log + "\r\n";
}

// Temporary files the writers left in a folder.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.kvr-*"), QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

struct FullDiskCase {
    const char* program;
    QStringList arguments;
    const char* answers;  // up to the write that fails; its error box is left unanswered
    const char* shown;    // in the error box
};

// Each program where a user meets a full disk: nothing it keeps is emptied or cut, the error
// box gives the disk's reason, and the program ends with the error status.
TEST(SettingsFiles, AFullDiskKeepsEveryFileAndEndsWithTheErrorStatus)
{
    const FullDiskCase cases[] = {
        // A scheduled run: the backup is made; the settings and the log it cannot write are said.
        {"kelvaris", {QStringLiteral("1")}, "",
         "Unable to write to C:\\Kelvaris\\kelvaris.ini: No space left on device"},
        // A save in the settings window.
        {"configkvr", {QStringLiteral("1")}, "set:EditComment=changed,click:Bttn3DModifCmd",
         "The query could not be saved: Unable to write to C:\\Kelvaris\\kelvaris.ini: No space left on device"},
        // The folder window's Quit writes its settings and its log lines.
        {"kvr_expl", {QStringLiteral("-#C:\\Data\\Docs")}, "click:Lb3Quit",
         "Unable to write to C:\\Kelvaris\\kelvaris.ini: No space left on device.\nThe log file could not be saved: No "
         "space left on device"},
        // The marker that tells the folder window nothing was spread.
        {"kvr_span", {QStringLiteral("no separator")}, "ok",
         "C:\\Kelvaris\\SpanFileError.txt could not be written: No space left on device"},
    };
    for (const FullDiskCase& c : cases) {
        const std::string program = c.program;
        ProgramMachine m;
        QString why;
        if (!m.putProgramFolderOnSmallDisk({QString::fromLatin1(c.program)}, &why))
            GTEST_SKIP() << why.toStdString();
        writeDocs(m);
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
        // The work folder lies on another disk, so that the backup itself can be made.
        const QString work = m.driveFolder(u'C') + QStringLiteral("/Work");
        QDir().mkpath(work);
        ASSERT_TRUE(QFile::link(work, m.programFolder() + QStringLiteral("/Sas_Zip")));
        const QString iniPath = m.programFolder() + QStringLiteral("/kelvaris.ini");
        const QString logPath = m.programFolder() + QStringLiteral("/KVRLogrun.txt");
        writeAll(logPath, fullBlockLog());
        const QByteArray iniBefore = readAll(iniPath);
        m.fillProgramDisk();

        const RunResult r = m.runProgram(QString::fromLatin1(c.program), c.arguments, QString::fromLatin1(c.answers));
        ASSERT_TRUE(r.ended) << program << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, platform::UnexpectedErrorExit) << program << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(QString::fromLatin1(c.shown))) << program << r.stderrText.toStdString();
        EXPECT_EQ(readAll(iniPath), iniBefore) << program;
        EXPECT_EQ(readAll(logPath), fullBlockLog()) << program;
        EXPECT_FALSE(QFile::exists(m.programFolder() + QStringLiteral("/SpanFileError.txt"))) << program;
        EXPECT_EQ(leftovers(m.programFolder()), QStringList()) << program;
        if (program == "kelvaris") {
            const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
            EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0) << r.stderrText.toStdString();
            EXPECT_TRUE(r.stderrText.contains(QStringLiteral("The log file could not be saved: No space left on device")))
                << r.stderrText.toStdString();
        }
    }
}

struct EncodingCase {
    const char* name;
    QStringConverter::Encoding encoding;
    QByteArray mark;
};

const EncodingCase kUtf16[] = {
    {"UTF-16 LE", QStringConverter::Utf16LE, QByteArray("\xFF\xFE")},
    {"UTF-16 BE", QStringConverter::Utf16BE, QByteArray("\xFE\xFF")},
};

QByteArray encoded(const QString& text, const EncodingCase& c)
{
    QStringEncoder encoder(c.encoding, QStringConverter::Flag::Stateless);
    return c.mark + QByteArray(encoder.encode(text));
}

// The text of a file in the case's encoding; empty when it is not in it.
QString decoded(const QByteArray& bytes, const EncodingCase& c)
{
    if (!bytes.startsWith(c.mark))
        return {};
    QStringDecoder decoder(c.encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes.mid(c.mark.size()));
    return decoder.hasError() ? QString() : text;
}

// A settings file in UTF-16 (as Windows programs write Unicode settings): the settings window
// sees its query and saves a new one beside it, a run works from it, and the file stays UTF-16
// with every section and key.
TEST(SettingsFiles, AUtf16SettingsFileStaysReadableAndInItsEncoding)
{
    const QString before = kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"))
                         + QStringLiteral("note=Sauvegarde des données €\r\n\r\n[HWC]\r\nn0=*.doc\r\nlast=*.doc\r\n");
    for (const EncodingCase& c : kUtf16) {
        ProgramMachine m;
        writeDocs(m);
        const QString iniPath = m.programFolder() + QStringLiteral("/kelvaris.ini");
        writeAll(iniPath, encoded(before, c));

        // A new query: the first free number is 2.
        const RunResult made = m.runProgram(
            QStringLiteral("configkvr"), {},
            QStringLiteral("click:BttnBrowse,set:DirTree1=C:\\Data\\Docs,ok,set:ComboPath=C:\\,set:EdArchiveName=Second,"
                           "click:Bttn3dAdd,ok,click:Quitter"));
        ASSERT_TRUE(made.ended) << c.name << made.stderrText.toStdString();
        EXPECT_EQ(made.exitCode, 0) << c.name << made.stderrText.toStdString();
        QString text = decoded(readAll(iniPath), c);
        ASSERT_FALSE(text.isEmpty()) << c.name << ": not in its encoding any more";
        EXPECT_TRUE(text.startsWith(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"))
                                    + QStringLiteral("note=Sauvegarde des données €\r\n")))
            << c.name << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n[2]\r\ndata=C:\\Data\\Docs\\\r\n"))) << c.name << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("arch=Second\r\n"))) << c.name << text.toStdString();

        // The main program runs query 1 from it and keeps it in its encoding.
        const RunResult run = m.run({QStringLiteral("1")});
        ASSERT_TRUE(run.ended) << c.name << run.stderrText.toStdString();
        EXPECT_EQ(run.exitCode, 0) << c.name << run.stderrText.toStdString();
        const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
        EXPECT_EQ(zipNames(archive), kDocNames) << c.name;
        text = decoded(readAll(iniPath), c);
        EXPECT_TRUE(text.contains(QStringLiteral("note=Sauvegarde des données €\r\n"))) << c.name << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("arch=Second\r\n"))) << c.name << text.toStdString();
    }
}

// A settings file that is not text: a save is refused with a message naming it, and not a byte
// of it changes.
TEST(SettingsFiles, ABinarySettingsFileIsNeverWrittenOver)
{
    ProgramMachine m;
    writeDocs(m);
    const QString iniPath = m.programFolder() + QStringLiteral("/kelvaris.ini");
    const QByteArray binary = QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + noise(2000, 7);
    writeAll(iniPath, binary);
    const RunResult r = m.runProgram(
        QStringLiteral("configkvr"), {},
        QStringLiteral("click:BttnBrowse,set:DirTree1=C:\\Data\\Docs,ok,set:ComboPath=C:\\,set:EdArchiveName=New,click:Bttn3dAdd"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, platform::UnexpectedErrorExit) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral(
        "The query could not be saved: Unable to write to C:\\Kelvaris\\kelvaris.ini: it is not a text file (it holds "
        "binary data) and is left as it is")))
        << r.stderrText.toStdString();
    EXPECT_EQ(readAll(iniPath), binary);
    EXPECT_EQ(leftovers(m.programFolder()), QStringList());
}

// A UTF-8 settings file with one line typed in a Latin-1 editor, also behind a byte order mark:
// the other lines stay UTF-8 and the mark stays a mark, so query 1 backs up C:\\Données\\ and the
// settings window's new query takes number 2; a save writes the file back in UTF-8 (with its
// mark when it had one), the stray line now in UTF-8 too.
TEST(SettingsFiles, AUtf8SettingsFileWithALineOfAnotherEditorKeepsItsQueries)
{
    const QString query = kGeneral + section(1, QStringLiteral("C:\\Données\\"), QStringLiteral("C:\\OUT\\"));
    const struct {
        const char* name;
        QByteArray mark;
    } cases[] = {{"a Latin-1 comment line", {}}, {"a byte order mark and a stray byte", "\xEF\xBB\xBF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramMachine m;
        writeDocs(m);
        m.writeFile(QStringLiteral("C:\\Données\\a.txt"), QByteArray("alpha\n").repeated(200));
        m.writeFile(QStringLiteral("C:\\Données\\sub\\c.txt"), QByteArray("gamma\n").repeated(100));
        const QString iniPath = m.programFolder() + QStringLiteral("/kelvaris.ini");
        writeAll(iniPath, c.mark + query.toUtf8() + "; caf\xE9\r\n");

        const RunResult made = m.runProgram(
            QStringLiteral("configkvr"), {},
            QStringLiteral("click:BttnBrowse,set:DirTree1=C:\\Data\\Docs,ok,set:ComboPath=C:\\,set:EdArchiveName=Second,"
                           "click:Bttn3dAdd,ok,click:Quitter"));
        ASSERT_TRUE(made.ended) << made.stderrText.toStdString();
        EXPECT_EQ(made.exitCode, 0) << made.stderrText.toStdString();
        const QByteArray saved = readAll(iniPath);
        EXPECT_TRUE(saved.startsWith(c.mark + (query + QStringLiteral("; café\r\n")).toUtf8())) << saved.constData();
        EXPECT_TRUE(saved.contains("\r\n[2]\r\ndata=C:\\Data\\Docs\\\r\n")) << saved.constData();
        EXPECT_EQ(saved.count("\xEF\xBB\xBF"), c.mark.size() / 3) << saved.constData();

        const RunResult run = m.run({QStringLiteral("1")});
        ASSERT_TRUE(run.ended) << run.stderrText.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString() << m.log().toStdString();
        const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
        EXPECT_EQ(zipNames(archive), (QStringList{QStringLiteral("Données/a.txt"), QStringLiteral("Données/sub/c.txt")}));
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    }
}

// A log whose earlier lines hold "n°" in UTF-8 and one line in the code page (the original
// program's): a run of the main program, and the folder window's quit, add their lines after it,
// every earlier byte as it was, and each line reads in its own encoding.
TEST(SettingsFiles, ALogWithALineInTheCodePageKeepsEveryEarlierByte)
{
    const QByteArray earlier("------------ Run query n\xC2\xB0 : 1 ------------\r\nRun query n\xB0 : 0\r\n");
    const struct {
        const char* program;
        QStringList arguments;
        const char* answers;
    } cases[] = {{"kelvaris", {QStringLiteral("1")}, ""}, {"kvr_expl", {QStringLiteral("-#C:\\Data\\Docs")}, "click:Lb3Quit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramMachine m;
        writeDocs(m);
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
        const QString logPath = m.programFolder() + QStringLiteral("/KVRLogrun.txt");
        writeAll(logPath, earlier);
        const RunResult r = m.runProgram(QString::fromLatin1(c.program), c.arguments, QString::fromLatin1(c.answers));
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
        const QByteArray bytes = readAll(logPath);
        EXPECT_TRUE(bytes.startsWith(earlier)) << bytes.left(120).constData();
        EXPECT_GT(bytes.size(), earlier.size());
        const QStringList log = m.logLines();
        ASSERT_GT(log.size(), 2);
        EXPECT_EQ(log.mid(0, 2), (QStringList{QStringLiteral("------------ Run query n° : 1 ------------"),
                                              QStringLiteral("Run query n° : 0")}));
    }
}

// Two runs of the main program at the same time, each with its own query: the log keeps what it
// held and every line of both runs, from their headers to their closing lines.
TEST(SettingsFiles, TwoRunsAtOnceBothKeepTheirLogLines)
{
    ProgramMachine m;
    writeDocs(m);
    // Sources of their own: a file the other run is reading counts as in use.
    m.writeFile(QStringLiteral("C:\\Data\\Other\\d.txt"), QByteArray("delta\n").repeated(100));
    m.writeIni(QStringLiteral("[general]\r\ntimeoutsec=3\r\nwav=0\r\n")
               + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"))
               + section(2, QStringLiteral("C:\\Data\\Other"), QStringLiteral("C:\\OUT2\\"), QStringLiteral("arch=Other\r\n")));
    const QString logPath = m.programFolder() + QStringLiteral("/KVRLogrun.txt");
    writeAll(logPath, "an earlier line\r\n");

    QProcess first;
    QProcess second;
    QProcessEnvironment noAnswers;
    noAnswers.insert(QStringLiteral("KVR_ANSWERS"), QString());
    ASSERT_TRUE(m.startProgram(first, QStringLiteral("kelvaris"), {QStringLiteral("1")}, noAnswers));
    ASSERT_TRUE(m.startProgram(second, QStringLiteral("kelvaris"), {QStringLiteral("2")}, noAnswers));
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(kvr::test::patient(60000)));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const QStringList log = m.logLines();
    EXPECT_EQ(log.first(), QStringLiteral("an earlier line"));
    for (const QString& query : {QStringLiteral("1"), QStringLiteral("2")})
        EXPECT_EQ(log.filter(QStringLiteral(" Run query n° : %1 ").arg(query)).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("-DATA saving finished : Ok")).size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("CLose KELVARIS")).size(), 2) << log.join(u'\n').toStdString();
    for (const QString& archive : {QStringLiteral("Docs"), QStringLiteral("Other")}) {
        const QRegularExpression copied(QStringLiteral("^   Creation of : .*%1\\.zip \\[\\d+\\]  ---> OK $").arg(archive));
        EXPECT_EQ(log.filter(copied).size(), 1) << archive.toStdString() << "\n" << log.join(u'\n').toStdString();
    }
    EXPECT_TRUE(readAll(logPath).endsWith("------------\r\n"));
}

} // namespace
} // namespace kvr::test
