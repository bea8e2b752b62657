#pragma once
// A zip archive of stored (uncompressed) files made by Info-ZIP's zip, so that a test can change
// a byte of a file's data where it knows it lies.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>

namespace kvr::test {

// Writes the files into the folder and zips them, in this order, into <folder>/set.zip.
inline void storedZip(const QString& folder, const QList<std::pair<QString, QByteArray>>& files)
{
    QDir().mkpath(folder);
    QStringList arguments{QStringLiteral("-0qX"), QStringLiteral("set.zip")};
    for (const auto& [name, bytes] : files) {
        QFile f(folder + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        arguments << name;
    }
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), arguments);
    zip.waitForFinished(60000);
}

// unzip -t's status on the archive.
inline int unzipTest(const QString& zip)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
    unzip.waitForFinished(60000);
    return unzip.exitCode();
}

} // namespace kvr::test
