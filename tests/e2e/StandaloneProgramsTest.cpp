// The stand-alone programs (`setup`, the self-extractor stub) as a person meets them on a machine
// without Kelvaris and without Qt: what they need of the machine, and runs in a mount namespace
// where the Qt and libzip libraries cannot be loaded, on archives the main program made.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/e2e/VirtualDisplay.h"
#include "tests/support/Patience.h"

#include "platform/Drives.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

// Xlib last: its macros (None, Bool, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using kvr::test::VirtualDisplay;
using kvr::test::patient;
using kvr::test::todayPrefix;
using kvr::test::waitedInVain;
using kvr::test::waitUntil;
using namespace kvr::test::road;

namespace {

constexpr qint64 kLargestProgram = 2 * 1024 * 1024;

// What a program may need of the machine: the C library (and the dynamic loader), zlib, and the
// X11 client libraries every desktop has (FLTK's as Debian builds it: Xft, fontconfig, render,
// cursor, fixes, extension, Xinerama). The C++ runtime is linked into the programs.
const QSet<QString> kAllowed = {
    QStringLiteral("libc.so.6"),        QStringLiteral("libm.so.6"),        QStringLiteral("ld-linux-x86-64.so.2"),
    QStringLiteral("libdl.so.2"),       QStringLiteral("libpthread.so.0"),  QStringLiteral("libz.so.1"),
    QStringLiteral("libX11.so.6"),      QStringLiteral("libXext.so.6"),     QStringLiteral("libXft.so.2"),
    QStringLiteral("libfontconfig.so.1"), QStringLiteral("libXrender.so.1"), QStringLiteral("libXcursor.so.1"),
    QStringLiteral("libXfixes.so.3"),   QStringLiteral("libXinerama.so.1"),
};

QStringList neededLibraries(const QString& program)
{
    QString out;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("readelf"), {QStringLiteral("-d"), program}, &out), 0) << program.toStdString();
    QStringList needed;
    for (const QString& line : out.split(u'\n'))
        if (line.contains(QStringLiteral("(NEEDED)")))
            needed << line.section(u'[', 1).section(u']', 0, 0);
    return needed;
}

// The files of the Qt 6 and libzip libraries of this machine (their real files, not the links).
QStringList qtAndLibzipFiles()
{
    QSet<QString> files;
    for (const QString& folder : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib"), QStringLiteral("/lib/x86_64-linux-gnu")}) {
        const QDir dir(folder);
        for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("libQt6*.so*"), QStringLiteral("libzip.so*")}, QDir::Files))
            files.insert(f.canonicalFilePath());
    }
    QStringList list(files.begin(), files.end());
    list.sort();
    return list;
}

bool canUnshare() { return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty(); }

