#pragma once
// A tree of the names and modes archives find hard to keep, for the tests that zip a tree and
// check it comes back whole: a colon in a folder's and a file's name, Latin-1 bytes, a
// backslash, a 240-byte name, permission bits 0600, 0640 and 0750, and a link. And a tree of
// folders that hold no file, which a restore must make all the same.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::test {

// Writes a file at a Linux path with exactly these permission bits, whatever the umask.
inline void writeBytes(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    ::chmod(path.constData(), mode);
}

// Writes the tree into `folder` (a Linux path, already there).
inline void writeAwkwardTree(const QByteArray& folder)
{
    ASSERT_EQ(::mkdir((folder + "/sub:dir").constData(), 0755), 0);
    writeBytes(folder + "/sub:dir/col:on.txt", "colon");
    writeBytes(folder + "/latin1-\xe9t\xe9.txt", "latin-1 name");
    writeBytes(folder + "/back\\slash.txt", "a backslash");
    writeBytes(folder + "/" + QByteArray(240, 'L') + ".txt", "a long name");
    writeBytes(folder + "/private.txt", "mine", 0600);
    writeBytes(folder + "/group.txt", "ours", 0640);
    writeBytes(folder + "/tool.sh", "#!/bin/sh\n", 0750);
    ASSERT_EQ(::symlink("private.txt", (folder + "/alias").constData()), 0);
}

// Writes into `folder` (a Linux path, already there) a mail store whose new/ and tmp/ are empty
// beside cur/ with a message, an empty build/ (0750), and nested empty folders deep/a/b/ (deep/
// 0700). Their paths below `folder` that hold no file: new, tmp, build, deep, deep/a, deep/a/b.
inline void writeEmptyFolders(const QByteArray& folder)
{
    for (const char* sub : {"/cur", "/new", "/tmp", "/build", "/deep", "/deep/a", "/deep/a/b"})
        ASSERT_EQ(::mkdir((folder + sub).constData(), 0755), 0) << (folder + sub).constData();
    writeBytes(folder + "/cur/1.eml", "Subject: kept\n\nin cur\n");
    ASSERT_EQ(::chmod((folder + "/build").constData(), 0750), 0);
    ASSERT_EQ(::chmod((folder + "/deep").constData(), 0700), 0);
}

// Every path below `root` with its type and permission bits, one line each, sorted.
inline QStringList modesBelow(const QByteArray& root)
{
    static QStringList* out = nullptr;
    static size_t prefix = 0;
    QStringList lines;
    out = &lines;
    prefix = static_cast<size_t>(root.size());
    ::nftw(root.constData(),
           [](const char* path, const struct stat* st, int, struct FTW*) {
               out->append(QString::fromLatin1(path + prefix) + QStringLiteral(" %1").arg(st->st_mode, 0, 8));
               return 0;
           },
           16, FTW_PHYS);
    lines.sort();
    return lines;
}

} // namespace kvr::test
