#pragma once
// Formatting a removable medium. Linux has no shell format dialog: the format window shows the
// disk with the choices of the shell's dialog (file system, volume label, quick format), asks for
// confirmation and tells what became of the format, which the platform makes
// (platform/MediumFormat.h): which drives may be formatted, the format of a simulated or a real
// medium, mounting it again.

#include "ui_FormatDialog.h"

#include "platform/MediumFormat.h"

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

// The platform's rules the window follows, under the names its callers know.
using platform::formattable;
using platform::formatTarget;
using platform::quickFormatSimulatedMedium;

} // namespace kvr::mainprog
