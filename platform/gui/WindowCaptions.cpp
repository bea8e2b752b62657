/*
 * Publishes the captions of this process's windows in a per-user runtime folder so other processes
 * can find them by caption and ask them to close. The Publisher singleton keeps the list, rewrites
 * a JSON entry file named after the pid on each change, and holds an exclusive flock on it while
 * the process lives; a local socket beside it takes "close <id>" lines. Readers treat an entry
 * whose lock they can take as left by a dead process and remove it. Registered widgets have their
 * caption followed through a title-change event filter and are withdrawn when destroyed.
 */
#include "platform/gui/WindowCaptions.h"


#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kvr::platform {

namespace {

// The hook setMainWindowClose installs; when it returns true it has handled the request and the
// plain close() is skipped.
std::function<bool(QWidget*)>& mainWindowClose()
{
    static std::function<bool(QWidget*)> closeMain;
    return closeMain;
}

const QLatin1String kEntrySuffix(".win");

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The entry file of a process in the runtime folder.
QString entryFileOf(const QString& folder, qint64 pid)
{
    // Folder F and pid 4321 give F/4321.win.
    return folder + QStringLiteral("/%1%2").arg(pid).arg(kEntrySuffix);
}

// Everything readable from a descriptor, from its start.
QByteArray readAll(int fd)
{
    QByteArray data;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    // Reads to the end of the file; EINTR retries, and any other error ends the read with what was
    // got so far.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

// Loops over short writes; EINTR retries, while an error or a write of zero bytes gives false.
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One published caption: either a registered widget, closed on request, or a bare caption with its
// own close action.
struct Published {
    // Given by Publisher::add, counting from 1 and never reused within the process.
    int id = 0;
    QString caption;
    std::function<void()> onClose;
    QPointer<QWidget> window;  // set for registered windows
};

// This process's published windows: its entry file (locked while the process lives) and the
// socket close requests arrive on.
class Publisher : public QObject {
public:
    static Publisher& instance()
    {
        // Made on first use as a child of the application object, which must exist by then; Qt
        // deletes it with the application, and its destructor withdraws the entry.
        static Publisher* p = new Publisher(QCoreApplication::instance());
        return *p;
    }

    int add(Published item)
    {
        item.id = m_nextId++;
        m_items << item;
        refresh();
        return item.id;
    }

    Published* find(int id)
    {
        for (Published& p : m_items)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    Published* findWindow(QWidget* w)
    {
        for (Published& p : m_items)
            if (p.window == w)
                return &p;
        return nullptr;
    }

    void setCaption(int id, const QString& caption)
    {
        if (Published* p = find(id); p && p->caption != caption) {
            p->caption = caption;
            refresh();
        }
    }

    void remove(int id)
    {
        // An unknown id changes nothing; the entry is rewritten, or withdrawn when this was the
        // last item.
        m_items.removeIf([id](const Published& p) { return p.id == id; });
        refresh();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Follows title changes of registered widgets only; the event is passed on, never
        // swallowed.
        if (event->type() == QEvent::WindowTitleChange) {
            if (Published* p = findWindow(qobject_cast<QWidget*>(watched)))
                setCaption(p->id, p->window->windowTitle());
        }
        return QObject::eventFilter(watched, event);
    }

    ~Publisher() override { stop(); }

private:
    explicit Publisher(QObject* parent) : QObject(parent) {}

    // Writes the entry file anew (or withdraws it when nothing is published).
    void refresh()
    {
        if (m_items.isEmpty()) {
            stop();
            return;
        }
        // Without a runtime folder or a listening socket nothing is published, and the items stay
        // in memory only.
        if (!start())
            return;
        QJsonArray windows;
        for (const Published& p : m_items)
            windows.append(QJsonObject{{QStringLiteral("id"), p.id}, {QStringLiteral("caption"), p.caption}});
        const QJsonObject entry{{QStringLiteral("pid"), qint64(::getpid())},
                                {QStringLiteral("socket"), m_server->fullServerName()},
                                {QStringLiteral("windows"), windows}};
        // The new content goes to a locked temporary file that replaces the entry whole, so a
        // reader never sees half an entry and never an unlocked one of a live process.
        const QString temp = m_folder + QStringLiteral("/.%1.tmp").arg(::getpid());
        // Owner-only mode, and O_CLOEXEC so the descriptor, and the lock held through it, do not
        // pass into programs this process starts.
        const int fd = ::open(encoded(temp).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // The lock is taken before the rename, so the entry appears already locked; on any failure
        // the temp file is removed and the previous entry and lock stay.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, QJsonDocument(entry).toJson(QJsonDocument::Compact))
            || ::rename(encoded(temp).constData(), encoded(entryPath()).constData()) != 0) {
            ::close(fd);
            ::unlink(encoded(temp).constData());
            return;
        }
        // Closing the old descriptor releases the lock of the replaced file only; the new
        // descriptor keeps the current entry locked.
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = fd;
    }

    bool start()
    {
        // The server is set up once; its socket F/<pid>.sock allows only this user.
        if (m_server)
            return true;
        m_folder = WindowCaptions::runtimeFolder();
        if (m_folder.isEmpty())
            return false;
        const QString socketPath = m_folder + QStringLiteral("/%1.sock").arg(::getpid());
        QLocalServer::removeServer(socketPath);  // left by a dead process that had our pid
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(socketPath)) {
            delete server;
            return false;
        }
        // Every pending connection is served, since one signal can stand for several.
        connect(server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
        m_server = server;
        return true;
    }

    void stop()
    {
        // The entry is unlinked before its lock is dropped, so no reader finds it unlocked while
        // it still names this process.
        if (!m_server)
            return;
        ::unlink(encoded(entryPath()).constData());
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        m_server->close();
        delete m_server.data();
    }

    QString entryPath() const { return entryFileOf(m_folder, ::getpid()); }

    // Requests are lines "close <id>"; other lines and ids that do not parse are ignored.
    // readRequests also runs at once, for data that arrived before the connect.
    void serve(QLocalSocket* socket)
    {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequests = [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                if (line.startsWith("close ")) {
                    bool ok = false;
                    const int id = line.mid(6).toInt(&ok);
                    if (ok)
                        closeRequested(id);
                }
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequests);
        readRequests();
    }

    void closeRequested(int id)
    {
        // An unknown id is ignored; a caption's own action goes first, then the main-window hook,
        // then close().
        Published* p = find(id);
        if (!p)
            return;
        if (p->onClose) {
            // Copied: the action may withdraw the caption.
            const std::function<void()> action = p->onClose;
            action();
        } else if (p->window) {
            const std::function<bool(QWidget*)>& closeMain = mainWindowClose();
            if (!closeMain || !closeMain(p->window))
                p->window->close();
        }
    }

    QString m_folder;
    QPointer<QLocalServer> m_server;
    // The descriptor holding the flock on the current entry, -1 when there is none.
    int m_lockFd = -1;
    QList<Published> m_items;
    int m_nextId = 1;
};

struct EntryFile {
    QString socket;
    QList<WindowRef> windows;
};

std::optional<EntryFile> parseEntry(const QByteArray& data)
{
    // Text that is not a JSON object, or an empty object, gives nullopt; missing fields become 0
    // or empty, and each window takes the pid from the top level.
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    if (o.isEmpty())
        return std::nullopt;
    EntryFile e;
    e.socket = o.value(QStringLiteral("socket")).toString();
    const qint64 pid = o.value(QStringLiteral("pid")).toInteger();
    for (const QJsonValue& v : o.value(QStringLiteral("windows")).toArray()) {
        const QJsonObject w = v.toObject();
        e.windows << WindowRef{pid, w.value(QStringLiteral("id")).toInt(), w.value(QStringLiteral("caption")).toString()};
    }
    return e;
}

// Compares device and inode, telling whether the open file is still the one at path after a
// possible rename over it.
bool sameFile(int fd, const QString& path)
{
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::stat(encoded(path).constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

// The entry of a live process, or nullopt (a stale entry is removed on the way).
std::optional<EntryFile> readEntry(const QString& path)
{
    // An entry can be replaced while we look at it; then the new one is read.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        // A shared lock that succeeds means no process holds the exclusive one.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            // Nobody holds the lock: its process is gone, unless this file was just replaced.
            const bool current = sameFile(fd, path);
            if (current) {
                // The socket beside it by name, never a path taken from the file's content.
                QString socket = path;
                socket.chop(kEntrySuffix.size());
                ::unlink(encoded(socket + QStringLiteral(".sock")).constData());
                ::unlink(encoded(path).constData());
            }
            ::close(fd);
            if (current)
                return std::nullopt;
            // The file was replaced meanwhile: the new entry is tried, up to three opens in all.
            continue;
        }
        // The lock was refused, so a live process holds it and its content is read.
        const auto entry = parseEntry(readAll(fd));
        ::close(fd);
        return entry;
    }
    return std::nullopt;
}

// The socket path from the entry of a live process; nullopt without a runtime folder or a live
// entry.
std::optional<QString> socketOf(qint64 pid)
{
    const QString folder = WindowCaptions::runtimeFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const auto entry = readEntry(entryFileOf(folder, pid));
    if (!entry)
        return std::nullopt;
    return entry->socket;
}

} // namespace

void WindowCaptions::setMainWindowClose(std::function<bool(QWidget*)> closeMain)
{
    mainWindowClose() = std::move(closeMain);
}

// A widget already registered is skipped. The id captured by the destroyed handler keeps working
// after the widget is gone, and removes its entry.
void WindowCaptions::registerWindow(QWidget* window)
{
    Publisher& p = Publisher::instance();
    if (p.findWindow(window))
        return;
    Published item;
    item.caption = window->windowTitle();
    item.window = window;
    const int id = p.add(item);
    window->installEventFilter(&p);
    QObject::connect(window, &QObject::destroyed, &p, [id] { Publisher::instance().remove(id); });
}

// An unregistered widget is ignored; the destroyed connection stays, and its later remove finds no
// item for the id.
void WindowCaptions::unregisterWindow(QWidget* window)
{
    Publisher& p = Publisher::instance();
    if (Published* item = p.findWindow(window)) {
        window->removeEventFilter(&p);
        p.remove(item->id);
    }
}

// A caption with no widget: onCloseRequest runs for each close request, and the returned id
// updates or withdraws it.
int WindowCaptions::registerCaption(const QString& caption, std::function<void()> onCloseRequest)
{
    Published item;
    item.caption = caption;
    item.onClose = std::move(onCloseRequest);
    return Publisher::instance().add(item);
}

void WindowCaptions::setCaption(int id, const QString& caption) { Publisher::instance().setCaption(id, caption); }

void WindowCaptions::unregisterCaption(int id) { Publisher::instance().remove(id); }

// Reads every *.win entry in name order, removing stale ones on the way, and returns each window
// whose caption matches exactly, with case; this process's own windows are included.
QList<WindowRef> WindowCaptions::findWindows(const QString& caption)
{
    QList<WindowRef> found;
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*") + kEntrySuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const auto entry = readEntry(folder + u'/' + name);
        if (!entry)
            continue;
        for (const WindowRef& w : entry->windows)
            if (w.caption == caption)
                found << w;
    }
    return found;
}

// The first match in entry file name order.
std::optional<WindowRef> WindowCaptions::findWindow(const QString& caption)
{
    const QList<WindowRef> all = findWindows(caption);
    if (all.isEmpty())
        return std::nullopt;
    return all.constFirst();
}

// True once the request line is written, not when the window closes; waits up to two seconds for
// the connection and two for the write, and a dead process's entry gives false.
bool WindowCaptions::requestClose(const WindowRef& window)
{
    const auto socketPath = socketOf(window.pid);
    if (!socketPath || socketPath->isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(*socketPath);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("close " + QByteArray::number(window.id) + '\n');
    // A zero bytesToWrite covers data already flushed before waitForBytesWritten was called.
    const bool sent = socket.waitForBytesWritten(2000) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

bool WindowCaptions::closeWindow(const QString& caption)
{
    const auto window = findWindow(caption);
    return window && requestClose(*window);
}

// XDG_RUNTIME_DIR/kelvaris when that folder exists, otherwise the temp folder with the uid
// appended; it is created with mode 0700, and one already there is accepted.
QString WindowCaptions::runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool useXdg = !xdg.isEmpty() && QDir(xdg).exists();
    const QString folder = useXdg ? xdg + QStringLiteral("/kelvaris")
                                  : QDir::tempPath() + QStringLiteral("/kelvaris-%1").arg(::getuid());
    const QByteArray path = encoded(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // In a shared temp folder another user could have planted the folder or a link: use only
    // our own private folder.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    // Permissions wider than owner-only are tightened, and the folder is refused when that fails.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return folder;
}

} // namespace kvr::platform
