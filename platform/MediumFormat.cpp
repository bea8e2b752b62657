/*
 * Decides which drives may be formatted and formats them. A simulated removable medium is
 * formatted by erasing its folder's contents and setting its label; a real one goes through the
 * disk service and is then mounted again. formatTarget picks the drive to offer.
 */
#include "platform/MediumFormat.h"

#include <QDir>
#include <QFile>

namespace kvr::platform {

bool formattable(QChar letter)
{
    const DriveTable& table = drives();
    const Drive* drive = table.find(letter);
    // Only a removable drive with a ready medium qualifies; a simulated one then always does.
    if (!drive || drive->type != DriveType::Removable || table.mediumState(drive->letter) != MediumState::Ready)
        return false;
    if (!drive->realMount)
        return true;
    // Without the service nothing tells a system disk: it is offered, and the format says why it
    // cannot be done.
    MediaStatus status;
    const std::optional<RealMedium> medium = removableMedia().medium(drive->device, &status);
    // A real medium qualifies unless the service marks it as a system disk.
    return medium ? !medium->system : status.kind == MediaStatus::Kind::Unavailable;
}

QChar formatTarget(QChar letter)
{
    followMedia();
    const QChar upper = letter.toUpper();
    if (formattable(upper))
        return upper;
    // When the asked drive does not qualify, falls back to A if A qualifies, else to the first
    // formattable drive in table order, and to A even when none does.
    if (!formattable(u'A')) {
        for (const Drive& d : drives().drives())
            if (formattable(d.letter))
                return d.letter;
    }
    return QChar(u'A');
}

bool quickFormatSimulatedMedium(QChar letter, const QString& label)
{
    DriveTable& table = drives();
    const Drive* drive = table.find(letter);
    if (!drive || drive->realMount || drive->type != DriveType::Removable || table.mediumState(letter) != MediumState::Ready)
        return false;
    QDir root(drive->folder);
    bool ok = true;
    // Hidden and system entries are listed too, so the folder is emptied completely; a symlink to
    // a folder is removed as a link, not followed.
    const QFileInfoList entries = root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink())
            ok = QDir(e.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(e.absoluteFilePath()) && ok;
    }
    return table.setVolumeLabel(letter, label).ok() && ok;
}

FormatOutcome formatMedium(const Drive& drive, const FormatChoice& choice)
{
    FormatOutcome outcome;
    if (!drive.realMount) {
        if (!quickFormatSimulatedMedium(drive.letter, choice.label))
            outcome.formatted = MediaStatus::failure(MediaStatus::Kind::Failed,
                                                     QStringLiteral("some of its files or folders could not be erased"));
        return outcome;
    }
    // The disk service formats the medium and mounts it again; the letter keeps it wherever it is
    // mounted now.
    RemovableMedia& media = removableMedia();
    outcome.formatted = media.format(drive.device, choice);
    if (!outcome.formatted.ok())
        return outcome;
    QString mountPoint;
    // The mount point is not needed here.
    outcome.mounted = media.mount(drive.device, &mountPoint);
    followMedia();
    return outcome;
}

} // namespace kvr::platform
