#pragma once
// Paths longer than PATH_MAX (4096 bytes), which no single system call takes: made and removed a
// folder at a time, each opened relative to the one before.

#include <QByteArray>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::test {

// The name of the i-th folder of a deep path: `length` bytes.
inline QByteArray deepFolderName(int i, int length)
{
    const QByteArray number = QByteArray::number(i);
    return QByteArray(length - number.size(), 'd') + number;
}

// Makes `levels` nested folders of `nameLength`-byte names below the folder `base` (which
// exists) and the file `name` holding `content` in the deepest; its path below `base`, or an
// empty array on failure.
inline QByteArray makeDeepFile(const QByteArray& base, int levels, int nameLength, const QByteArray& name,
                               const QByteArray& content)
{
    int dir = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray relative;
    for (int i = 0; i < levels && dir >= 0; ++i) {
        const QByteArray folder = deepFolderName(i, nameLength);
        relative += folder + '/';
        ::mkdirat(dir, folder.constData(), 0755);
        const int next = ::openat(dir, folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return {};
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0)
        return {};
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    ::close(fd);
    return written ? relative + name : QByteArray();
}

// Opens the folder `relative` (names separated by '/') below `base`, a name at a time; -1 on
// failure. The caller closes it.
inline int openDeepFolder(const QByteArray& base, const QByteArray& relative)
{
    int dir = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& name : relative.split('/')) {
        if (name.isEmpty() || dir < 0)
            continue;
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    return dir;
}

// Removes `name` in the folder `dir` with all it holds, whatever the length of its paths.
inline bool removeTreeAt(int dir, const char* name)
{
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dir, name, 0) == 0;
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing)
        return false;
    bool ok = true;
    while (const dirent* e = ::readdir(listing)) {
        const QByteArray entry(e->d_name);
        if (entry != "." && entry != "..")
            ok = removeTreeAt(::dirfd(listing), e->d_name) && ok;
    }
    ::closedir(listing);
    return ::unlinkat(dir, name, AT_REMOVEDIR) == 0 && ok;
}

// Removes the folder `base`'s entry `name` with all it holds.
inline bool removeTree(const QByteArray& base, const QByteArray& name)
{
    const int dir = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool removed = removeTreeAt(dir, name.constData());
    ::close(dir);
    return removed;
}

} // namespace kvr::test
