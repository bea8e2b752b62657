/*
 * Connects the shared dialog base to its TBackupFile. The component's progress and disk-need
 * callbacks are forwarded to the derived window's overrides, and its questions are shown through
 * this dialog's own DialogQuestions. Esc is sent to FormKeyDown rather than to QDialog's reject.
 */
#include "package/cut/SplitWindows.h"

#include "package/controls/Hint.h"

#include <QKeyEvent>

namespace kvr::splitwindows {

SplitWindow::SplitWindow(QWidget* parent) : QDialog(parent), BackupFile1(std::make_unique<archive::TBackupFile>())
{
    // The lambdas capture this and call pure virtuals, so the component must not report while this
    // base constructor is still running.
    BackupFile1->OnProgress = [this](archive::TBackupFile* s, const QString& f, archive::TPercentage p, bool& c) {
        BackupFile1Progress(s, f, p, c);
    };
    BackupFile1->OnNeedDisk = [this](archive::TBackupFile* s, quint16 disk, bool& c) { BackupFile1NeedDisk(s, disk, c); };
    BackupFile1->questions = &m_questions;
}

SplitWindow::~SplitWindow() = default;

void SplitWindow::setUpFrame()
{
    applyHints(this);
    fixFrame(this);
}

bool SplitWindow::stopRunningSplit()
{
    if (ask(this, QStringLiteral("Do you want to stop the split process ?"), platform::MsgType::Warning,
            platform::MsgButtons::YesNo)
        == platform::MsgResult::No)
        return false;
    // Stop is asked for only after a Yes; a No leaves the running split untouched and returns
    // false.
    BackupFile1->Stop();
    return true;
}

void SplitWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        FormKeyDown(event->key());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kvr::splitwindows
