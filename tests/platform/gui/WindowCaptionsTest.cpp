/*
 * Tests WindowCaptions: where its runtime folder lies, how captions are published and matched
 * exactly, and how windows are found and closed, both in this process and in a helper process. The
 * fixture points XDG_RUNTIME_DIR at a fresh temporary folder in SetUp and puts it back in
 * TearDown, so each test sees only its own entries. Helpers started through startHelper print
 * "ready" once their caption is published. They are killed at teardown if a test leaves them
 * running. Killed helpers show how stale entries of dead processes are skipped and deleted.
 */
#include "platform/gui/WindowCaptions.h"

#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

using namespace kvr::platform;

namespace {

// Every test gets its own runtime folder, so nothing meets the captions of real programs.
class WindowCaptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset variable and an empty one differ, so m_had records which case held and TearDown
        // either restores the old value or unsets it.
        m_had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override
    {
        // Killing, waiting up to 5 s and deleting each helper here means a test that fails early
        // still leaves no process publishing captions.
        for (QProcess* p : m_helpers) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Expected location of WindowCaptions::runtimeFolder() under the redirected XDG_RUNTIME_DIR;
    // tests use it to check paths and inspect entry files.
    QString folder() const { return m_dir.path() + QStringLiteral("/kelvaris"); }

    // Starts the helper publishing a caption and waits until it says it is ready.
    QProcess* startHelper(const QString& mode, const QString& caption)
    {
        // The raw pointer is owned through m_helpers and deleted in TearDown.
        auto* p = new QProcess;
        m_helpers << p;
        p->start(QStringLiteral(KVR_GUI_HELPER), {mode, caption});
        EXPECT_TRUE(p->waitForStarted(kvr::test::patient(10000)));
        QDeadlineTimer deadline(kvr::test::patient(30000));
        // Polls in 200 ms waits until the helper prints "ready" or the deadline passes; on timeout
        // the process is still returned, so the assertions that follow report the failure.
        while (!p->readAllStandardOutput().contains("ready") && !deadline.hasExpired())
            p->waitForReadyRead(200);
        return p;
    }

    QTemporaryDir m_dir;
    QList<QProcess*> m_helpers;
    bool m_had = false;
    QByteArray m_saved;
};

TEST_F(WindowCaptionsTest, RuntimeFolderIsPrivate)
{
    const QString f = WindowCaptions::runtimeFolder();
    EXPECT_EQ(f, folder());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    // Only the permission bits are compared: owner read, write and execute, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without XDG_RUNTIME_DIR the folder falls back to the temp path plus the user id; uid 1000
    // gives tempPath + "/kelvaris-1000". TearDown restores the variable afterwards.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(WindowCaptions::runtimeFolder(), QDir::tempPath() + QStringLiteral("/kelvaris-%1").arg(::getuid()));
}

TEST_F(WindowCaptionsTest, TestMachineKeepsCaptionsAmongItsPrograms)
{
    const QString before = WindowCaptions::runtimeFolder();
    {
        // While a TestMachine exists the folder lies under its root; leaving the scope must bring
        // back the earlier folder.
        kvr::test::TestMachine machine;
        EXPECT_EQ(WindowCaptions::runtimeFolder(), machine.root() + QStringLiteral("/runtime/kelvaris"));
    }
    EXPECT_EQ(WindowCaptions::runtimeFolder(), before);
}

TEST_F(WindowCaptionsTest, CaptionIsFoundExactlyWhilePublished)
{
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    const int id = WindowCaptions::registerCaption(QStringLiteral("KVR_RUN"), [] {});
    const auto found = WindowCaptions::findWindow(QStringLiteral("KVR_RUN"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, qint64(::getpid()));
    EXPECT_EQ(found->caption, QStringLiteral("KVR_RUN"));
    // Like a search by caption on Windows: the whole caption, case counts.
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("kvr_run")));
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN ")));
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR")));

    WindowCaptions::setCaption(id, QStringLiteral("3/10"));
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    EXPECT_TRUE(WindowCaptions::windowExists(QStringLiteral("3/10")));
    WindowCaptions::unregisterCaption(id);
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("3/10")));
    // Once the only caption is unregistered, no files remain in the folder, hidden or system ones
    // included.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
}