// Runs a program in a mount namespace of its own in which every Qt and libzip library is
// /dev/null: first checks that a Qt program of the system cannot start there, then runs the
// program from `folder` with the arguments and the environment's variables.
RunResult runWithoutQt(const QString& folder, const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& env, const QString& qtProgram)
{
    QStringList script{QStringLiteral("set -e")};
    for (const QString& file : qtAndLibzipFiles())
        script << QStringLiteral("mount --bind /dev/null '%1'").arg(file);
    script << QStringLiteral("if timeout 20 '%1' >/dev/null 2>&1 </dev/null; then echo 'a Qt program still starts' >&2; exit 90; fi")
                  .arg(qtProgram);
    script << QStringLiteral("cd \"$1\"; shift; exec \"$@\"");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                                   QStringLiteral("sh"), QStringLiteral("-c"), script.join(u'\n'), QStringLiteral("sh"),
                                                   folder, program}
                                           + arguments);
    RunResult r;
    r.ended = p.waitForFinished(patient(120000));
    if (!r.ended)
        p.kill();
    p.waitForFinished(5000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray incompressible(int bytes, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(bytes, '\0');
    for (char& c : data)
        c = char(random.bounded(256));
    return data;
}

bool showsMoreThanTheBackground(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return colours.size() > 3;
}

// Saves a screenshot for a person to look at, once the window shown has been drawn (a window is
// mapped a moment before its contents are painted); false when the screen stays empty.
bool saveScreen(const VirtualDisplay& display, const QString& name)
{
    QImage image;
    waitUntil(
        [&] {
            image = display.screen();
            return showsMoreThanTheBackground(image);
        },
        60000);
    QDir().mkpath(QStringLiteral(KVR_SCREENSHOT_DIR));
    return !image.isNull() && image.save(QStringLiteral(KVR_SCREENSHOT_DIR) + u'/' + name) && showsMoreThanTheBackground(image);
}

// What a test that waited in vain for a window of a program says: the display's windows, and
// what the program wrote on its standard error.
std::string noWindow(const VirtualDisplay& display, const QString& titlePattern, QProcess& program)
{
    const QString seen = display.shownWindows() + QStringLiteral("; the program ")
                         + (program.state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("runs"))
                         + QStringLiteral(", its errors: ") + QString::fromLocal8Bit(program.readAllStandardError());
    return waitedInVain(QStringLiteral("a window titled ") + titlePattern, 120000, seen).toStdString();
}

// A scripted run that holds each answer with wait:<flags>/shot<n>: for each of the screenshots,
// waits for the next window of that title, saves it, and lets its answer go.
void shootEachWindow(const VirtualDisplay& display, const QString& titlePattern, const QString& flags,
                     const QStringList& screenshots, QProcess& program)
{
    QString shown;
    for (qsizetype i = 0; i < screenshots.size(); ++i) {
        SCOPED_TRACE(screenshots.at(i).toStdString());
        // Each question is a window of its own, shown until its answer is let go.
        const QString window = display.waitForWindow(0, titlePattern, 120000, shown);
        ASSERT_FALSE(window.isEmpty()) << noWindow(display, titlePattern, program);
        shown = window;
        EXPECT_TRUE(saveScreen(display, screenshots.at(i)));
        QFile(flags + QStringLiteral("/shot%1").arg(i + 1)).open(QIODevice::WriteOnly);
    }
}

// The size of the icon a window gives the window manager (_NET_WM_ICON: width, height, pixels);
// empty when it gives none.
QSize windowIconSize(const VirtualDisplay& display, const QString& window)
{
    ::Display* x = ::XOpenDisplay(display.environment().value(QStringLiteral("DISPLAY")).toLatin1().constData());
    if (!x)
        return {};
    QSize size;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom icon = ::XInternAtom(x, "_NET_WM_ICON", False);
    if (::XGetWindowProperty(x, ::Window(window.toULong()), icon, 0, 2, False, XA_CARDINAL, &type, &format, &count,
                             &after, &data) == Success
        && data && count == 2) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        size = QSize(int(values[0]), int(values[1]));
    }
    if (data)
        ::XFree(data);
    ::XCloseDisplay(x);
    return size;
}

