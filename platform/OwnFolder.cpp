/*
 * Empties or removes folder trees without passing through a symbolic link or a folder another user
 * owns. removeOwnFolder opens the parent folder and then the target by descriptor through
 * openOwnFolder. It hands that descriptor to emptyFolder, which enters deeper folders the same
 * way. Ownership is judged against runningUser, which setRunningUser can change for the whole
 * process.
 */
#include "platform/OwnFolder.h"

#include "platform/Drives.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kvr::platform {

namespace {

std::optional<unsigned>& runningUserOverride()
{
    // One value shared by runningUser and setRunningUser; nullopt means the effective user.
    static std::optional<unsigned> uid;
    return uid;
}

// Opens the folder `name` of the folder open at `parent`, when it is a real folder of the
// running user; -1 otherwise.
int openOwnFolder(int parent, const char* name)
{
    // With O_NOFOLLOW, a link at this name makes the open fail. Ownership is then checked on the
    // open descriptor, so the folder checked is the one walked.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != runningUser()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool emptyFolder(int fd, const EmptyingRule& rule)
{
    // fdopendir takes the descriptor, and closedir closes it; when fdopendir fails it is closed
    // here, so the caller's descriptor is always used up.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (rule.skip && rule.skip(e->d_name))
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW reports a link as a link, so it takes the unlink branch and its
        // target stays.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        bool gone;
        if (S_ISDIR(st.st_mode)) {
            const int sub = openOwnFolder(fd, e->d_name);
            // The sub-folder's descriptor is used up by the nested call. That call gets no removed
            // callback, so only names of this folder are reported. A folder owned by another user
            // stays and counts as a failure.
            gone = sub >= 0 && emptyFolder(sub, {rule.skip, rule.keepReadOnly, {}})
                && ::unlinkat(fd, e->d_name, AT_REMOVEDIR) == 0;
        } else {
            // Links are not held back by keepReadOnly, as their mode bits say nothing about
            // writing.
            gone = !(rule.keepReadOnly && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
                && ::unlinkat(fd, e->d_name, 0) == 0;
        }
        if (gone && rule.removed)
            rule.removed(e->d_name);
        // A failure does not stop the walk, so everything else that can go still goes.
        ok = gone && ok;
    }
    ::closedir(dir);
    return ok;
}

unsigned runningUser() { return runningUserOverride().value_or(::geteuid()); }

void setRunningUser(std::optional<unsigned> uid) { runningUserOverride() = uid; }

bool isOwnFolder(const QString& path)
{
    const QString native = nativePath(path);
    struct stat st {};
    return !native.isEmpty() && ::lstat(QFile::encodeName(native).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == runningUser();
}

bool removeOwnFolder(const QString& path)
{
    QString native = nativePath(path);
    // "/tmp/w/" becomes "/tmp/w" so that fileName is not empty; "/" itself stays.
    while (native.size() > 1 && native.endsWith(u'/'))
        native.chop(1);
    const QFileInfo info(native);
    if (native.isEmpty() || info.fileName().isEmpty())
        return false;
    const int parent = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    const int fd = openOwnFolder(parent, name.constData());
    // Nothing is removed unless the folder is the running user's own; emptyFolder uses up fd.
    const bool removed = fd >= 0 && emptyFolder(fd) && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
    ::close(parent);
    if (removed)
        noteRemoved(info.absoluteFilePath());
    return removed;
}

} // namespace kvr::platform
