#pragma once
// Formatting a removable medium. Linux has no shell format dialog: for a medium the drive table
// simulates, the format window shows the disk and asks for confirmation, and the real effect of
// a quick format is made (every file and folder of the medium erased, the volume label cleared).
// A real mounted medium is never formatted from here.

#include "ui_FormatDialog.h"

#include <QChar>
#include <QDialog>
#include <QString>

namespace kvr::mainprog {

// Results as the shell's format call returns them; 0 is a format done.
constexpr int SHFMT_OK = 0;
constexpr int SHFMT_ERROR = -1;
constexpr int SHFMT_CANCEL = -2;
constexpr int SHFMT_NOFORMAT = -3;

// The format window of one drive: its letter, capacity and label over the warning; OK formats.
class FormatDriveDialog : public QDialog, public Ui::FormatDriveDialog {
    Q_OBJECT
public:
    explicit FormatDriveDialog(QChar letter, QWidget* parent = nullptr);
};

// text: the class name of the owner window (kept for the callers; no owner is looked up).
// A letter that is not a removable drive holding a medium falls back to drive A:. A simulated
// medium is formatted after its format window, shown through the dialog service, is answered OK (SHFMT_OK, or
// SHFMT_ERROR when something could not be erased; SHFMT_CANCEL otherwise); any other drive
// gives SHFMT_NOFORMAT without a question.
int FormatDisk(const QString& text, QChar letter);

// The drive FormatDisk works on for a letter: the letter itself when it is a removable drive
// with a medium, else A:.
QChar formatTarget(QChar letter);

// Erases every file and folder of a simulated medium and clears its label; false for a drive
// that is not simulated, has no medium, or when something could not be erased.
bool quickFormatSimulatedMedium(QChar letter);

} // namespace kvr::mainprog