// What a window manager's close button sends a window: WM_DELETE_WINDOW.
bool askToClose(const VirtualDisplay& display, const QString& window)
{
    ::Display* x = ::XOpenDisplay(display.environment().value(QStringLiteral("DISPLAY")).toLatin1().constData());
    if (!x)
        return false;
    // A window gone meanwhile is an X error, which would end the test's process.
    static bool failed = false;
    failed = false;
    const auto previous = ::XSetErrorHandler([](::Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ::Window(window.toULong());
    event.xclient.message_type = ::XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(::XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = ::XSendEvent(x, ::Window(window.toULong()), False, NoEventMask, &event) != 0;
    ::XSync(x, False);
    ::XSetErrorHandler(previous);
    ::XCloseDisplay(x);
    return sent && !failed;
}

} // namespace

TEST(StandalonePrograms, NeedOnlyTheCLibraryZlibAndTheX11ClientLibraries)
{
    for (const QString& name : {QStringLiteral("setup"), QStringLiteral("ZipSFX.bin")}) {
        const QString program = QStringLiteral(KVR_PROGRAM_DIR) + u'/' + name;
        SCOPED_TRACE(name.toStdString());
        const QStringList needed = neededLibraries(program);
        EXPECT_FALSE(needed.isEmpty());
        for (const QString& library : needed)
            EXPECT_TRUE(kAllowed.contains(library)) << library.toStdString() << " is not on every machine";
        EXPECT_LT(QFileInfo(program).size(), kLargestProgram);
    }
}

// The main program cuts a 3 MB archive into three volumes with SETUP.EXE beside them; on a machine
// where no Qt or libzip library can be loaded, SETUP.EXE restores it from there.
TEST(StandalonePrograms, SetupRestoresACutOfTheMainProgramWhereQtCannotLoad)
{
    if (!canUnshare())
        GTEST_SKIP() << "a mount namespace needs root and unshare";
    ProgramMachine m(20000);
    const QByteArray source = incompressible(3000000, 2025);
    m.writeFile(QStringLiteral("C:\\Data\\Big\\noise.bin"), source);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Big"), QStringLiteral("A:\\")));
    // Too big for the floppy: cut it, into volumes of 1400 KB in a folder.
    const RunResult cut = m.run({QStringLiteral("1")},
                                QStringLiteral("yes,set:ComboDestCut=C:\\Vols\\,check:rgDiskSizeItem1=1,set:edtFreeSize=1400,click:Cut"));
    ASSERT_TRUE(cut.ended) << cut.stderrText.toStdString();
    ASSERT_EQ(cut.exitCode, 0) << cut.stderrText.toStdString();
    const QString vols = m.driveFolder(u'C') + QStringLiteral("/Vols");
    const QString name = todayPrefix() + QStringLiteral("Docs");
    ASSERT_EQ(QDir(vols).entryList(QDir::Files),
              (QStringList{name + QStringLiteral(".001"), name + QStringLiteral(".002"), name + QStringLiteral(".003"),
                           QStringLiteral("SETUP.EXE")}));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVR_DRIVES"), m.drivesFile());
    // Restore? Yes; disk 2 and disk 3: OK; the end: OK.
    env.insert(QStringLiteral("KVR_ANSWERS"), QStringLiteral("yes,ok,ok,ok"));
    const RunResult r = runWithoutQt(vols, QStringLiteral("./SETUP.EXE"), {QStringLiteral("C:\\Restored")}, env,
                                     m.programFolder() + QStringLiteral("/kvr_admin"));
    ASSERT_TRUE(r.ended);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString restored = m.driveFolder(u'C') + QStringLiteral("/Restored/") + name + QStringLiteral(".zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), restored}), 0);
    const QString out = m.root() + QStringLiteral("/unzipped");
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-d"), out, restored}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("cmp"), {m.driveFolder(u'C') + QStringLiteral("/Data/Big/noise.bin"),
                                                           out + QStringLiteral("/Data/Big/noise.bin")}),
              0);
}

