// Feeds arbitrary bytes to the LZRW1-KH decoder and, as a caller's stream, to TBackupFile::Restore.
// The first byte picks the reader's options: bit 0 restores the entries (else skips them), bit 1
// rebuilds stored paths under the destination. Every target the reader offers must stay inside
// the destination folder; it is then redirected to one scratch file.

#include "archive/BackupFile.h"
#include "platform/Drives.h"
#include "archive/reader/Lzrw1KH.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kvr::archive;

namespace {

const QString kDest = QStringLiteral("C:\\fuzz\\");

void setUpMachine()
{
    static QTemporaryDir root;
    QDir().mkpath(root.path() + QStringLiteral("/c/fuzz"));
    kvr::platform::DriveTable table;
    kvr::platform::Drive c;
    c.letter = QChar(u'C');
    c.folder = root.path() + QStringLiteral("/c");
    table.add(c);
    kvr::platform::setDrives(table);
}

bool staysInside(const QString& name)
{
    if (!name.startsWith(kDest))
        return false;
    const QStringList parts = name.mid(kDest.size()).split(u'\\');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".") || part.contains(u'/')
            || part.contains(u':'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUpMachine(), true);
    (void)ready;
    if (size == 0)
        return 0;

    std::vector<quint8> decoded(kLzrw1KHBlockSize);
    const size_t blockLength = std::min<size_t>(size - 1, 0xFFFF);
    std::vector<quint8> block(data + 1, data + 1 + blockLength);  // exact size, so overreads are caught
    const int produced = Lzrw1KHDecompress(block.data(), decoded.data(), quint16(blockLength));
    if (produced > kLzrw1KHBlockSize)
        std::abort();

    const quint8 options = data[0];
    QBuffer stream;
    stream.setData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    stream.open(QIODevice::ReadOnly);
    TBackupFile reader;
    reader.RestoreStream = &stream;
    reader.setRestoreFullPath(options & 2);
    reader.OnRestoreFile = [options](TBackupFile*, QString& name, qint32, bool& doRestore) {
        if (!staysInside(name))
            std::abort();
        name = kDest + QStringLiteral("scratch.bin");
        doRestore = options & 1;
    };
    reader.OnNeedDisk = [](TBackupFile*, quint16, bool& carryOn) { carryOn = false; };
    try {
        reader.Restore(QStringLiteral(":STREAM"), kDest);
    } catch (const EBackupFile&) {
    }
    if (reader.Busy())
        std::abort();
    return 0;
}
