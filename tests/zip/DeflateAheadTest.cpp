#include "zip/DeflateAhead.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/stat.h>

using namespace kvr::zip;

namespace {

// Files asked for out of their order, past what the compressors may hold ahead (as libzip asks
// for the entries an update replaces before those it adds): each still comes back whole.
TEST(DeflateAhead, FilesAskedForOutOfOrderPastTheWindowComeBackWhole)
{
    QTemporaryDir dir;
    constexpr int kFiles = 48;
    constexpr qint64 kSize = 2 * 1024 * 1024;  // the files held ahead pass 64 MB
    for (int i = 0; i < kFiles; ++i) {
        QFile f(dir.filePath(QStringLiteral("f%1").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kSize));
    }
    const QByteArray zeros(kSize, '\0');
    const auto crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), static_cast<uInt>(zeros.size())));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    DeflateAhead ahead([&](quint32 number) {
        return FileAt{nullptr, QFile::encodeName(dir.path()), nodeIdOf(folder), QFile::encodeName(QStringLiteral("f%1").arg(number))};
    });
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(ahead.add(static_cast<quint32>(i), kSize, 1), i);
    // The first, then the last, then those in between from the end.
    std::vector<int> order{0, kFiles - 1};
    for (int i = kFiles - 2; i > 0; --i)
        order.push_back(i);
    for (const int job : order) {
        SCOPED_TRACE(job);
        const auto d = ahead.take(job);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->opened);
        EXPECT_FALSE(d->readError);
        EXPECT_EQ(d->size, kSize);
        EXPECT_EQ(d->crc, crc);
        EXPECT_FALSE(d->data.isEmpty());
        ahead.release(job);
        EXPECT_FALSE(ahead.take(job));
    }
}

} // namespace
