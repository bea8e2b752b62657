// libFuzzer target for the self-extractor layout of kvr_zip (end records, central directory,
// settings and their JSON reader); the zip reader itself has its own target (ZipCoreFuzz.cpp).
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
    return 0;
}
