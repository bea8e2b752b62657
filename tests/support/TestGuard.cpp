/*
 * Stops a hanging test and cleans up the processes tests start, through a gtest listener appended
 * by installTestGuard. At each test start the listener arms a Watchdog whose detached thread waits
 * on a condition variable until the deadline; if the test is still running then, it kills every
 * descendant process, prints the test's name and exits with 124. At each test end the watchdog is
 * disarmed and descendants still alive are killed and reported, and once more when the program
 * ends. Descendants are found by mapping each /proc process to its parent and walking that map
 * from this process.
 */
#include "tests/support/TestGuard.h"

#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace kvr::test {

namespace {

QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent of a process from /proc/<pid>/stat (the field after the state, which follows the
// name in parentheses); 0 when it is gone.
qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    // The last ')' is used because the name may itself hold ')' or spaces: "12 (a b) S 1 ..."
    // leaves "S 1 ...", whose second field, 1, is the parent.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

QString describe(qint64 pid)
{
    QByteArray command = readProcFile(pid, "cmdline");
    // cmdline separates arguments with NUL bytes; they become spaces for the report.
    command.replace('\0', ' ');
    return QStringLiteral("%1 %2").arg(pid).arg(QString::fromLocal8Bit(command.trimmed()));
}

QList<qint64> descendants()
{
    QHash<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // A process that ended between listing and reading gets parent 0, so the walk from this
        // process never reaches it.
        if (number)
            children[parentOf(pid)].append(pid);
    }
    QList<qint64> found;
    // Breadth-first from this process; each found child is queued so its own children are found
    // too.
    QList<qint64> queue{qint64(::getpid())};
    while (!queue.isEmpty()) {
        for (qint64 child : children.value(queue.takeFirst())) {
            // A zombie is gone already; only its parent's wait is missing.
            const QByteArray stat = readProcFile(child, "stat");
            const qsizetype close = stat.lastIndexOf(')');
            if (close >= 0 && stat.mid(close + 2, 1) == "Z")
                continue;
            found << child;
            queue << child;
        }
    }
    return found;
}

int watchdogMs()
{
    const int seconds = qEnvironmentVariableIntValue("KVR_TEST_WATCHDOG_S");
    // 420 s when the variable is unset or not positive, then scaled: KVR_TEST_WATCHDOG_S=60 with a
    // scale of 2 gives 120000 ms.
    return patient(1000 * (seconds > 0 ? seconds : 420));
}

// The watchdog's thread and what it watches. It lives until the process ends (never destroyed,
// as the thread may still wait on it then).
class Watchdog {
public:
    // The thread holds `this` for good, which is sound only because the Watchdog is never deleted.
    Watchdog() : m_limit(watchdogMs()) { std::thread(&Watchdog::watch, this).detach(); }

    void start(std::string test)
    {
        std::lock_guard lock(m_mutex);
        m_test = std::move(test);
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_running = true;
        m_changed.notify_all();
    }
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_running) {
                // Disarmed, it waits without a deadline until start or stop notifies.
                m_changed.wait(lock);
                continue;
            }
            m_changed.wait_until(lock, m_deadline);
            // Woken by a notify or spuriously: after a stop, or a start that moved the deadline
            // later, it goes round again.
            if (!m_running || std::chrono::steady_clock::now() < m_deadline)
                continue;
            const QStringList killed = killDescendants();
            std::fprintf(stderr, "\n%s is still running after %lld s: it hangs. The processes it ran, now killed:\n  %s\n",
                         m_test.c_str(),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count()),
                         killed.isEmpty() ? "(none)" : qPrintable(killed.join(QStringLiteral("\n  "))));
            std::fflush(stderr);
            // _Exit ends the process at once, without destructors or atexit handlers.
            std::_Exit(124);
        }
    }

    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_test;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_running = false;
};

class Guard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        m_watchdog->start(std::string(info.test_suite_name()) + '.' + info.name());
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        m_watchdog->stop();
        // After the watchdog is stopped, so it cannot fire during the cleanup.
        const QStringList left = killDescendants();
        if (!left.isEmpty())
            std::fprintf(stderr, "%s.%s left processes running, now killed:\n  %s\n", info.test_suite_name(), info.name(),
                         qPrintable(left.join(QStringLiteral("\n  "))));
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override { killDescendants(); }

    // Allocated and never freed, as its detached thread keeps using it.
    Watchdog* m_watchdog = new Watchdog;
};

} // namespace

QStringList killDescendants()
{
    QStringList killed;
    QSet<qint64> done;
    // Killed as found, then looked for again: a child may have started another before it died.
    for (int round = 0; round < 5; ++round) {
        bool more = false;
        for (qint64 pid : descendants()) {
            if (done.contains(pid))
                continue;
            more = true;
            done.insert(pid);
            killed << describe(pid);
            ::kill(pid_t(pid), SIGKILL);
        }
        if (!more)
            break;
    }
    return killed;
}

// gtest's listener list takes ownership of the Guard.
void installTestGuard() { ::testing::UnitTest::GetInstance()->listeners().Append(new Guard); }

} // namespace kvr::test
