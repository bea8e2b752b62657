#include "main/FormatDialog.h"

#include "platform/Drives.h"
#include "platform/gui/Dialogs.h"

#include <QDir>

namespace kvr::mainprog {

QChar formatTarget(QChar letter)
{
    const QChar upper = letter.toUpper();
    const platform::DriveTable& table = platform::drives();
    if (table.type(upper) != platform::DriveType::Removable || table.totalBytes(upper) < 0)
        return QChar(u'A');
    return upper;
}

bool quickFormatSimulatedMedium(QChar letter)
{
    platform::DriveTable& table = platform::drives();
    const platform::Drive* drive = table.find(letter);
    if (!drive || drive->realMount || drive->type != platform::DriveType::Removable || table.mediumState(letter) != platform::MediumState::Ready)
        return false;
    QDir root(drive->folder);
    bool ok = true;
    const QFileInfoList entries = root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink())
            ok = QDir(e.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(e.absoluteFilePath()) && ok;
    }
    return table.setVolumeLabel(letter, QString()) && ok;
}

int FormatDisk(const QString& text, QChar letter)
{
    Q_UNUSED(text);
    const QChar target = formatTarget(letter);
    const platform::Drive* drive = platform::drives().find(target);
    // Only a medium the drive table simulates can be formatted here; a real one needs the system's tools.
    if (!drive || drive->realMount || drive->type != platform::DriveType::Removable
        || platform::drives().mediumState(target) != platform::MediumState::Ready)
        return SHFMT_NOFORMAT;
    const platform::MsgResult answer = platform::Dialogs::messageBox(
        QStringLiteral("WARNING: Formatting will erase ALL data on this disk.\r\nTo format the disk, click OK. To quit, click CANCEL."),
        QStringLiteral("Format ") + target + u':', platform::MsgType::Warning, platform::MsgButtons::OkCancel);
    if (answer != platform::MsgResult::Ok)
        return SHFMT_CANCEL;
    return quickFormatSimulatedMedium(target) ? SHFMT_OK : SHFMT_ERROR;
}

} // namespace kvr::mainprog