namespace {

// setup of a two-volume set on a display of its own: the main program's archive of 150 KB noise
// in C:\Vols (named `zip`), cut by the spreading program into volumes of 100 KB in C:\Set with
// SETUP.EXE, which restores to C:\Restored.
class SetupOnADisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.problem().isEmpty())
            GTEST_SKIP() << display.problem().toStdString();
        m.writeFile(QStringLiteral("C:\\Data\\Big\\noise.bin"), incompressible(150000, 7));
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Big"), QStringLiteral("C:\\Vols\\")));
        QDir().mkpath(m.driveFolder(u'C') + QStringLiteral("/Vols"));
        ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0);
        const RunResult cut = m.runProgram(QStringLiteral("kvr_span"), {QStringLiteral("C:\\Vols\\") + zip + QStringLiteral("<>C:\\Set\\")},
                                           QStringLiteral("check:rgDiskSizeItem1=1,set:edtFreeSize=100,click:Cut"));
        ASSERT_TRUE(cut.ended);
        ASSERT_EQ(cut.exitCode, 0) << cut.stderrText.toStdString();
    }

    // Starts SETUP.EXE with these KVR_ANSWERS, none when empty (a person answers).
    void startSetup(const QString& answers)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(display.environment());
        env.remove(QStringLiteral("KVR_TESTING"));
        env.remove(QStringLiteral("KVR_ANSWERS"));
        if (!answers.isEmpty())
            env.insert(QStringLiteral("KVR_ANSWERS"), answers);
        env.insert(QStringLiteral("KVR_DRIVES"), m.drivesFile());
        const QString set = m.driveFolder(u'C') + QStringLiteral("/Set");
        setup.setProcessEnvironment(env);
        setup.setWorkingDirectory(set);
        setup.start(set + QStringLiteral("/SETUP.EXE"), {QStringLiteral("C:\\Restored")});
        ASSERT_TRUE(setup.waitForStarted());
    }

    // setup ended well, the archive restored whole.
    void expectRestored()
    {
        ASSERT_TRUE(setup.waitForFinished(patient(60000)));
        EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
        EXPECT_EQ(readAll(m.driveFolder(u'C') + QStringLiteral("/Restored/") + zip),
                  readAll(m.driveFolder(u'C') + QStringLiteral("/Vols/") + zip));
    }

    VirtualDisplay display;
    ProgramMachine m;
    const QString zip = todayPrefix() + QStringLiteral("Docs.zip");
    QProcess setup;
};

} // namespace

// With a display, setup's questions are windows: each is shown (and saved as a screenshot) before
// its scripted answer presses its button.
TEST_F(SetupOnADisplay, SetupShowsItsQuestionsAsWindows)
{
    const QString flags = m.root();
    ASSERT_NO_FATAL_FAILURE(startSetup(QStringLiteral("wait:%1/shot1,yes,wait:%1/shot2,ok,wait:%1/shot3,ok").arg(flags)));
    shootEachWindow(display, QStringLiteral("^SETUP"), flags,
                    {QStringLiteral("setup_restore_question.png"), QStringLiteral("setup_next_disk.png"), QStringLiteral("setup_end.png")},
                    setup);
    expectRestored();
}

// The windows of setup answered by a person's keys: Esc and the close button on the restore
// question, which has Yes and No and no Cancel, do nothing (they are handled before the Enter
// pressed after them, which answers Yes); each disk question and the end take Enter.
TEST_F(SetupOnADisplay, EscOrTheCloseButtonDoNotAnswerSetupsRestoreQuestion)
{
    ASSERT_NO_FATAL_FAILURE(startSetup({}));
    QString shown;
    for (int question = 0; question < 3; ++question) {
        SCOPED_TRACE(question);
        // The next question's window, once the one answered has gone.
        const QString window = display.waitForWindow(setup.processId(), QStringLiteral("^SETUP"), 120000, shown);
        ASSERT_FALSE(window.isEmpty()) << noWindow(display, QStringLiteral("^SETUP"), setup);
        shown = window;
        if (question == 0) {
            ASSERT_TRUE(display.press(window, {QStringLiteral("Escape")}));
            ASSERT_TRUE(askToClose(display, window));
        }
        ASSERT_TRUE(display.press(window, {QStringLiteral("Return")}));
    }
    expectRestored();
}

namespace {

// A tree of a few kinds of file: text, a private file, a link, a folder.
void writeTree(ProgramMachine& m)
{
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), QByteArray("alpha\n").repeated(2000));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), QByteArray("beta\n").repeated(300));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\sub\\c.txt"), incompressible(50000, 3));
    const QString docs = m.driveFolder(u'C') + QStringLiteral("/Data/Docs");
    QFile::setPermissions(docs + QStringLiteral("/b.txt"), QFile::ReadOwner | QFile::WriteOwner);
    QFile::link(QStringLiteral("a.txt"), docs + QStringLiteral("/alias"));
}

