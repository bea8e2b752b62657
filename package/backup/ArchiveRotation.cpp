#include "package/backup/ArchiveRotation.h"

#include "package/Clock.h"

#include "platform/EventPump.h"
#include "platform/DosPath.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace kvr::backup {

namespace {

QString withSlash(const QString& folder) { return folder.endsWith(u'\\') ? folder : folder + u'\\'; }

// A leap year, so that 29 February counts as a day of the calendar.
constexpr int kAnyLeapYear = 2000;

struct Candidate {
    QDate day;
    platform::FileEntry entry;
};

void rotateFolder(const QString& folder, const QString& archiveFile, int kept, const QString& finalArchive,
                  bool dayFirst, RotationOutcome& out)
{
    if (!platform::directoryExists(folder))
        return;
    const QString mask = rotationMask(platform::dosChangeExtension(archiveFile, QString()));
    out.logLines << QStringLiteral("-Search old archive file :  [ ") + QString::number(kept) + QStringLiteral(" , ")
                        + folder + QStringLiteral(" , ") + mask + QStringLiteral(" ] ");
    const platform::FindResult found = platform::findFiles(withSlash(folder) + mask);
    if (found.error != platform::winerr::None || found.entries.isEmpty())
        return;

    const QDate today = Today();
    QList<Candidate> candidates;
    for (const platform::FileEntry& e : found.entries) {
        platform::pumpEvents();
        if (e.attributes & platform::attr::Directory)
            continue;
        if (const std::optional<DatePrefix> prefix = datePrefixOf(e.name, archiveFile, dayFirst))
            candidates.append({dayOfPrefix(*prefix, today), e});
    }
    // Oldest first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.day < b.day; });

    for (const Candidate& c : std::as_const(candidates))
        out.logLines << QString::number(c.entry.dosDateTime) + u'=' + c.entry.name;
    if (candidates.isEmpty())
        out.logLines << QStringLiteral("   No");
    if (candidates.size() <= kept)
        return;
    const QString newArchive = platform::dosFileName(finalArchive);
    for (const Candidate& c : std::as_const(candidates)) {
        if (c.entry.name == newArchive)
            continue;  // the archive just written
        const QString path = withSlash(folder) + c.entry.name;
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

std::optional<DatePrefix> datePrefixOf(const QString& name, const QString& archiveFile, bool dayFirst)
{
    if (archiveFile.isEmpty() || name.size() != 4 + archiveFile.size() || QStringView(name).mid(4) != archiveFile)
        return std::nullopt;
    int digits[4];
    for (int i = 0; i < 4; ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits[i] = c - u'0';
    }
    const int first = digits[0] * 10 + digits[1];
    const int second = digits[2] * 10 + digits[3];
    DatePrefix prefix;
    prefix.day = dayFirst ? first : second;
    prefix.month = dayFirst ? second : first;
    if (!QDate(kAnyLeapYear, prefix.month, prefix.day).isValid())
        return std::nullopt;
    return prefix;
}

QDate dayOfPrefix(const DatePrefix& prefix, const QDate& today)
{
    // 29 February goes back to the last leap year: at most eight years (over a century's end).
    for (int year = today.year(); year > today.year() - 9; --year) {
        const QDate day(year, prefix.month, prefix.day);
        if (day.isValid() && day <= today)
            return day;
    }
    return {};
}

QString rotationMask(const QString& archiveName) { return QStringLiteral("????") + archiveName + u'*'; }

RotationOutcome RotateOldArchives(const QString& folder, const QString& archiveFile, int kept, bool enabled,
                                  const QString& finalArchive, bool archiveCopied, bool dayFirst)
{
    RotationOutcome out;
    if (!enabled || !archiveCopied || archiveFile.isEmpty())
        return out;
    rotateFolder(folder, archiveFile, kept, finalArchive, dayFirst, out);
    return out;
}

} // namespace kvr::backup
