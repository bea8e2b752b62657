#pragma once
// The generated trees of many small files the job benchmarks run on, kept in their work folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace kvr::bench {

inline bool writeFile(const QString& path, const QByteArray& content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// `count` text files of 100 bytes to 4 KB, a hundred to a folder, a hundred folders to a group;
// names in mixed case, contents that deflate about as source code does.
inline bool makeSmallTree(const QString& root, int count)
{
    static const char* words[] = {"int ",    "return ", "value",  " = ",     "QString ", "if (",  ") {\n", "}\n",
                                  "const ", "Backup", "Folder", "count", "; ",       "// ",   "archive", "\n    "};
    quint32 seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QByteArray content;
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/Group%1/Folder%2").arg(i / 10000, 2, 10, QChar(u'0')).arg((i / 100) % 100, 2, 10, QChar(u'0'));
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return false;
        const int size = 100 + int(next() >> 8) % 4000;
        content.clear();
        while (content.size() < size) {
            content += words[(next() >> 12) % 16];
            if ((next() >> 20) % 5 == 0)
                content += QByteArray::number(next() >> 16);
        }
        content.truncate(size);
        if (!writeFile(folder + QStringLiteral("/File%1.txt").arg(i, 6, 10, QChar(u'0')), content))
            return false;
    }
    return true;
}

// `count` files of 10 to 70 bytes (a mail store's or a source tree's side files), a hundred to a
// folder, a hundred folders to a group.
inline bool makeTinyTree(const QString& root, int count)
{
    quint32 seed = 60;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/G%1/F%2").arg(i / 10000, 2, 10, QChar(u'0')).arg((i / 100) % 100, 3, 10, QChar(u'0'));
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return false;
        QByteArray content = QByteArray("Subject: note ") + QByteArray::number(next() >> 8) + " to " + QByteArray::number(i) + "\n";
        content = content.repeated(3).left(10 + int(next() >> 8) % 61);
        if (!writeFile(folder + QStringLiteral("/msg%1.txt").arg(i, 6, 10, QChar(u'0')), content))
            return false;
    }
    return true;
}

// The tree <kind>-<count> in `trees` (small or tiny), made when it is not there yet (a marker
// file says it is whole); its path, or an empty string when it could not be written.
inline QString generatedTree(const QString& trees, const QString& kind, int count)
{
    const QString name = QStringLiteral("%1-%2").arg(kind).arg(count);
    const QString path = trees + u'/' + name;
    const QString done = path + QStringLiteral(".made");
    if (QFileInfo::exists(done))
        return path;
    std::printf("making %s...\n", qPrintable(name));
    std::fflush(stdout);
    QDir(path).removeRecursively();
    if (!(kind == QStringLiteral("tiny") ? makeTinyTree(path, count) : makeSmallTree(path, count)))
        return {};
    QFile(done).open(QIODevice::WriteOnly);
    return path;
}

// The tree small-<count> in `trees`, made when it is not there yet (a marker file says it is
// whole); its path, or an empty string when it could not be written.
inline QString smallTree(const QString& trees, int count) { return generatedTree(trees, QStringLiteral("small"), count); }

} // namespace kvr::bench
