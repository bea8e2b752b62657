#include "FormatDialog.h"

#include "Drives.h"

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
    Q_UNUSED(letter);
    // The confirmation goes through the dialog service; without it nothing is formatted.
    return SHFMT_NOFORMAT;
}

} // namespace kvr::mainprog
