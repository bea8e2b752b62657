#include "main/FormatDialog.h"

#include "package/FonctionsUtiles.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/gui/Dialogs.h"

#include <QDir>
#include <QStyle>

namespace kvr::mainprog {

namespace {

// The file systems of the window's list, as the disk service names them.
const char* const kFileSystems[] = {"vfat", "exfat"};

QString driveName(QChar letter) { return QStringLiteral("Drive ") + letter; }

void tell(const QString& text, platform::MsgType type)
{
    platform::Dialogs::messageBox(text, QString(), type, platform::MsgButtons::Ok);
}

// The disk service formats the medium and mounts it again; the letter keeps it wherever it is
// mounted now.
int formatRealMedium(QChar letter, const QString& device, const platform::FormatChoice& choice)
{
    platform::RemovableMedia& media = platform::removableMedia();
    const platform::MediaStatus formatted = media.format(device, choice);
    if (!formatted.ok()) {
        tell(driveName(letter) + QStringLiteral(" not formatted: ") + formatted.text(), platform::MsgType::Error);
        return SHFMT_ERROR;
    }
    QString mountPoint;
    const platform::MediaStatus mounted = media.mount(device, &mountPoint);
    platform::followMedia();
    if (!mounted.ok())
        tell(driveName(letter) + QStringLiteral(" is formatted but not mounted: ") + mounted.text(), platform::MsgType::Warning);
    return SHFMT_OK;
}

} // namespace

FormatDriveDialog::FormatDriveDialog(QChar letter, QWidget* parent) : QDialog(parent), m_letter(letter)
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

platform::FormatChoice FormatDriveDialog::choice() const
{
    platform::FormatChoice c;
    c.fileSystem = QLatin1String(kFileSystems[std::clamp(CbFileSystem->currentIndex(), 0, 1)]);
    // FAT labels are upper case, as the system's own format writes them.
    c.label = c.fileSystem == QStringLiteral("vfat") ? EdLabel->text().trimmed().toUpper() : EdLabel->text().trimmed();
    c.quick = CbQuickFormat->isChecked();
    return c;
}

void FormatDriveDialog::accept()
{
    if (m_formatter) {
        for (QWidget* w : {static_cast<QWidget*>(GbOptions), static_cast<QWidget*>(BtnOk), static_cast<QWidget*>(BtnCancel)})
            w->setEnabled(false);
        LbStatus->setText(QStringLiteral("Formatting ") + m_letter + QStringLiteral(": ... please wait."));
        platform::waitPumping(0);
        m_resultCode = m_formatter(choice());
    } else {
        m_resultCode = SHFMT_OK;
    }
    QDialog::accept();
}

bool formattable(QChar letter)
{
    const platform::DriveTable& table = platform::drives();
    const platform::Drive* drive = table.find(letter);
    if (!drive || drive->type != platform::DriveType::Removable || table.mediumState(drive->letter) != platform::MediumState::Ready)
        return false;
    if (!drive->realMount)
        return true;
    // Without the service nothing tells a system disk: it is offered, and the format says why it
    // cannot be done.
    platform::MediaStatus status;
    const std::optional<platform::RealMedium> medium = platform::removableMedia().medium(drive->device, &status);
    return medium ? !medium->system : status.kind == platform::MediaStatus::Kind::Unavailable;
}

QChar formatTarget(QChar letter)
{
    platform::followMedia();
    const QChar upper = letter.toUpper();
    if (formattable(upper))
        return upper;
    if (!formattable(u'A')) {
        for (const platform::Drive& d : platform::drives().drives())
            if (formattable(d.letter))
                return d.letter;
    }
    return QChar(u'A');
}

bool quickFormatSimulatedMedium(QChar letter, const QString& label)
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
    return table.setVolumeLabel(letter, label).ok() && ok;
}

int FormatDisk(const QString& text, QChar letter)
{
    Q_UNUSED(text);
    const QChar target = formatTarget(letter);
    if (!formattable(target))
        return SHFMT_NOFORMAT;
    const platform::Drive drive = *platform::drives().find(target);
    FormatDriveDialog dialog(target);
    dialog.setFormatter([&drive](const platform::FormatChoice& choice) {
        if (drive.realMount)
            return formatRealMedium(drive.letter, drive.device, choice);
        if (quickFormatSimulatedMedium(drive.letter, choice.label))
            return SHFMT_OK;
        tell(driveName(drive.letter) + QStringLiteral(" not formatted: some of its files or folders could not be erased"),
             platform::MsgType::Error);
        return SHFMT_ERROR;
    });
    if (platform::Dialogs::execModal(&dialog) != QDialog::Accepted)
        return SHFMT_CANCEL;
    return dialog.resultCode();
}

} // namespace kvr::mainprog
