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

// Whether an archive written at `written` can be the one of `day`: it was written that day, or
// before by an update that changed nothing (which keeps the file time of its first copy), but
// not after it, and not over a year before (the prefix holds no year).
bool timeFits(const QDate& day, const QDateTime& written)
{
    const QDate date = written.date();
    return day.isValid() && date.isValid() && date <= day && day <= date.addYears(1);
}

// The day one of the query's archives was made, nullopt for a name that is not one of them.
// The prefix is read in the order set now; the user may have switched the order since older
// archives were written. A prefix both orders read is taken in the other order when only that
// day fits the file's time. A name only the other order reads is an archive of the earlier
// order when the file was written on that very day (an archive of a run that zipped it then);
// else it is the user's, however much it looks like an archive.
std::optional<QDate> archiveDay(const platform::FileEntry& e, const QString& archiveFile, bool dayFirst, const QDate& today)
{
    const std::optional<DatePrefix> now = datePrefixOf(e.name, archiveFile, dayFirst);
    const std::optional<DatePrefix> other = datePrefixOf(e.name, archiveFile, !dayFirst);
    const QDate nowDay = now ? dayOfPrefix(*now, today) : QDate();
    const QDate otherDay = other ? dayOfPrefix(*other, today) : QDate();
    if (now && other && !timeFits(nowDay, e.lastWrite) && timeFits(otherDay, e.lastWrite))
        return otherDay;
    if (now)
        return nowDay;
    if (other && e.lastWrite.date() == otherDay)
        return otherDay;
    return std::nullopt;
}

// The query's dated archives the listing found, oldest first.
QList<Candidate> datedArchives(const platform::FindResult& found, const QString& archiveFile, bool dayFirst)
{
    const QDate today = Today();
    QList<Candidate> candidates;
    for (const platform::FileEntry& e : found.entries) {
        platform::pumpEvents();
        if (e.attributes & platform::attr::Directory)
            continue;
        if (const std::optional<QDate> day = archiveDay(e, archiveFile, dayFirst, today))
            candidates.append({*day, e});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.day < b.day; });
    return candidates;
}

QString searchLine(const QString& folder, int kept, const QString& mask)
{
    return QStringLiteral("-Search old archive file :  [ ") + QString::number(kept) + QStringLiteral(" , ") + folder
        + QStringLiteral(" , ") + mask + QStringLiteral(" ] ");
}

bool erase(const QString& path, RotationOutcome& out)
{
    if (!platform::removeFile(path)) {
        out.logLines << QStringLiteral(" Erasure of : ") + path + QStringLiteral(" ---> ERRORS !");
        return false;
    }
    out.logLines << QStringLiteral(" Erasure of : ") + path + QStringLiteral(" ---> OK ");
    out.processLines << QStringLiteral("Erase old archive : ") + path + QStringLiteral(" ---> OK ");
    out.deleted << path;
    return true;
}

void rotateFolder(const QString& folder, const QString& archiveFile, int kept, const QString& finalArchive,
                  bool dayFirst, RotationOutcome& out)
{
    if (!platform::directoryExists(folder))
        return;
    const QString mask = rotationMask(platform::dosChangeExtension(archiveFile, QString()));
    out.logLines << searchLine(folder, kept, mask);
    const platform::FindResult found = platform::findFiles(withSlash(folder) + mask);
    if (found.error != platform::winerr::None || found.entries.isEmpty())
        return;

    const QList<Candidate> candidates = datedArchives(found, archiveFile, dayFirst);
    for (const Candidate& c : candidates)
        out.logLines << QString::number(c.entry.dosDateTime) + u'=' + c.entry.name;
    if (candidates.isEmpty())
        out.logLines << QStringLiteral("   No");
    if (candidates.size() <= kept)
        return;
    const QString newArchive = platform::dosFileName(finalArchive);
    for (const Candidate& c : candidates) {
        if (c.entry.name == newArchive)
            continue;  // the archive just written
        erase(withSlash(folder) + c.entry.name, out);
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

RotationOutcome makeRoomForArchive(const QString& folder, const QString& archiveFile, int kept, const QString& finalArchive,
                                   bool dayFirst, qint64 free, qint64 needed)
{
    RotationOutcome out;
    // Room that cannot be measured (a medium not ready, a folder with no drive) gives no reason
    // to delete anything.
    if (archiveFile.isEmpty() || free < 0 || free >= needed || !platform::directoryExists(folder))
        return out;
    const QString mask = rotationMask(platform::dosChangeExtension(archiveFile, QString()));
    const platform::FindResult found = platform::findFiles(withSlash(folder) + mask);
    if (found.error != platform::winerr::None)
        return out;
    // The archive of the same name is replaced by the new one; of the others, the newest
    // kept - 1 stay beside it.
    const QString newArchive = platform::dosFileName(finalArchive);
    QList<Candidate> others = datedArchives(found, archiveFile, dayFirst);
    others.removeIf([&](const Candidate& c) { return c.entry.name == newArchive; });
    const qsizetype surplus = std::max<qsizetype>(others.size() - std::max(kept - 1, 0), 0);
    // Only as many as the new archive needs, oldest first; and none when all of them together
    // would still leave it short: the copy would fail after all with them gone.
    qint64 room = free;
    qsizetype needs = 0;
    while (needs < surplus && room < needed)
        room += others.at(needs++).entry.size;
    if (room < needed)
        return out;
    for (qsizetype i = 0; i < needs; ++i)
        if (!erase(withSlash(folder) + others.at(i).entry.name, out))
            break;
    return out;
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
