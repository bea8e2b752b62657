/*
 * Builds the format window of one drive and runs the format from its OK button. FormatDisk checks
 * the drive against the platform rules. It hands the window a formatter closure that calls
 * platform::formatMedium and reports failures in message boxes, then runs the window modally.
 * accept() disables the controls, pumps events so the status text shows, calls the formatter and
 * keeps its code for resultCode(). Without an accepted window, the code FormatDisk returns is
 * SHFMT_CANCEL.
 */
#include "main/FormatDialog.h"

#include "package/FonctionsUtiles.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/gui/Dialogs.h"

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

} // namespace

FormatDriveDialog::FormatDriveDialog(QChar letter, QWidget* parent) : QDialog(parent), m_letter(letter)
{
    setupUi(this);
    // The drive text, such as "E:", serves both the title and the drive label.
    const QString drive = QString(letter) + u':';
    setWindowTitle(QStringLiteral("Format ") + drive);
    LbDrive->setText(drive);
    const qint64 total = platform::drives().totalBytes(letter);
    // A negative total means the size could not be read, and the capacity then shows " ? ".
    LbCapacity->setText(total >= 0 ? getkb(total) : QStringLiteral(" ? "));
    LbLabel->setText(platform::drives().volumeLabel(letter).value_or(QString()));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    LbWarningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
}

platform::FormatChoice FormatDriveDialog::choice() const
{
    platform::FormatChoice c;
    // The index is clamped to 0..1, so a list with nothing selected (index -1) gives "vfat" and
    // never reads past the two-entry table.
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
        // Lets the disabled controls and the status text paint before the formatter blocks.
        platform::waitPumping(0);
        m_resultCode = m_formatter(choice());
    } else {
        // Without a formatter, OK counts as a format done.
        m_resultCode = SHFMT_OK;
    }
    QDialog::accept();
}

int FormatDisk(const QString& text, QChar letter)
{
    Q_UNUSED(text);
    const QChar target = formatTarget(letter);
    if (!formattable(target))
        return SHFMT_NOFORMAT;
    const platform::Drive drive = *platform::drives().find(target);
    FormatDriveDialog dialog(target);
    // The closure captures drive by reference; it only runs inside execModal below, while drive is
    // still alive.
    dialog.setFormatter([&drive](const platform::FormatChoice& choice) {
        const platform::FormatOutcome outcome = platform::formatMedium(drive, choice);
        if (!outcome.formatted.ok()) {
            tell(driveName(drive.letter) + QStringLiteral(" not formatted: ") + outcome.formatted.text(), platform::MsgType::Error);
            return SHFMT_ERROR;
        }
        // A medium that is formatted but not mounted again still gives SHFMT_OK, with a warning
        // instead of an error.
        if (!outcome.mounted.ok())
            tell(driveName(drive.letter) + QStringLiteral(" is formatted but not mounted: ") + outcome.mounted.text(),
                 platform::MsgType::Warning);
        return SHFMT_OK;
    });
    if (platform::Dialogs::execModal(&dialog) != QDialog::Accepted)
        return SHFMT_CANCEL;
    return dialog.resultCode();
}

} // namespace kvr::mainprog
