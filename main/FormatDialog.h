#pragma once
// Formatting a removable medium. Linux has no shell format dialog: the format window shows the
// disk with the choices of the shell's dialog (file system, volume label, quick format) and asks
// for confirmation. A medium the drive table simulates gets the effect of a format (every file
// and folder erased, the new label set); a real medium is formatted through the disk service
// (udisks2) while the window waits, then mounted again under its letter. A fixed or system disk
// is never offered.

#include "ui_FormatDialog.h"

#include "platform/RemovableMedia.h"

#include <QChar>
#include <QDialog>
#include <QString>

#include <functional>

namespace kvr::mainprog {

// Results as the shell's format call returns them; 0 is a format done.
constexpr int SHFMT_OK = 0;
constexpr int SHFMT_ERROR = -1;
constexpr int SHFMT_CANCEL = -2;
constexpr int SHFMT_NOFORMAT = -3;

// The format window of one drive: its letter, capacity and label, the choices and the warning;
// OK formats while the window shows that it waits.
class FormatDriveDialog : public QDialog, public Ui::FormatDriveDialog {
    Q_OBJECT
public:
    explicit FormatDriveDialog(QChar letter, QWidget* parent = nullptr);

    platform::FormatChoice choice() const;
    // What OK does before the window closes; its result is result code.
    void setFormatter(std::function<int(const platform::FormatChoice&)> formatter) { m_formatter = std::move(formatter); }
    int resultCode() const { return m_resultCode; }

    void accept() override;

private:
    QChar m_letter;
    std::function<int(const platform::FormatChoice&)> m_formatter;
    int m_resultCode = SHFMT_CANCEL;
};

// text: the class name of the owner window (kept for the callers; no owner is looked up).
// The drive is formatTarget(letter). After its format window is answered OK the medium is
// formatted: SHFMT_OK, or SHFMT_ERROR with the reason told through the dialog service; Cancel
// gives SHFMT_CANCEL; a drive that cannot be formatted from here gives SHFMT_NOFORMAT without a
// question.
int FormatDisk(const QString& text, QChar letter);

// A removable drive holding a medium that may be formatted from here: a simulated one, or a real
// one the disk service does not count as a system disk.
bool formattable(QChar letter);
// The drive FormatDisk works on for a letter: the letter itself when it is formattable, else A:;
// on a machine whose A: is not, the first formattable drive from B: on (a stick where there is
// no floppy drive). A: when none is.
QChar formatTarget(QChar letter);

// Erases every file and folder of a simulated medium and gives it the label; false for a drive
// that is not simulated, has no medium, or when something could not be erased.
bool quickFormatSimulatedMedium(QChar letter, const QString& label = {});

} // namespace kvr::mainprog
