#pragma once
// The source tree as the file system holds it. A Linux name is a run of bytes: it need not be
// valid UTF-8 and may hold a backslash, and the Windows-form paths of the platform layer cannot
// name such a file. The add therefore walks folders by their byte names and opens files by them.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace kvr::zip {

struct TreeEntry {
    QByteArray name;
    QString display;    // displayName(name)
    struct stat st {};  // as lstat sees it: a link is a link, not what it points to
};

// A file or folder by its device and inode: what a path named when it was looked at. A path can
// name another file a moment later (a file or folder replaced by a link while a backup runs).
struct NodeId {
    dev_t dev = 0;
    ino_t ino = 0;
    friend bool operator==(const NodeId&, const NodeId&) = default;
};
inline NodeId nodeIdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

struct FolderListing {
    NodeId id;  // of the folder listed: the one its path named when it was opened
    QList<TreeEntry> entries;
};

// The entries of a folder without "." and "..", sorted by name case-insensitively (then by the
// bytes, so names that differ only in case keep a fixed order); nullopt when it cannot be read
// (errno says why).
std::optional<FolderListing> listFolder(const QByteArray& folder);

// Folders listed ahead of a walk on other threads: on entering a folder the walk names the
// sub-folders it will enter (ahead), which are listed before the folders named earlier, as a
// walk that enters each sub-folder in turn reaches them; it takes each listing as it enters the
// folder (take), and one not listed yet is listed there and then. At most a bounded number of
// listings are under way or waiting at a time.
class FolderLister {
public:
    FolderLister();
    ~FolderLister();  // waits for the listings under way
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    void ahead(const QList<QByteArray>& folders);
    // As listFolder.
    std::optional<FolderListing> take(const QByteArray& folder);
    // A folder named that the walk will not enter after all.
    void forget(const QByteArray& folder);

private:
    struct Listed;
    void startListings();

    QHash<QByteArray, std::shared_ptr<Listed>> m_pending;
    std::deque<QByteArray> m_wanted;
    QThreadPool m_pool;
};

QByteArray joinNative(const QByteArray& folder, const QByteArray& name);

// A name for messages and masks: its UTF-8 text, each byte outside valid UTF-8 written as \xNN.
QString displayName(const QByteArray& bytes);
bool isValidUtf8(const QByteArray& bytes);

// Paths longer than PATH_MAX (4096 bytes), which no single system call takes, are reached
// through the folders on their way: every function here takes them.

// The errno-style cause of a failure of the functions below when what was opened is no regular
// file (a pipe, socket or device, never read: reading could hang).
constexpr int NotRegularFile = -1;
// The cause when the file is now a symbolic link, or its folder no longer the folder the search
// listed (replaced by a link, or by another folder): what the search found is gone from there.
// Nothing is ever read through a link, which could hand a backup run by root any file of the
// system under the name of a file of the tree.
constexpr int ReplacedSinceSearch = -2;
// The text of such a cause: the system's, or one for NotRegularFile and ReplacedSinceSearch.
QString failureText(int error);

// A folder held open while the files found in it wait to be read, which are then opened relative
// to it: the system does not walk the folders of each file's path again.
class OpenFolder {
public:
    // Null when the folder cannot be opened, is no longer the folder `id` (errno then
    // ReplacedSinceSearch), or when many are held open already (their files are then opened
    // with their folders, one at a time, well within the process's descriptors).
    static std::shared_ptr<const OpenFolder> open(const QByteArray& path, NodeId id);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int descriptor() const { return m_fd; }

private:
    explicit OpenFolder(int fd) : m_fd(fd) {}
    int m_fd;
};

// A file found by the search: its name in its folder, the folder held open or else its path and
// what it was when the search listed it. The folder is used only while it is still that folder,
// and the name only when it is no link: a file or folder replaced by a link since the search is
// not read through it, wherever the link points.
struct FileAt {
    std::shared_ptr<const OpenFolder> folder;
    QByteArray folderPath;
    NodeId folderId;
    QByteArray name;
};

// The file as a descriptor (non-blocking, which a regular file ignores), -1 when it is no regular
// file or cannot be opened (errno says why, NotRegularFile and ReplacedSinceSearch included); the
// caller closes it.
int openRegular(const FileAt& file);
// The same into a QFile, blocking.
bool openNative(QFile& file, const FileAt& at);
// 0 when openRegular would open it, else the cause; at the cost of an open and a close.
int openFailure(const FileAt& file);

// The target of a symbolic link as stored in it; nullopt when it cannot be read (errno says why).
std::optional<QByteArray> readLink(const FileAt& link);

// stat (following a last link) or lstat (not following it); 0 or -1 with errno set.
int statNative(const QByteArray& path, struct stat* st, bool followLink = true);

} // namespace kvr::zip
