#include "main/FormatDialog.h"

#include "package/FonctionsUtiles.h"
#include "platform/Drives.h"
#include "platform/gui/Dialogs.h"

#include <QDir>
#include <QStyle>

namespace kvr::mainprog {

FormatDriveDialog::FormatDriveDialog(QChar letter, QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    const QString drive = QString(letter) + u':';
    setWindowTitle(QStringLiteral("Format ") + drive);
    LbDrive->setText(drive);
    const qint64 total = platform::drives().totalBytes(letter);
    LbCapacity->setText(total >= 0 ? getkb(total) : QStringLiteral(" ? "));
    LbLabel->setText(platform::drives().volumeLabel(letter).value_or(QString()));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    LbWarningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
}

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
    FormatDriveDialog dialog(target);
    if (platform::Dialogs::execModal(&dialog) != QDialog::Accepted)
        return SHFMT_CANCEL;
    return quickFormatSimulatedMedium(target) ? SHFMT_OK : SHFMT_ERROR;
}

} // namespace kvr::mainprog
