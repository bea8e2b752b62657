#pragma once
// What the cut and restore windows share: the window over one split component, the program's
// INI that keeps their folder histories, and their questions.

#include "archive/BackupFile.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/Sections.h"

#include "platform/gui/Dialogs.h"

#include <QDialog>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QString>
#include <QWidget>

#include <memory>

class QKeyEvent;

namespace kvr::splitwindows {

inline QString iniPath() { return CheminProg() + QLatin1String(settings::ProductIniName); }

// Both windows are fixed-size dialogs with a title and a close box, as their forms were drawn.
inline void fixFrame(QDialog* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

// Lays an edit over the text of a radio item (from its first character, as wide as sample), so
// a value is typed into the item: where the text starts depends on the style.
inline void placeOverItemText(QWidget* edit, const QRadioButton* item, const QString& sample)
{
    const QStyle* st = item->style();
    const int indicator = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, item)
        + st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, item);
    edit->setGeometry(item->x() + indicator, item->y(), item->fontMetrics().horizontalAdvance(sample) + 6,
                      item->height());
    edit->raise();
}

inline platform::MsgResult ask(QWidget* owner, const QString& text, platform::MsgType type,
                               platform::MsgButtons buttons)
{
    return platform::DialogQuestions(owner).messageBox(text, QString(), type, buttons);
}

// The volume number as the disk questions show it.
inline QString diskTextOf(quint16 volume)
{
    return QStringLiteral("( N\u00B0: ") + QString::number(volume) + QStringLiteral(" )");
}

// The component's percentage on the window's bar, which shows from the first report on.
inline void showPercent(QProgressBar* bar, archive::TPercentage percent)
{
    bar->setMinimum(1);
    bar->setMaximum(100);
    bar->setValue(percent);
    bar->setVisible(true);
}

// Both windows: a fixed-size dialog over one split component, which asks its questions over the
// window and reports its progress and disk needs to it.
class SplitWindow : public QDialog {
public:
    ~SplitWindow() override;

    std::unique_ptr<archive::TBackupFile> BackupFile1;

    // Esc stands for the window's quit button.
    virtual void FormKeyDown(int key) = 0;
    virtual void BackupFile1Progress(archive::TBackupFile* Sender, const QString& Filename,
                                     archive::TPercentage Percent, bool& Continue) = 0;
    virtual void BackupFile1NeedDisk(archive::TBackupFile* Sender, quint16 DiskID, bool& Continue) = 0;

protected:
    explicit SplitWindow(QWidget* parent);
    // After the form is set up: its hints and its frame.
    void setUpFrame();
    // The quit button while the component works: false when the user lets it go on, else it
    // is stopped.
    bool stopRunningSplit();
    // Esc belongs to the quit button, not to the dialog's own reject.
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::DialogQuestions m_questions{this};
};

} // namespace kvr::splitwindows