// kelvaris makes the query's self-extracting program on C:\OUT; its files go to C:\Restored.
QString makeSelfExtractor(ProgramMachine& m, const QString& extra = {})
{
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"),
                                  QStringLiteral("sfx=1\r\nspath=C:\\Restored\\\r\nsow=1\r\nendmsg=1\r\nchglst=0\r\n") + extra));
    const RunResult made = m.run({QStringLiteral("1")});
    EXPECT_EQ(made.exitCode, 0) << made.stderrText.toStdString() << m.log().toStdString();
    return m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.exe");
}

} // namespace

// A self-extracting program of the main program gives back the tree it was made of on a machine
// where no Qt or libzip library can be loaded.
TEST(StandalonePrograms, ASelfExtractorExtractsItsTreeWhereQtCannotLoad)
{
    if (!canUnshare())
        GTEST_SKIP() << "a mount namespace needs root and unshare";
    ProgramMachine m;
    writeTree(m);
    const QString exe = makeSelfExtractor(m);
    ASSERT_TRUE(QFileInfo(exe).isExecutable());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVR_DRIVES"), m.drivesFile());
    // The folder and files as offered: OK; the end message: OK.
    env.insert(QStringLiteral("KVR_ANSWERS"), QStringLiteral("ok,ok"));
    const RunResult r = runWithoutQt(QFileInfo(exe).path(), exe, {}, env, m.programFolder() + QStringLiteral("/kvr_admin"));
    ASSERT_TRUE(r.ended);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    QString out;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"),
                                   {QStringLiteral("-r"), QStringLiteral("--no-dereference"), m.driveFolder(u'C') + QStringLiteral("/Data/Docs"),
                                    m.driveFolder(u'C') + QStringLiteral("/Restored/Data/Docs")},
                                   &out),
              0)
        << out.toStdString();
    EXPECT_EQ(QFileInfo(m.driveFolder(u'C') + QStringLiteral("/Restored/Data/Docs/b.txt")).permissions(),
              QFileInfo(m.driveFolder(u'C') + QStringLiteral("/Data/Docs/b.txt")).permissions());
}

// With a display the stub's questions are windows: the list of files to extract (two of three
// ticked off here, so one comes out), the question before an existing file is replaced, the end.
TEST(StandalonePrograms, TheSelfExtractorShowsItsWindowsAndExtractsTheFilesLeftTicked)
{
    VirtualDisplay display;
    if (!display.problem().isEmpty())
        GTEST_SKIP() << display.problem().toStdString();
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), "alpha");
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), "beta");
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\c.txt"), "gamma");
    const QString exe = makeSelfExtractor(m, QStringLiteral("sow=0\r\n"));
    m.writeFile(QStringLiteral("C:\\Mine\\Data\\Docs\\c.txt"), "mine");

    const QString flags = m.root();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(display.environment());
    env.remove(QStringLiteral("KVR_TESTING"));
    env.insert(QStringLiteral("KVR_DRIVES"), m.drivesFile());
    env.insert(QStringLiteral("KVR_ANSWERS"),
               QStringLiteral("set:EdFolder=C:\\Mine,check:Data\\Docs\\a.txt=0,check:Data\\Docs\\b.txt=0,wait:%1/shot1,ok,"
                              "wait:%1/shot2,yes,wait:%1/shot3,ok")
                   .arg(flags));
    QProcess stub;
    stub.setProcessEnvironment(env);
    stub.start(exe, {});
    ASSERT_TRUE(stub.waitForStarted());
    // The window carries the icon the program was made with (the program folder's default.ico).
    const QString title = QStringLiteral("^KELVARIS : archives restoration");
    const QString first = display.waitForWindow(0, title);
    ASSERT_FALSE(first.isEmpty()) << noWindow(display, title, stub);
    EXPECT_EQ(windowIconSize(display, first), QSize(32, 32));
    shootEachWindow(display, title, flags,
                    {QStringLiteral("sfx_file_choice.png"), QStringLiteral("sfx_overwrite_question.png"), QStringLiteral("sfx_end.png")},
                    stub);
    ASSERT_TRUE(stub.waitForFinished(patient(60000)));
    EXPECT_EQ(stub.exitCode(), 0) << stub.readAllStandardError().toStdString();
    const QString mine = m.driveFolder(u'C') + QStringLiteral("/Mine/Data/Docs");
    EXPECT_EQ(QDir(mine).entryList(QDir::Files), QStringList{QStringLiteral("c.txt")});
    EXPECT_EQ(readAll(mine + QStringLiteral("/c.txt")), QByteArray("gamma"));
}

