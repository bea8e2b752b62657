#include "package/backup/ArchiveRotation.h"

#include "platform/EventPump.h"
#include "platform/DosPath.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace kvr::backup {

namespace {

QString withSlash(const QString& folder) { return folder.endsWith(u'\\') ? folder : folder + u'\\'; }

// Four digits of date prefix, the archive name, the extension the program writes.
bool programsArchiveName(const QString& name, const QString& archiveName)
{
    if (name.size() != 4 + archiveName.size() + 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!name.at(i).isDigit() || name.at(i).unicode() > '9')
            return false;
    const QString extension = name.right(4);
    return name.mid(4, archiveName.size()).compare(archiveName, Qt::CaseInsensitive) == 0
        && (extension.compare(QStringLiteral(".zip"), Qt::CaseInsensitive) == 0
            || extension.compare(QStringLiteral(".exe"), Qt::CaseInsensitive) == 0);
}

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
        if (!(e.attributes & platform::attr::Directory) && programsArchiveName(e.name, archiveName))
            candidates << QString::number(e.dosDateTime) + u'=' + e.name;
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });

    out.logLines << candidates;
    if (candidates.isEmpty())
        out.logLines << QStringLiteral("   No");
    if (candidates.size() <= kept)
        return;
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = withSlash(folder) + candidate.mid(candidate.lastIndexOf(u'=') + 1);
        if (platform::dosNamesEqual(path, finalArchive))
            continue;  // the archive just written
        if (platform::removeFile(path)) {
            out.logLines << QStringLiteral(" Erasure of : ") + path + QStringLiteral(" ---> OK ");
            out.processLines << QStringLiteral("Erase old archive : ") + path + QStringLiteral(" ---> OK ");
            out.deleted << path;
        } else {
            out.logLines << QStringLiteral(" Erasure of : ") + path + QStringLiteral(" ---> ERRORS !");
        }
        return;
    }
}

} // namespace

QString rotationMask(const QString& archiveName) { return QStringLiteral("????") + archiveName + u'*'; }

RotationOutcome RotateOldArchives(const QString& folder, const QString& archiveName, int kept, bool enabled,
                                  const QString& finalArchive, bool archiveCopied)
{
    RotationOutcome out;
    if (!enabled || !archiveCopied || archiveName.isEmpty())
        return out;
    rotateFolder(folder, archiveName, kept, finalArchive, out);
    return out;
}

} // namespace kvr::backup
