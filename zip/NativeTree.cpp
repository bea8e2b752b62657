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

std::optional<QList<TreeEntry>> listFolder(const QByteArray& folder)
{
    const int fd = openAt(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) {
            const int cause = errno;
            ::close(fd);
            errno = cause;
        }
        return std::nullopt;
    }
    QList<TreeEntry> entries;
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
    return entries;
}

struct FolderLister::Listed {
    std::optional<QList<TreeEntry>> entries;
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
            listed->names = listed->entries ? listed->entries->size() : 0;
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

std::optional<QList<TreeEntry>> FolderLister::take(const QByteArray& folder)
{
    const std::shared_ptr<Listed> listed = m_pending.take(folder);
    std::optional<QList<TreeEntry>> entries;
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
    return platform::errnoText(error);
}

namespace {
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr int kMaxOpenFolders = 256;
std::atomic<int> openFolders{0};

// The descriptor when it is a regular file, else -1 (closed) with errno saying why.
int regularOnly(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int cause = S_ISREG(st.st_mode) ? errno : NotRegularFile;
        ::close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}
} // namespace

std::shared_ptr<const OpenFolder> OpenFolder::open(const QByteArray& path)
{
    if (openFolders.fetch_add(1) >= kMaxOpenFolders) {
        openFolders.fetch_sub(1);
        return nullptr;
    }
    const int fd = openAt(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        openFolders.fetch_sub(1);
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
    if (!file.folder)
        return openRegular(file.path);
    const int fd = ::openat(file.folder->descriptor(), file.path.constData(), kReadFlags);
    return fd < 0 ? -1 : regularOnly(fd);
}

int openRegular(const QByteArray& path)
{
    const int fd = openAt(path, kReadFlags);
    return fd < 0 ? -1 : regularOnly(fd);
}

int openFailure(const QByteArray& path)
{
    const int fd = openRegular(path);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

bool openNative(QFile& file, const QByteArray& path)
{
    const int fd = openRegular(path);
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

std::optional<QByteArray> readLink(const QByteArray& path)
{
    const plain::PathAt at(path.constData());
    if (!at)
        return std::nullopt;
    QByteArray target(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(at.dir(), at.rest(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0)
            return std::nullopt;
        if (n < target.size()) {
            target.truncate(n);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace kvr::zip