// A folder written in another case is the same folder for every program: `kelvaris` backs up into
// C:\ΛΟΓΟΣ\ with a folder λογος on C:, and `setup`, restoring a cut of that archive to the same
// C:\ΛΟΓΟΣ\, puts it back into λογος too, instead of making a second folder ΛΟΓΟΣ beside it.
TEST(StandalonePrograms, TheMainProgramAndSetupFindTheSameFolderInAnotherCase)
{
    const struct {
        const char* onDisk;
        const char* written;
    } cases[] = {
        {"λογος", "ΛΟΓΟΣ"},  // final sigma and capital sigma fold to σ
        {"ſtore", "STORE"},  // the long s folds to s
    };
    for (const auto& c : cases) {
        const QString onDisk = QString::fromUtf8(c.onDisk);
        const QString written = QString::fromUtf8(c.written);
        SCOPED_TRACE(c.written);
        ProgramMachine m;
        const QString folder = m.driveFolder(u'C') + u'/' + onDisk;
        ASSERT_TRUE(QDir().mkpath(folder));
        m.writeFile(QStringLiteral("C:\\Data\\Big\\noise.bin"), incompressible(150000, 11));
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Big"), QStringLiteral("C:\\") + written + u'\\'));
        const RunResult backup = m.run({QStringLiteral("1")});
        ASSERT_TRUE(backup.ended);
        ASSERT_EQ(backup.exitCode, 0) << backup.stderrText.toStdString();
        const QString zip = todayPrefix() + QStringLiteral("Docs.zip");
        ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList{zip});
        const QByteArray archive = readAll(folder + u'/' + zip);

        // Cut into volumes of 100 KB with SETUP.EXE, the archive then gone from the folder.
        const RunResult cut = m.runProgram(QStringLiteral("kvr_span"),
                                           {QStringLiteral("C:\\") + written + u'\\' + zip + QStringLiteral("<>C:\\Set\\")},
                                           QStringLiteral("check:rgDiskSizeItem1=1,set:edtFreeSize=100,click:Cut"));
        ASSERT_TRUE(cut.ended);
        ASSERT_EQ(cut.exitCode, 0) << cut.stderrText.toStdString();
        ASSERT_TRUE(QFile::remove(folder + u'/' + zip));

        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("KVR_DRIVES"), m.drivesFile());
        // Restore? Yes; disk 2: OK; the end: OK.
        env.insert(QStringLiteral("KVR_ANSWERS"), QStringLiteral("yes,ok,ok"));
        const QString set = m.driveFolder(u'C') + QStringLiteral("/Set");
        setup.setProcessEnvironment(env);
        setup.setWorkingDirectory(set);
        setup.start(set + QStringLiteral("/SETUP.EXE"), {QStringLiteral("C:\\") + written + u'\\'});
        ASSERT_TRUE(setup.waitForFinished(patient(60000)));
        EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();

        EXPECT_EQ(readAll(folder + u'/' + zip), archive);
        EXPECT_FALSE(QFileInfo::exists(m.driveFolder(u'C') + u'/' + written));
    }
}
