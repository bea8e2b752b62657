#include "zip/NativeTree.h"

#include "platform/ErrnoText.h"
#include "platform/NameBytes.h"
#include "platform/plain/PathAt.h"
#include "platform/plain/Text.h"

#include <algorithm>
#include <atomic>
#include <future>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kvr::zip {

bool isValidUtf8(const QByteArray& bytes) { return plain::isValidUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))); }

QString displayName(const QByteArray& bytes)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);  // nearly every name: one conversion
    return platform::displayName(platform::nameFromBytes(bytes));
}

namespace {

int openAt(const QByteArray& path, int flags)
{
    const plain::PathAt at(path.constData());
    if (!at)
        return -1;
    return ::openat(at.dir(), at.rest(), flags);
}

} // namespace

std::optional<FolderListing> listFolder(const QByteArray& folder)
{
    const int fd = openAt(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    DIR* dir = fd < 0 || ::fstat(fd, &st) != 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) {
            const int cause = errno;
            ::close(fd);
            errno = cause;
        }
        return std::nullopt;
    }
    FolderListing listing;
    listing.id = nodeIdOf(st);
    QList<TreeEntry>& entries = listing.entries;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        TreeEntry e;
        e.name = name;
        e.display = displayName(name);
        if (::fstatat(::dirfd(dir), d->d_name, &e.st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since the listing
        entries.append(e);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
        const int c = a.display.compare(b.display, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return listing;
}

struct FolderLister::Listed {
    std::optional<FolderListing> entries;
    int error = 0;
    std::atomic<bool> finished{false};
    std::atomic<qsizetype> names{0};
    std::promise<void> done;
    std::future<void> ready = done.get_future();
};

namespace {
constexpr int kListingThreads = 2;
// Listings under way at a time, and the names of those done that the walk has not taken yet:
// enough to keep ahead of the walk, few enough to cost little memory.
constexpr int kListingsUnderWay = kListingThreads;
constexpr qsizetype kNamesAhead = 2048;
} // namespace

FolderLister::FolderLister() { m_pool.setMaxThreadCount(kListingThreads); }

FolderLister::~FolderLister() { m_pool.waitForDone(); }

void FolderLister::ahead(const QList<QByteArray>& folders)
{
    m_wanted.insert(m_wanted.begin(), folders.cbegin(), folders.cend());
    startListings();
}

void FolderLister::startListings()
{
    int underWay = 0;
    qsizetype namesAhead = 0;
    for (const std::shared_ptr<Listed>& listed : std::as_const(m_pending)) {
        if (listed->finished)
            namesAhead += listed->names;
        else
            ++underWay;
    }
    while (underWay < kListingsUnderWay && namesAhead < kNamesAhead && !m_wanted.empty()) {
        const QByteArray folder = m_wanted.front();
        m_wanted.pop_front();
        if (m_pending.contains(folder))
            continue;
        auto listed = std::make_shared<Listed>();
        m_pending.insert(folder, listed);
        m_pool.start([listed, folder] {
            listed->entries = listFolder(folder);
            listed->error = listed->entries ? 0 : errno;
            listed->names = listed->entries ? listed->entries->entries.size() : 0;
            listed->finished = true;
            listed->done.set_value();
        });
        ++underWay;
    }
}

void FolderLister::forget(const QByteArray& folder)
{
    if (!m_pending.remove(folder)) {
        const auto wanted = std::find(m_wanted.begin(), m_wanted.end(), folder);
        if (wanted != m_wanted.end())
            m_wanted.erase(wanted);
    }
    startListings();
}

std::optional<FolderListing> FolderLister::take(const QByteArray& folder)
{
    const std::shared_ptr<Listed> listed = m_pending.take(folder);
    std::optional<FolderListing> entries;
    int error = 0;
    if (listed) {
        listed->ready.wait();
        entries = std::move(listed->entries);
        error = listed->error;
    } else {
        // Not started yet: no thread is to list it after this.
        const auto wanted = std::find(m_wanted.begin(), m_wanted.end(), folder);
        if (wanted != m_wanted.end())
            m_wanted.erase(wanted);
        entries = listFolder(folder);
        error = entries ? 0 : errno;
    }
    startListings();
    errno = error;
    return entries;
}

QByteArray joinNative(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString failureText(int error)
{
    if (error == NotRegularFile)
        return QStringLiteral("not a regular file (a pipe, socket or device)");
    if (error == ReplacedSinceSearch)
        return QStringLiteral("replaced by a link or another folder since the file search");
    return platform::errnoText(error);
}

namespace {
// Never through a link: the search found a regular file under the name.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
constexpr int kMaxOpenFolders = 256;
std::atomic<int> openFolders{0};

// The descriptor when it is a regular file, else -1 (closed) with errno saying why.
int regularOnly(int fd)
{
    struct stat st {};
    // A failing fstat says nothing of the kind of file: its own cause is the one named.
    const int cause = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : NotRegularFile;
    if (cause != 0) {
        ::close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

// A descriptor of the folder `path` names (O_PATH) when it is the folder `id`, else -1 with errno
// saying why. The folders on the way may be links: what counts is the folder reached, which no
// other path can name, a folder having no second hard link.
int openFolderAs(const QByteArray& path, NodeId id)
{
    const int fd = openAt(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || nodeIdOf(st) != id) {
        ::close(fd);
        errno = ReplacedSinceSearch;
        return -1;
    }
    return fd;
}

// The folder of a file: the one held, or one opened for it alone (`owned`, for the caller to close).
int folderOf(const FileAt& file, bool& owned)
{
    owned = !file.folder;
    return file.folder ? file.folder->descriptor() : openFolderAs(file.folderPath, file.folderId);
}
} // namespace

std::shared_ptr<const OpenFolder> OpenFolder::open(const QByteArray& path, NodeId id)
{
    if (openFolders.fetch_add(1) >= kMaxOpenFolders) {
        openFolders.fetch_sub(1);
        return nullptr;
    }
    const int fd = openFolderAs(path, id);
    if (fd < 0) {
        const int cause = errno;
        openFolders.fetch_sub(1);
        errno = cause;
        return nullptr;
    }
    return std::shared_ptr<const OpenFolder>(new OpenFolder(fd));
}

OpenFolder::~OpenFolder()
{
    ::close(m_fd);
    openFolders.fetch_sub(1);
}

int openRegular(const FileAt& file)
{
    bool owned = false;
    const int dir = folderOf(file, owned);
    if (dir < 0)
        return -1;
    const int fd = ::openat(dir, file.name.constData(), kReadFlags);
    // A link where the search found a regular file: it took the file's place since.
    const int cause = fd < 0 && errno == ELOOP ? ReplacedSinceSearch : errno;
    if (owned)
        ::close(dir);
    if (fd < 0) {
        errno = cause;
        return -1;
    }
    return regularOnly(fd);
}

int openFailure(const FileAt& file)
{
    const int fd = openRegular(file);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

bool openNative(QFile& file, const FileAt& at)
{
    const int fd = openRegular(at);
    if (fd < 0)
        return false;
    // Regular files never block; the flag only kept the open itself from waiting on a pipe.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

int statNative(const QByteArray& path, struct stat* st, bool followLink)
{
    const plain::PathAt at(path.constData());
    if (!at)
        return -1;
    return ::fstatat(at.dir(), at.rest(), st, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
}

std::optional<QByteArray> readLink(const FileAt& link)
{
    bool owned = false;
    const int dir = folderOf(link, owned);
    if (dir < 0)
        return std::nullopt;
    const auto closing = [&] {
        const int cause = errno;
        if (owned)
            ::close(dir);
        errno = cause;
    };
    QByteArray target(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(dir, link.name.constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0) {
            closing();
            return std::nullopt;
        }
        if (n < target.size()) {
            closing();
            target.truncate(n);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace kvr::zip
