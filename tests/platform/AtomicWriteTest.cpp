#include "platform/AtomicWrite.h"

#include "tests/support/FileBytes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace kvr::platform;
using kvr::test::filesBelow;
using kvr::test::readAll;
using kvr::test::writeAll;

// On a full disk the file keeps every byte, whether the new content would sit in a write buffer
// (where the failure only shows at the flush) or fills several blocks; nothing is left behind.
TEST(AtomicWrite, AFullDiskLeavesTheFileAsItWas)
{
    kvr::test::TestMachine m;
    kvr::test::SmallDisk disk(m.root() + QStringLiteral("/disk"), 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString path = disk.folder() + QStringLiteral("/kept.txt");
    const QByteArray before("what was there\r\n");
    writeAll(path, before);
    disk.fill();
    const QByteArray contents[] = {QByteArray("a little\r\n"), QByteArray(300 * 1024, 'x')};
    for (const QByteArray& content : contents) {
        QString error;
        EXPECT_FALSE(writeFileAtomically(path, content, &error)) << content.size();
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(filesBelow(disk.folder()), (QStringList{QStringLiteral(".filler"), QStringLiteral("kept.txt")}));
    }
    disk.free();
    EXPECT_TRUE(writeFileAtomically(path, contents[0]));
    EXPECT_EQ(readAll(path), contents[0]);
}

// The replacement is the same file to its users: its permissions stay, a link to it stays a link.
TEST(AtomicWrite, KeepsPermissionsAndLinks)
{
    kvr::test::TestMachine m;
    const QString real = m.root() + QStringLiteral("/real.ini");
    writeAll(real, "old");
    const QFileDevice::Permissions private_ = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(real, private_));
    const QString link = m.root() + QStringLiteral("/link.ini");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(real) & 0x7077, private_ & 0x7077);  // owner, group and others

    const QString made = m.root() + QStringLiteral("/new.txt");
    ASSERT_TRUE(writeFileAtomically(made, ""));
    EXPECT_TRUE(QFileInfo(made).isFile());
    EXPECT_EQ(QFileInfo(made).size(), 0);
}

// A name near the file system's 255 bytes (a shortcut named after a long query title, say) is
// written too: only its temporary name is shortened.
TEST(AtomicWrite, ANameOfNearly255BytesIsWritten)
{
    kvr::test::TestMachine m;
    for (const QString& name : {QString(255, u'n'), QString(120, u'\u00e9') + QStringLiteral(".lnk")}) {
        SCOPED_TRACE(name.size());
        const QString path = m.root() + u'/' + name;
        QString error;
        EXPECT_TRUE(writeFileAtomically(path, "content", &error)) << error.toStdString();
        EXPECT_EQ(readAll(path), QByteArray("content"));
        EXPECT_EQ(filesBelow(m.root()).filter(QStringLiteral(".part")), QStringList{});
        QFile::remove(path);
    }
}

TEST(AtomicWrite, WhatCannotBeWrittenIsSaid)
{
    kvr::test::TestMachine m;
    QString error;
    EXPECT_FALSE(writeFileAtomically(m.root() + QStringLiteral("/missing/x.txt"), "x", &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_FALSE(writeFileAtomically(m.root(), "x", &error));  // a folder
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EISDIR)));
}
