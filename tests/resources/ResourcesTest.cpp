// The data files shipped beside the programs are readable in the forms the programs expect.

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QtEndian>

namespace {

// The build's program folder, where the data files are copied beside the programs.
QString resourceFile(const QString& name) { return QStringLiteral(KVR_PROGRAM_DIR) + u'/' + name; }

// A missing file gives an empty array, which parseWave rejects through its size check.
QByteArray readAll(const QString& name)
{
    QFile f(resourceFile(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// valid is set only when a data chunk is found after the format and lies wholly inside the bytes.
struct WaveInfo {
    bool valid = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    double seconds = 0;
};

// Walks the RIFF chunks from offset 12. Each chunk is a 4-byte id and a 4-byte little-endian size,
// followed by that many bytes.
WaveInfo parseWave(const QByteArray& data)
{
    WaveInfo info;
    // 44 bytes is the smallest file with a RIFF header (12), a 16-byte fmt chunk with its header
    // (24) and a data chunk header (8).
    if (data.size() < 44 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return info;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    int byteRate = 0;
    // Runs only while a whole 8-byte chunk header is left to read.
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray id = data.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes + at + 4);
        // The offsets count from the chunk start, header included: format tag at 8, channels at
        // 10, rate at 12, byte rate at 16 and bits at 22. Any tag other than 1 leaves the result
        // invalid.
        if (id == "fmt " && size >= 16) {
            if (qFromLittleEndian<quint16>(bytes + at + 8) != 1)  // PCM
                return info;
            info.channels = qFromLittleEndian<quint16>(bytes + at + 10);
            info.rate = int(qFromLittleEndian<quint32>(bytes + at + 12));
            byteRate = int(qFromLittleEndian<quint32>(bytes + at + 16));
            info.bits = qFromLittleEndian<quint16>(bytes + at + 22);
        } else if (id == "data" && byteRate > 0) {
            // For example, mono 16-bit at 22050 Hz has a byte rate of 44100, so 44100 data bytes
            // give 1.0 s.
            info.seconds = double(size) / byteRate;
            info.valid = at + 8 + qsizetype(size) <= data.size();
            return info;
        }
        // Chunks of odd size are padded to even: a size of 7 advances 8+7+1 = 16 bytes.
        at += 8 + size + (size & 1);
    }
    // Running out of chunks without a measured data chunk returns the invalid result.
    return info;
}

TEST(Resources, SoundsAreShortPcmWaves)
{
    for (const char* name : {"sonar.wav", "error.wav"}) {
        const WaveInfo info = parseWave(readAll(QLatin1String(name)));
        ASSERT_TRUE(info.valid) << name;
        EXPECT_EQ(info.channels, 1) << name;
        EXPECT_EQ(info.rate, 22050) << name;
        EXPECT_EQ(info.bits, 16) << name;
        EXPECT_GT(info.seconds, 0.2) << name;
        EXPECT_LT(info.seconds, 2.0) << name;
    }
}

TEST(Resources, AnimationsAreLoopingGifs)
{
    for (const char* name : {"ZipRun.gif", "ZipErr.gif"}) {
        const QByteArray data = readAll(QLatin1String(name));
        // GIF89a is the header version, and the NETSCAPE2.0 application extension is the one that
        // makes a GIF loop.
        EXPECT_TRUE(data.startsWith("GIF89a")) << name;
        EXPECT_TRUE(data.contains("NETSCAPE2.0")) << name;
        QMovie movie(resourceFile(QLatin1String(name)));
        ASSERT_TRUE(movie.isValid()) << name;
        EXPECT_GT(movie.frameCount(), 1) << name;
        for (int i = 0; i < movie.frameCount(); ++i) {
            ASSERT_TRUE(movie.jumpToFrame(i)) << name << " frame " << i;
            // Every frame, not only the first, must be 40 by 40.
            EXPECT_EQ(movie.currentImage().size(), QSize(40, 40));
        }
    }
}

TEST(Resources, DefaultIconIsAnIcoFile)
{
    QImageReader reader(resourceFile(QStringLiteral("default.ico")));
    EXPECT_EQ(reader.format(), QByteArray("ico"));
    EXPECT_EQ(reader.imageCount(), 2);
    EXPECT_FALSE(reader.read().isNull());
}

// Layout as read here: an 8-byte tag, a 32-bit little-endian count at 8, then 8 bytes per entry
// from 12 (offset, then length). Entry 2, for example, is read at 28 and 32.
TEST(Resources, IconLibraryTableStaysInsideTheFile)
{
    const QByteArray data = readAll(QStringLiteral("icones.dll"));
    ASSERT_TRUE(data.startsWith("KVRICON1"));
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint32 count = qFromLittleEndian<quint32>(bytes + 8);
    EXPECT_EQ(count, 73u);
    for (quint32 i = 0; i < count; ++i) {
        const quint32 offset = qFromLittleEndian<quint32>(bytes + 12 + i * 8);
        const quint32 length = qFromLittleEndian<quint32>(bytes + 16 + i * 8);
        EXPECT_GT(length, 0u) << i;
        // The cast makes offset plus length a qsizetype sum, compared with the file size.
        EXPECT_LE(qsizetype(offset) + length, data.size()) << i;
        // Each entry must begin with the PNG signature bytes.
        EXPECT_TRUE(data.mid(offset, 8).startsWith("\x89PNG")) << i;
    }
}

} // namespace