TEST_F(WindowCaptionsTest, RegisteredWindowFollowsItsTitleAndClosesOnRequest)
{
    auto* window = new QWidget;
    // Deleting on close lets the destroyed signal prove that closeWindow really closed the widget.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Queries management"));
    WindowCaptions::registerWindow(window);
    EXPECT_TRUE(WindowCaptions::windowExists(QStringLiteral("Queries management")));
    window->setWindowTitle(QStringLiteral("KVR_RUN"));
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("Queries management")));
    EXPECT_TRUE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));

    bool destroyed = false;
    QObject::connect(window, &QObject::destroyed, [&destroyed] { destroyed = true; });
    ASSERT_TRUE(WindowCaptions::closeWindow(QStringLiteral("KVR_RUN")));
    QDeadlineTimer deadline(kvr::test::patient(10000));
    // Deferred deletes are not run by processEvents alone, so they are flushed on each pass until
    // the widget is gone or the deadline expires.
    while (!destroyed && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
}

TEST_F(WindowCaptionsTest, AnotherProcessIsFoundAndClosedByItsCaption)
{
    QProcess* helper = startHelper(QStringLiteral("caption"), QStringLiteral("KVR_RUN"));
    const auto found = WindowCaptions::findWindow(QStringLiteral("KVR_RUN"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, helper->processId());
    // A pid other than this process shows the entry came from the helper, not from a local
    // registration.
    EXPECT_NE(found->pid, qint64(::getpid()));

    // The helper prints "closed" once its run loop returns; exit code 0 means the close request
    // ended it, not its 60 s timer, which exits with 5.
    ASSERT_TRUE(WindowCaptions::requestClose(*found));
    ASSERT_TRUE(helper->waitForFinished(kvr::test::patient(30000)));
    EXPECT_EQ(helper->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper->exitCode(), 0);
    EXPECT_TRUE(helper->readAllStandardOutput().contains("closed"));
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
}

TEST_F(WindowCaptionsTest, ApplicationTitleIsTheCaptionOfTheProgram)
{
    // In "title" mode the helper sets the application title instead of registering a window, and
    // that title must be found as a caption.
    QProcess* helper = startHelper(QStringLiteral("title"), QStringLiteral("KELVARIS"));
    EXPECT_TRUE(WindowCaptions::windowExists(QStringLiteral("KELVARIS")));
    EXPECT_FALSE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    ASSERT_TRUE(WindowCaptions::closeWindow(QStringLiteral("KELVARIS")));
    ASSERT_TRUE(helper->waitForFinished(kvr::test::patient(30000)));
    EXPECT_EQ(helper->exitCode(), 0);
}

TEST_F(WindowCaptionsTest, StaleEntryOfAKilledProcessIsIgnoredAndRemoved)
{
    QProcess* helper = startHelper(QStringLiteral("caption"), QStringLiteral("KVR_RUN"));
    const qint64 pid = helper->processId();
    ASSERT_TRUE(WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    helper->kill();  // SIGKILL: no chance to withdraw its entry
    ASSERT_TRUE(helper->waitForFinished(kvr::test::patient(10000)));
    // Entry names derive from the pid; pid 4242 gives 4242.win and 4242.sock.
    const QString entry = folder() + QStringLiteral("/%1.win").arg(pid);
    const QString socket = folder() + QStringLiteral("/%1.sock").arg(pid);
    ASSERT_TRUE(QFileInfo::exists(entry));

    // Lookups must notice the dead pid, return nothing and delete both files.
    EXPECT_FALSE(WindowCaptions::findWindow(QStringLiteral("KVR_RUN")));
    EXPECT_FALSE(WindowCaptions::closeWindow(QStringLiteral("KVR_RUN")));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST_F(WindowCaptionsTest, LiveProcessSurvivesTheStaleCleanup)
{
    // Both helpers publish the same caption; only the live one's entry may be returned after
    // cleanup.
    QProcess* dead = startHelper(QStringLiteral("caption"), QStringLiteral("KVR_RUN"));
    dead->kill();
    ASSERT_TRUE(dead->waitForFinished(kvr::test::patient(10000)));
    QProcess* live = startHelper(QStringLiteral("caption"), QStringLiteral("KVR_RUN"));
    const QList<WindowRef> found = WindowCaptions::findWindows(QStringLiteral("KVR_RUN"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].pid, live->processId());
    EXPECT_TRUE(WindowCaptions::closeWindow(QStringLiteral("KVR_RUN")));
    ASSERT_TRUE(live->waitForFinished(kvr::test::patient(30000)));
}

} // namespace
