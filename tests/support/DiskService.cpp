/*
 * Gives tests of real media a shared udisks2 stack, removable loop media on it and private message
 * buses, all driven through command-line tools run with a plain environment. acquire() takes the
 * exclusive harness lock, starts whichever of the system bus, udev and udisksd does not answer,
 * records each start in the "started" file, and takes a shared lock on the "users" file that the
 * process keeps for as long as its DiskService lives. The destructor takes the harness lock again
 * and stops the recorded daemons only when no other process still holds "users". LoopMedium builds
 * an image, formats it, marks its loop device with a udev rule, attaches it and waits until
 * udisks2 shows it. PrivateBus runs a session dbus-daemon and an optional relay as child
 * processes.
 */
#include "tests/support/DiskService.h"

#include "platform/plain/DriveMap.h"
#include "tests/support/Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvr::test {

namespace {

// Shared by every test process of the machine, whichever worktree it comes from.
const char kStateFolder[] = "/run/kelvaris-test-media";
const char kBusSocket[] = "/run/dbus/system_bus_socket";
const char kService[] = "org.freedesktop.UDisks2";

// The harness's files all live here: statePath("lock") is "/run/kelvaris-test-media/lock", and
// "users", "started" and "media" sit beside it.
QString statePath(const char* name) { return QLatin1String(kStateFolder) + u'/' + QLatin1String(name); }

// The daemons and tools started here see the real system bus and a plain environment, whatever
// the test process changed in its own.
QProcessEnvironment plainEnvironment()
{
    // Only PATH and LANG are set, so nothing else from the test process's environment reaches the
    // tools and daemons.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

// The first string of an answer gdbus prints in GVariant's text form, ('/media/root/BK\\\\UP',):
// quoted in ' (or " when it holds a '), a backslash before each quote or backslash inside.
QString firstString(const QString& answer)
{
    // The first quote of either kind opens the string, and the same character closes it.
    const qsizetype open = answer.indexOf(QRegularExpression(QStringLiteral("['\"]")));
    if (open < 0)
        return {};
    QString text;
    // For ('/media/x',) the quote sits at index 1 and the loop copies up to the next ', giving
    // /media/x; in ('a\\b',) the first backslash is skipped and the second is kept, giving a\b. A
    // backslash in the last position is copied as it is.
    for (qsizetype i = open + 1; i < answer.size() && answer.at(i) != answer.at(open); ++i) {
        if (answer.at(i) == u'\\' && i + 1 < answer.size())
            ++i;
        text += answer.at(i);
    }
    return text;
}

// Returns the exit code, or -1 when the tool did not finish in the scaled time or did not exit
// normally.
int runTool(const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(plainEnvironment());
    p.start(program, arguments);
    // After a timeout the tool is killed and given up to 2 s to go, and any output is dropped.
    if (!p.waitForFinished(patient(timeoutMs))) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    // Standard output, then standard error, each trimmed and joined by a newline; the outer trim
    // drops that newline when either part is empty.
    if (output)
        *output = (QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed() + u'\n'
                   + QString::fromLocal8Bit(p.readAllStandardError()).trimmed())
                      .trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString findProgram(const QString& name)
{
    // When the name is not on the process's PATH, the system and daemon folders listed are
    // searched; an empty result makes acquire() refuse with "not installed".
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                      QStringLiteral("/lib/systemd"), QStringLiteral("/usr/lib/systemd"),
                                                      QStringLiteral("/usr/libexec/udisks2"), QStringLiteral("/usr/lib/udisks2")});
    return found;
}

// Opens or creates the file and blocks until flock gives `operation` (LOCK_EX or LOCK_SH),
// retrying after a signal interrupts the wait. The lock lasts as long as the returned descriptor
// stays open; -1 on failure.
int openLocked(const QString& path, int operation)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// The start time of a process (clock ticks since boot), which tells it from a later process of
// the same id; 0 when it is gone.
quint64 startTimeOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold spaces or ')', so the fields are counted from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // Fields after the name: state is field 3; the start time field 22.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // In "1234 (udisksd) S 1 ..." the split starts at "S" (field 3, index 0), so field 22 is index
    // 19.
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

bool socketAnswers(const char* path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    // The connect succeeds only while a process listens on the socket; a socket file left behind
    // with no listener fails here.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool udevAnswers()
{
    // udev is given 2 s to answer the ping and the tool 5 s in all.
    return runTool(QStringLiteral("udevadm"), {QStringLiteral("control"), QStringLiteral("--ping"), QStringLiteral("-t"),
                                               QStringLiteral("2")}, nullptr, 5000) == 0;
}

// Starts a daemon in a session of its own, so that it outlives this test process for the others
// that share it. Its id and start time go into the harness's record.
bool startDaemon(const QString& name, const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(plainEnvironment());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setWorkingDirectory(QStringLiteral("/"));
    qint64 pid = 0;
    // startDetached leaves the daemon without a QProcess owner; its output goes to the null device
    // and it runs in /.
    if (!p.startDetached(&pid))
        return false;
    QFile record(statePath("started"));
    // When the record cannot be written, the daemon keeps running unrecorded and the start is
    // reported as failed.
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Each record line is "name pid starttime", for example "udisksd 812 40311".
    record.write(QStringLiteral("%1 %2 %3\n").arg(name).arg(pid).arg(startTimeOf(pid)).toUtf8());
    return true;
}

// Ends the daemons the harness started, the last started first, each only while it still is
// the process that was recorded.
void stopRecordedDaemons()
{
    QFile record(statePath("started"));
    if (!record.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> lines = record.readAll().split('\n');
    record.close();
    // Starts are recorded as dbus, udevd, udisksd, so the reversed list stops udisksd first and
    // the bus last.
    std::reverse(lines.begin(), lines.end());
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        // Blank lines, such as the one after the final newline, split into a single field and are
        // skipped.
        if (f.size() != 3)
            continue;
        const qint64 pid = f.at(1).toLongLong();
        const quint64 started = f.at(2).toULongLong();
        // A process whose start time no longer matches is gone, or its id now belongs to another
        // process, so it is left alone.
        if (pid <= 0 || started == 0 || startTimeOf(pid) != started)
            continue;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        // SIGTERM first, with 5 s (scaled) to end; then SIGKILL and up to 2 s more.
        if (!waitUntil([&] { return startTimeOf(pid) != started; }, 5000))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        waitUntil([&] { return startTimeOf(pid) != started; }, 2000);
    }
    // With the record gone, the next harness start writes a fresh record.
    QFile::remove(statePath("started"));
}

// Under the harness lock: the system bus, udev and udisks2, each started when it does not answer.
QString startMissingDaemons()
{
    // The bus comes first because the udisksd check, serviceRunning(), asks the bus for udisks2's
    // name.
    if (!socketAnswers(kBusSocket)) {
        QFile::remove(QLatin1String(kBusSocket));  // left by a bus that is gone
        QDir().mkpath(QStringLiteral("/run/dbus"));
        if (!startDaemon(QStringLiteral("dbus"), findProgram(QStringLiteral("dbus-daemon")),
                         {QStringLiteral("--system"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile")})
            || !waitUntil([] { return socketAnswers(kBusSocket); }, 60000))
            return QStringLiteral("the system bus did not start");
    }
    if (!udevAnswers()) {
        if (!startDaemon(QStringLiteral("udevd"), findProgram(QStringLiteral("systemd-udevd")), {})
            || !waitUntil(udevAnswers, 60000))
            return QStringLiteral("systemd-udevd did not start");
        // The devices that were there before udev get their properties.
        runTool(QStringLiteral("udevadm"), {QStringLiteral("trigger"), QStringLiteral("--subsystem-match=block"),
                                            QStringLiteral("--action=add")});
        DiskService::settle();
    }
    if (!DiskService::serviceRunning()) {
        if (!startDaemon(QStringLiteral("udisksd"), findProgram(QStringLiteral("udisksd")), {})
            || !waitUntil(DiskService::serviceRunning, 60000))
            return QStringLiteral("udisksd did not start");
    }
    return {};
}

// g_mutex orders acquire() calls within one process; the lock files order separate processes.
std::mutex g_mutex;
// Holding the share here keeps the DiskService alive after each test's Hold is gone, so its
// destructor runs only when the process ends.
std::shared_ptr<DiskService>& processShare()
{
    // Kept until the process ends: the tests of one program share one start of the daemons.
    static std::shared_ptr<DiskService> share;
    return share;
}

// With the process id, this count gives each medium's rule file a name of its own.
int g_ruleCount = 0;

} // namespace

// A share that already exists is returned at once. Otherwise the checks for root, loop devices and
// programs run in that order, and the first one that fails names the reason.
std::shared_ptr<DiskService> DiskService::acquire(QString* why)
{
    std::lock_guard guard(g_mutex);
    if (processShare())
        return processShare();
    const auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return std::shared_ptr<DiskService>();
    };
    if (::geteuid() != 0)
        return refuse(QStringLiteral("the tests of real media run as root"));
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")))
        return refuse(QStringLiteral("no /dev/loop-control"));
    for (const char* program : {"dbus-daemon", "systemd-udevd", "udisksd", "udevadm", "losetup", "blkid", "mkfs.vfat",
                                "mkfs.ext4", "gdbus"})
        if (findProgram(QLatin1String(program)).isEmpty())
            return refuse(QStringLiteral("%1 is not installed (scripts/bootstrap.sh installs it)").arg(QLatin1String(program)));

    QDir().mkpath(QLatin1String(kStateFolder));
    // Holding the exclusive lock while the daemons start keeps two processes from starting the
    // same daemon twice.
    const int lock = openLocked(statePath("lock"), LOCK_EX);
    if (lock < 0)
        return refuse(QStringLiteral("the harness lock cannot be taken"));
    const QString failed = startMissingDaemons();
    std::shared_ptr<DiskService> service;
    if (failed.isEmpty()) {
        service.reset(new DiskService);
        // The shared "users" lock is taken before the harness lock is released, so a destructor in
        // another process, which needs the harness lock first, never finds "users" free while this
        // share is starting.
        service->m_usersFd = openLocked(statePath("users"), LOCK_SH);
    }
    ::close(lock);
    if (!service)
        return refuse(failed);
    processShare() = service;
    return service;
}

// Under the harness lock no process can take a new share meanwhile. This process's own shared lock
// is closed first; a fresh descriptor's non-blocking exclusive lock then succeeds only when no
// other process still holds a share.
DiskService::~DiskService()
{
    const int lock = openLocked(statePath("lock"), LOCK_EX);
    if (m_usersFd >= 0)
        ::close(m_usersFd);
    // The last user out stops what a harness started.
    const int users = ::open(QFile::encodeName(statePath("users")).constData(), O_RDWR | O_CLOEXEC);
    if (users >= 0 && ::flock(users, LOCK_EX | LOCK_NB) == 0)
        stopRecordedDaemons();
    if (users >= 0)
        ::close(users);
    if (lock >= 0)
        ::close(lock);
}

std::unique_ptr<DiskService::Hold> DiskService::holdMedia(QString* why)
{
    std::shared_ptr<DiskService> service = acquire(why);
    if (!service)
        return nullptr;
    // Hold's MediaLock is built inside make_unique, so this blocks until no other test holds the
    // media lock.
    auto hold = std::make_unique<Hold>();
    hold->service = std::move(service);
    return hold;
}

// When the hold cannot be had, GTEST_SKIP ends SetUp and the reason from acquire() is shown.
void MediaTest::SetUp()
{
    QString why;
    hold = DiskService::holdMedia(&why);
    if (!hold)
        GTEST_SKIP() << why.toStdString();
}

DiskService::MediaLock::MediaLock()
{
    QDir().mkpath(QLatin1String(kStateFolder));
    // Without root the state folder cannot be made, the open fails, and m_fd stays -1.
    m_fd = openLocked(statePath("media"), LOCK_EX);
}

DiskService::MediaLock::~MediaLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DiskService::settle()
{
    // udevadm takes its timeout in seconds: patient(60000) / 1000, which is 60 when the time is
    // not scaled.
    runTool(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("-t"), QString::number(patient(60000) / 1000)}, nullptr,
            90000);
}

std::optional<QString> DiskService::call(const QString& objectPath, const QString& method, const QStringList& arguments,
                                         QString* error)
{
    QProcess p;
    p.setProcessEnvironment(plainEnvironment());
    // gdbus gets a 120 s timeout of its own and is killed after 150 s; a killed gdbus does not
    // exit normally, so the call returns nullopt.
    p.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--system"), QStringLiteral("--timeout"),
                                                 QStringLiteral("120"), QStringLiteral("--dest"), QLatin1String(kService),
                                                 QStringLiteral("--object-path"), objectPath, QStringLiteral("--method"), method}
                                         + arguments);
    if (!p.waitForFinished(150000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool DiskService::serviceRunning()
{
    QString out;
    const int code = runTool(QStringLiteral("gdbus"),
                             {QStringLiteral("call"), QStringLiteral("--system"), QStringLiteral("--dest"),
                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                              QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                              QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QLatin1String(kService)},
                             &out, 10000);
    // gdbus prints NameHasOwner's answer as (true,) or (false,); a bus that does not answer gives
    // a nonzero exit code and so false.
    return code == 0 && out.contains(QStringLiteral("true"));
}

// Each step that fails sets m_error and returns, leaving the later members empty; the destructor
// undoes only the steps whose members are set.
LoopMedium::LoopMedium(const QString& folder, const QString& name, qint64 bytes, const QString& fileSystem,
                       const QString& label, bool asMedium)
{
    m_image = QDir(folder).absoluteFilePath(name);
    {
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.resize(bytes)) {
            m_error = QStringLiteral("cannot make the image ") + m_image;
            return;
        }
    }
    QStringList mkfs;
    // For ext4, -F lets mkfs.ext4 format a plain file without asking; any other type runs
    // mkfs.<type> with -n for the label. For example, vfat with "BACKUP" runs mkfs.vfat -n BACKUP
    // <image>.
    if (fileSystem == QStringLiteral("ext4")) {
        mkfs = {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F")};
        if (!label.isEmpty())
            mkfs << QStringLiteral("-L") << label;
    } else {
        mkfs = {QStringLiteral("mkfs.") + fileSystem};
        if (!label.isEmpty())
            mkfs << QStringLiteral("-n") << label;
    }
    const QString program = mkfs.takeFirst();
    mkfs << m_image;
    QString out;
    if (runTool(program, mkfs, &out) != 0) {
        m_error = QStringLiteral("mkfs failed: ") + out;
        return;
    }
    // This image's loop device, whatever its number, is a medium for udisks2.
    QDir().mkpath(QStringLiteral("/run/udev/rules.d"));
    if (asMedium)
        m_rule = QStringLiteral("/run/udev/rules.d/99-kvr-test-%1-%2.rules").arg(::getpid()).arg(++g_ruleCount);
    if (!m_rule.isEmpty()) {
        QFile rule(m_rule);
        if (!rule.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write ") + m_rule;
            return;
        }
        // The rule matches on the loop device's backing file, so it holds whichever loop number
        // losetup picks.
        rule.write(QStringLiteral("SUBSYSTEM==\"block\", ATTR{loop/backing_file}==\"%1\", ENV{UDISKS_SYSTEM}=\"0\"\n")
                       .arg(m_image)
                       .toUtf8());
    }
    if (!m_rule.isEmpty())
        runTool(QStringLiteral("udevadm"), {QStringLiteral("control"), QStringLiteral("--reload")});
    if (runTool(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image}, &out) != 0
        || !out.startsWith(QStringLiteral("/dev/loop"))) {
        m_error = QStringLiteral("losetup failed: ") + out;
        return;
    }
    // out holds standard output and then standard error, so only its first line names the device.
    m_device = out.section(u'\n', 0, 0).trimmed();
    // A change event, a settle and the wait for udisks2; a wait in vain shows only in m_error.
    runTool(QStringLiteral("udevadm"), {QStringLiteral("trigger"), QStringLiteral("--action=change"), m_device});
    DiskService::settle();
    waitForService(label);
}

LoopMedium::~LoopMedium()
{
    // The unmount goes through udisks2 first, and umount is used only when that fails.
    if (attached() && !mountPoint().isEmpty() && !unmount())
        runTool(QStringLiteral("umount"), {mountPoint()});
    if (!m_rule.isEmpty()) {
        QFile::remove(m_rule);
        // The rule is removed and the rules reloaded before the device is detached.
        runTool(QStringLiteral("udevadm"), {QStringLiteral("control"), QStringLiteral("--reload")});
    }
    if (attached())
        runTool(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
    if (!m_device.isEmpty())
        DiskService::settle();
}

QString LoopMedium::objectPath() const
{
    // For /dev/loop3 this gives /org/freedesktop/UDisks2/block_devices/loop3.
    return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + QFileInfo(m_device).fileName();
}

bool LoopMedium::attached() const
{
    if (m_device.isEmpty())
        return false;
    QFile backing(QStringLiteral("/sys/block/%1/loop/backing_file").arg(QFileInfo(m_device).fileName()));
    // The backing file must be this image, so a loop device that another image now uses does not
    // count as this one's.
    return backing.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(backing.readAll()).trimmed() == m_image;
}

std::optional<QString> LoopMedium::mount()
{
    QString error;
    const std::optional<QString> out =
        DiskService::call(objectPath(), QStringLiteral("org.freedesktop.UDisks2.Filesystem.Mount"), {QStringLiteral("{}")}, &error);
    if (!out) {
        m_error = error;
        return std::nullopt;
    }
    return firstString(*out);
}

bool LoopMedium::unmount()
{
    return DiskService::call(objectPath(), QStringLiteral("org.freedesktop.UDisks2.Filesystem.Unmount"), {QStringLiteral("{}")})
        .has_value();
}

QString LoopMedium::mountPoint() const
{
    if (m_device.isEmpty())
        return {};
    // The first line of the mount table for this device gives the answer.
    for (const plain::MountLine& m : plain::mountTable())
        if (QString::fromStdString(m.device) == m_device)
            return QFile::decodeName(m.mountPoint.c_str());
    return {};
}

QString LoopMedium::probe(const QString& tag) const
{
    QString out;
    // -p probes the device itself, and -o value -s prints only the tag's value; any error text
    // from blkid ends up in the result too.
    runTool(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
                                      tag, m_device},
            &out);
    return out;
}

bool LoopMedium::waitForService(const QString& label)
{
    // Reads one property of udisks2's Block interface for this device; empty when the call fails.
    const auto answer = [this](const char* name) {
        const std::optional<QString> out = DiskService::call(
            objectPath(), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            {QStringLiteral("org.freedesktop.UDisks2.Block"), QLatin1String(name)});
        return out.value_or(QString());  // (<'vfat'>,) or (<false>,)
    };
    QString seen;
    QDeadlineTimer nextTrigger(patient(10000));
    const bool shown = waitUntil(
        [&] {
            const QString type = firstString(answer("IdType"));
            const QString shownLabel = firstString(answer("IdLabel"));
            // The medium hint comes from this image's udev rule, which may reach udisks2 in a
            // later event than the one that showed the file system.
            const QString system = answer("HintSystem");
            seen = QStringLiteral("IdType \"%1\", IdLabel \"%2\", HintSystem %3").arg(type, shownLabel, system);
            // A label, when one is given, must match, and a medium made with a rule must show
            // HintSystem false.
            if (!type.isEmpty() && (label.isEmpty() || shownLabel == label)
                && (m_rule.isEmpty() || system.contains(QStringLiteral("false"))))
                return true;
            // An event udev handled before it had read this image's rule leaves the device
            // without the rule's mark until the next one: a new event from time to time.
            if (nextTrigger.hasExpired()) {
                runTool(QStringLiteral("udevadm"), {QStringLiteral("trigger"), QStringLiteral("--action=change"), m_device});
                nextTrigger.setRemainingTime(patient(10000));
            }
            return false;
        },
        90000);
    if (!shown)
        m_error = QStringLiteral("udisks2 does not show %1 as a medium with a file system%2 (%3)")
                      .arg(m_device, label.isEmpty() ? QString() : QStringLiteral(" labelled ") + label,
                           waitedInVain(QStringLiteral("it"), 90000, seen));
    return shown;
}

PrivateBus::PrivateBus()
{
    m_bus = new QProcess;
    m_bus->setProcessEnvironment(plainEnvironment());
    // --print-address makes the daemon write its address as its first line of output.
    m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    m_bus->waitForStarted(patient(30000));
    QDeadlineTimer deadline(patient(30000));
    // The wait for that line ends early when the daemon exits; m_address then stays empty.
    while (!m_bus->canReadLine() && m_bus->state() == QProcess::Running && !deadline.hasExpired())
        m_bus->waitForReadyRead(100);
    if (m_bus->canReadLine())
        m_address = QString::fromLocal8Bit(m_bus->readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // The relay is ended before the bus it sits on.
    for (QProcess* p : {m_relay, m_bus}) {
        if (!p)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        delete p;
    }
}

bool PrivateBus::startRelay(const QString& relayProgram, const QStringList& fault)
{
    // There is no relay without a bus, and never a second one.
    if (m_address.isEmpty() || m_relay)
        return false;
    m_relay = new QProcess;
    m_relay->setProcessEnvironment(plainEnvironment());
    // The relay gets the bus address first and then the fault words.
    m_relay->start(relayProgram, QStringList{m_address} + fault);
    m_relay->waitForStarted(patient(30000));
    QDeadlineTimer deadline(patient(30000));
    while (!m_relay->canReadLine() && m_relay->state() == QProcess::Running && !deadline.hasExpired())
        m_relay->waitForReadyRead(100);
    // The relay shows it is up by printing "ready" as its first line; any other first line, or
    // none in the scaled time, gives false.
    return m_relay->canReadLine() && m_relay->readLine().trimmed() == "ready";
}

} // namespace kvr::test
