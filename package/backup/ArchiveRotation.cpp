#include "package/backup/ArchiveRotation.h"

#include "platform/EventPump.h"
#include "platform/FileSystem.h"


#include <algorithm>

namespace kvr::backup {

namespace {

QString withSlash(const QString& folder) { return folder.endsWith(u'\\') ? folder : folder + u'\\'; }

void rotateFolder(const QString& folder, const QString& archiveName, int kept, const QString& finalArchive,
                  RotationOutcome& out)
{
    if (!platform::directoryExists(folder))
        return;
    const QString mask = rotationMask(archiveName);
    out.logLines << QStringLiteral("-Search old archive file :  [ ") + QString::number(kept) + QStringLiteral(" , ")
                        + folder + QStringLiteral(" , ") + mask + QStringLiteral(" ] ");
    const platform::FindResult found = platform::findFiles(withSlash(folder) + mask);
    if (found.error != platform::winerr::None || found.entries.isEmpty())
        return;

    // Text order, case-insensitive, as the sorted string list keeps it: a nine-digit date-time
    // (up to 2009) sorts after a ten-digit one.
    QStringList candidates;
    for (const platform::FileEntry& e : found.entries) {
        platform::pumpEvents();
        if (e.name == QStringLiteral(".") || e.name == QStringLiteral(".."))
            continue;
        if (e.attributes & platform::attr::Directory) {
            rotateFolder(withSlash(folder) + e.name, archiveName, kept, finalArchive, out);
            continue;
        }
        candidates << QString::number(e.dosDateTime) + u'=' + e.name;
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });

    out.logLines << candidates;
    if (candidates.size() >= kept) {
        if (!finalArchive.isEmpty() && platform::fileExists(finalArchive)) {
            // The copy writes it again; an older archive stays.
            if (platform::removeFile(finalArchive))
                out.deleted << finalArchive;
        } else if (!candidates.isEmpty()) {
            const QString& first = candidates.first();
            const QString path = withSlash(folder) + first.mid(first.lastIndexOf(u'=') + 1);
            if (path.toUpper().contains(archiveName.toUpper()) && platform::fileExists(path)) {
                if (platform::removeFile(path)) {
                    out.logLines << QStringLiteral(" Erasure of : ") + path + QStringLiteral(" ---> OK ");
                    out.processLines << QStringLiteral("Erase old archive : ") + path + QStringLiteral(" ---> OK ");
                    out.deleted << path;
                } else {
                    out.logLines << QStringLiteral(" Erasure of : ") + path + QStringLiteral(" ---> ERRORS !");
                }
            }
        }
    }
    if (candidates.isEmpty())
        out.logLines << QStringLiteral("   No");
}

} // namespace

QString rotationMask(const QString& archiveName) { return QStringLiteral("????") + archiveName + u'*'; }

RotationOutcome RotateOldArchives(const QString& folder, const QString& archiveName, int kept, bool enabled,
                                  const QString& finalArchive, bool archiveMade)
{
    RotationOutcome out;
    if (!enabled || !archiveMade || archiveName.isEmpty())
        return out;
    rotateFolder(folder, archiveName, kept, finalArchive, out);
    return out;
}

} // namespace kvr::backup
