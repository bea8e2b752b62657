#pragma once
// What the cut and restore windows share: the program's INI that keeps their folder histories,
// their questions, and the split component's own messages and waits routed through them.

#include "archive/BackupFile.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/Sections.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QDialog>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QString>
#include <QWidget>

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
    return platform::Dialogs::messageBox(text, QString(), type, buttons, owner);
}

// The volume number as the disk questions show it.
inline QString diskTextOf(quint16 volume)
{
    return QStringLiteral("( N\u00B0: ") + QString::number(volume) + QStringLiteral(" )");
}

// The component's disk requests ask OK/Cancel over the window, its errors are shown there, and
// its long work keeps the application responsive.
inline void answerThrough(archive::TBackupFile& file, QWidget* owner)
{
    using platform::MsgButtons;
    using platform::MsgType;
    file.ProcessMessages = [] { platform::Application::instance()->processMessages(); };
    file.MessageBox = [owner](archive::TMessageKind kind, const QString& text) {
        if (kind == archive::TMessageKind::NeedDisk)
            return ask(owner, text, MsgType::Information, MsgButtons::OkCancel) == platform::MsgResult::Ok;
        ask(owner, text, MsgType::Error, MsgButtons::Ok);
        return true;
    };
}

// The component's percentage on the window's bar, which shows from the first report on.
inline void showPercent(QProgressBar* bar, archive::TPercentage percent)
{
    bar->setMinimum(1);
    bar->setMaximum(100);
    bar->setValue(percent);
    bar->setVisible(true);
}

} // namespace kvr::splitwindows
