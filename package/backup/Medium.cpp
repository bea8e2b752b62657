/*
 * Works out the drive of a Windows-form destination, reads and writes the weekday labels of the
 * rotating disk set, checks whether a medium can be written, ejects it, and copies an archive onto
 * it. readVolumeLabel parses the label into a MediumState, and writeVolumeLabel later writes that
 * state's newLabel at the copy. roomForCopy and copyToMedium first sweep the copies killed runs
 * left in the target's folder, so their bytes count as free space and their names don't linger.
 */
#include "package/backup/Medium.h"

#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/backup/Leftovers.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MachineActions.h"
#include "zip/ZipMaster.h"

#include <QFile>

#include <optional>

namespace kvr::backup {

namespace {
// Indexed by weekday - 1, in weekdayOf's numbering where 1 is Sunday.
const char16_t* const kWeekdayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thuesday", u"Friday", u"Saturday"};

// A weekday label's field as a number; nullopt when it is not one.
std::optional<int> labelNumber(const QString& field)
{
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    // Negative or unreadable fields give nullopt, so readVolumeLabel treats the label as a new
    // medium.
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}
} // namespace

QChar driveLetterOf(const QString& destination) { return destination.isEmpty() ? QChar() : destination.at(0).toUpper(); }

bool isRemovableDestination(const QString& destination)
{
    return !destination.isEmpty() && platform::drives().type(driveLetterOf(destination)) == platform::DriveType::Removable;
}

// Qt numbers Monday 1 to Sunday 7; % 7 + 1 shifts that, so Sunday 7 gives 1, Monday 1 gives 2 and
// Saturday 6 gives 7.
int weekdayOf(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

QString weekdayName(int weekday)
{
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf16(kWeekdayNames[weekday - 1]) : QString();
}

void readVolumeLabel(MediumState& state, const QString& label, int today, bool diskSet)
{
    state.currentLabel = label;
    const QString text = label.trimmed();
    const std::optional<int> count = labelNumber(GaucheNDroite(QStringLiteral("-"), text, 1));
    const std::optional<int> weekday = labelNumber(DroiteDroite(QStringLiteral("-"), text));
    // A label that begins like a weekday label but whose numbers cannot be read is taken for a
    // new medium: it joins the set as today's disk.
    if (!text.toUpper().contains(QStringLiteral("KVR-")) || !count || !weekday || *weekday > 7) {
        state.currentLabel = QStringLiteral("KVR-0-0");
        state.newLabel = QStringLiteral("KVR-1-") + QString::number(today);
        state.diskCount = 1;
    } else {
        // For the fields 3 and 2 the new label is "KVR-4-2": the write count goes up and the
        // weekday of the first write stays.
        state.diskCount = *count;
        state.diskWeekday = *weekday;
        state.newLabel = QStringLiteral("KVR-") + QString::number(state.diskCount + 1) + u'-' + QString::number(state.diskWeekday);
    }
    // A weekday still 0, or any disk when there is no rotating set, becomes today's disk whatever
    // its label says.
    if (state.diskWeekday == 0 || !diskSet)
        state.diskWeekday = today;
}

bool TestWriteDisk(QChar letter)
{
    // Read-only mounts and letters with no native path count as not writable, with no probe file
    // made.
    if (platform::drives().isReadOnly(letter))
        return true;
    const QString probe = QString(letter) + QStringLiteral(":\\a.dat");
    const QString native = platform::nativePath(probe);
    if (native.isEmpty())
        return true;
    QFile file(native);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write("a\n") == 2;
    file.close();
    // A write counts only if the open worked, both bytes went and the file still exists after
    // close.
    written = written && file.exists();
    // The probe is removed whether or not the write counted.
    if (file.exists())
        file.remove();
    return !written;
}

QString writeVolumeLabel(QChar letter, const QString& label, platform::MediaStatus* status)
{
    const platform::MediaStatus written = platform::drives().setVolumeLabel(letter, label);
    if (status)
        *status = written;
    if (written.ok())
        return {};
    return QStringLiteral("Volume label ") + label + QStringLiteral(" not written on drive ") + letter.toUpper()
           + QStringLiteral(": ") + written.text();
}

QString ejectAtEnd(QChar letter)
{
    const platform::MediaStatus ejected = platform::ejectMedium(letter);
    // The eject is asked for whether or not the drive holds a medium.
    if (ejected.ok() || (ejected.kind == platform::MediaStatus::Kind::Refused
                         && platform::drives().mediumState(letter) == platform::MediumState::NoDisk))
        return {};
    return QStringLiteral("The medium of drive ") + letter.toUpper() + QStringLiteral(" was not ejected: ") + ejected.text();
}

QString WritingCountText(const QString& root)
{
    if (platform::drives().type(driveLetterOf(root)) != platform::DriveType::Removable)
        return {};
    const QString label = GetVolInfo(root);
    if (!label.contains(QStringLiteral("KVR-")))
        return {};
    return GaucheNDroite(QStringLiteral("-"), label, 1) + QStringLiteral(" writing on this unit.");
}

qint64 roomForCopy(const QString& target)
{
    // The sweep comes before the free-space reading, so dead copies' bytes count as room.
    removeLeftoverCopies(platform::dosParent(target));
    return platform::drives().freeBytes(driveLetterOf(target));
}

int copyToMedium(const QString& source, const QString& target, const std::function<bool()>& cancelled, bool sourceGoes)
{
    removeLeftoverCopies(platform::dosParent(target));
    // Under exactly its name: a file of the user's that differs only in case stays as it is.
    const platform::CopyStatus status =
        platform::copyFile(source, target,
                           {.cancelled = cancelled, .keepIdenticalTarget = true, .targetAsNamed = true, .moveSource = sourceGoes})
            .status;
    // Cancellation maps to CopyCancelled (-10), outside the zip component's codes; every other
    // status goes through CopyFileCode.
    return status == platform::CopyStatus::Cancelled ? CopyCancelled : zip::TZipMaster::CopyFileCode(status);
}

} // namespace kvr::backup
