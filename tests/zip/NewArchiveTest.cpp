// The new archive's writer at the limits of the format's fields: a name of 65,535 bytes is the
// longest a record holds, and a longer one fails the archive, with the cause named, instead of
// corrupting it.
#include "platform/Drives.h"
#include "tests/support/TestMachine.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/NewArchive.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

#include <zlib.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::runTool;

namespace {

// Computes the CRC-32 of the whole buffer, starting from zlib's initial value 0, which is the
// checksum that add and finish are given for the entry's data.
quint32 crcOf(const QByteArray& data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// A stored name of `length` bytes: folders of 200 bytes, then the file's name.
QByteArray nameOfLength(qsizetype length)
{
    // Adds folders of 200 'f' plus '/' (201 bytes each) while more than 201 bytes remain, then
    // pads the rest with 'n'. For 65535, that is 326 folders (65526 bytes) and 9 'n'. Any positive
    // length leaves a file part of 1 to 201 bytes.
    QByteArray name;
    while (length - name.size() > 201)
        name += QByteArray(200, 'f') + '/';
    return name + QByteArray(length - name.size(), 'n');
}

// One limit case: `what` names the test instance, and `fits` says whether the entry, and then the
// commit, must succeed.
struct NameCase {
    const char* what;
    qsizetype length;
    bool streamed;  // begin, write and finish instead of add
    bool fits;
};

// The TestMachine gives every case a root of its own, so the archive path never collides between
// instances.
class NewArchiveNames : public ::testing::TestWithParam<NameCase> {
protected:
    test::TestMachine m;
};

TEST_P(NewArchiveNames, ANameNoRecordCanHoldFailsTheArchiveInsteadOfCorruptingIt)
{
    const NameCase c = GetParam();
    const QString path = m.root() + QStringLiteral("/names.zip");
    const QByteArray data = QByteArray("entry data\n").repeated(20);
    const QByteArray name = nameOfLength(c.length);
    // Guards the builder itself, so a failure here is not blamed on the writer.
    ASSERT_EQ(name.size(), c.length);
    {
        NewArchive archive(path);
        ASSERT_TRUE(archive.open());
        // A small entry goes in first, so the refused name comes after data already written, and
        // the whole archive must still vanish.
        ASSERT_TRUE(archive.add({"before.txt", 0, 0x21000000, 1700000000, 0644u << 16, false}, crcOf("before"), 6, "before"));
        const NewEntry entry{name, 0, 0x21000000, 1700000000, 0644u << 16, false};
        // The && chain short-circuits: if begin refuses the name, write and finish are never
        // called.
        const bool added = c.streamed ? archive.begin(entry, data.size()) && archive.write(data.constData(), data.size())
                                            && archive.finish(crcOf(data), data.size())
                                      : archive.add(entry, crcOf(data), data.size(), data);
        EXPECT_EQ(added, c.fits);
        // One refused entry also makes commit fail, so the archive is never finished without it.
        EXPECT_EQ(archive.commit(), c.fits);
        if (!c.fits) {
            EXPECT_EQ(archive.failure(), NewArchive::Failure::Write);
            EXPECT_EQ(archive.systemError(), ENAMETOOLONG);
        }
    }
    if (!c.fits) {
        // A failed archive leaves no file behind at its path.
        EXPECT_FALSE(QFileInfo::exists(path));
        return;
    }
    const auto python = runTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                      "print(z.testzip(), [len(i.filename) for i in z.infolist()])"),
                                 path});
    // testzip prints None when every entry's CRC checks out, and 10 is the length of "before.txt".
    EXPECT_EQ(python.output.trimmed(), QStringLiteral("None [10, %1]").arg(c.length)) << python.output.toStdString();
    const auto s = runTool(QStringLiteral("7z"), {QStringLiteral("t"), path});
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
}

// 65535 is the largest value of the format's 16-bit name-length field. Both the add and the
// streamed paths are tried at it and one past it, and the streamed path is also tried well beyond.
INSTANTIATE_TEST_SUITE_P(Limits, NewArchiveNames,
                         ::testing::Values(NameCase{"longest added", 65535, false, true},
                                           NameCase{"longest streamed", 65535, true, true},
                                           NameCase{"one past, added", 65536, false, false},
                                           NameCase{"one past, streamed", 65536, true, false},
                                           NameCase{"far past, streamed", 67788, true, false}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and '_', so "one past,
                             // added" becomes "one_past__added".
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace
