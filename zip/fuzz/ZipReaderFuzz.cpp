// libFuzzer target for the readers of untrusted files in kvr_zip: the self-extractor layout
// (end records, central directory, settings) and the local-header reader with its decryption.
#include "zip/LocalScan.h"
#include "zip/SfxLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.exe"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    kvr::zip::readSfxSettings(path);
    kvr::zip::SfxSettings settings;
    kvr::zip::unwrapSfx(path, dir.filePath(QStringLiteral("out.zip")), &settings);

    const auto entries = kvr::zip::scanLocalHeaders(path);
    char buf[4096];
    for (const auto& e : entries) {
        kvr::zip::LocalEntryReader reader(path, e);
        if (reader.open(QByteArrayLiteral("pw")) != 0)
            continue;
        qint64 total = 0;
        for (qint64 n; (n = reader.read(buf, sizeof(buf))) > 0;) {
            total += n;
            if (total > 64 * 1024 * 1024)
                break;  // bombs are slow, not wrong
        }
    }
    return 0;
}
