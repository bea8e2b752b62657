#include "package/config/QueriesWindow.h"

#include "package/FonctionsUtiles.h"
#include "package/Link.h"
#include "package/PassAdminiUnit.h"
#include "package/controls/FormControls.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowCaptions.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QFrame>

namespace kvr::config {

using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;

namespace {

MsgResult ask(QWidget* parent, const QString& text, MsgType type, MsgButtons buttons)
{
    return Dialogs::messageBox(text, QString(), type, buttons, parent);
}

} // namespace

void captionDateFormats(QAction* JJMM, QAction* MMJJ)
{
    const QDate today = QDate::currentDate();
    const QString day = QStringLiteral("%1").arg(today.day(), 2, 10, QChar(u'0'));
    const QString month = QStringLiteral("%1").arg(today.month(), 2, 10, QChar(u'0'));
    JJMM->setText(QStringLiteral("DayMonthArchive.zip -> ") + day + month + QStringLiteral("MyDatas.zip"));
    MMJJ->setText(QStringLiteral("MonthDayArchive.zip -> ") + month + day + QStringLiteral("MyDatas.zip"));
}

bool swapDateFormat(QAction* clicked, QAction* JJMM, QAction* MMJJ)
{
    // The item not clicked still shows the choice before the click.
    const bool dayFirst = clicked == JJMM ? MMJJ->isChecked() : !JJMM->isChecked();
    JJMM->setChecked(dayFirst);
    MMJJ->setChecked(!dayFirst);
    return dayFirst;
}

settings::admini::LockResult askAdministratorLock(QWidget* window, const platform::TIniFile& ini, QString* typedDigest)
{
    // The main program runs: its administrator lock already applies.
    if (platform::WindowCaptions::windowExists(QStringLiteral("KELVARIS")))
        return settings::admini::LockResult::NotAsked;
    const auto result = settings::admini::administratorLock(ini, [window, typedDigest] {
        TPassAdmini dialog(window);
        Dialogs::execModal(&dialog);
        const QString typed = dialog.MaskEdit1->text();
        if (typedDigest)
            *typedDigest = settings::admini::administratorDigest(typed);
        return typed;
    });
    if (result == settings::admini::LockResult::Forbidden) {
        Dialogs::showMessage(QLatin1String(settings::admini::ForbiddenUseMessage), window);
        platform::Application::instance()->terminate();
    }
    return result;
}

settings::general::ShortcutFolders prepareShortcutFolders(const platform::TIniFile& ini)
{
    settings::general::ShortcutFolders folders =
        settings::general::readShortcutFolders(ini, DossierDemarrer(), DossierBureau());
    folders.start = AppendSlash(folders.start);
    folders.other = AppendSlash(folders.other);
    if (folders.keepStart && !platform::directoryExists(folders.start))
        platform::forceDirectories(folders.start);
    if (folders.keepOther && !platform::directoryExists(folders.other))
        platform::forceDirectories(folders.other);
    return folders;
}

void rebuildShortcutFolders(const QString& iniFileName, const settings::general::ShortcutFolders& folders)
{
    if (folders.keepStart)
        CreerIconesDemarrer2(iniFileName, folders.start);
    if (folders.keepOther)
        CreerIconesDemarrer2(iniFileName, folders.other);
}

bool writeOrSay(QWidget* window, const std::function<void()>& write, const QString& what)
{
    try {
        write();
        return true;
    } catch (const platform::IniWriteError& e) {
        ask(window,
            QStringLiteral("%1 could not be saved: %2. Your entries are kept in the window.")
                .arg(what, QString::fromStdString(e.what())),
            MsgType::Error, MsgButtons::Ok);
        return false;
    }
}

bool saveChecks(QWidget* window, const QString& target, const QString& archiveName)
{
    if (!platform::directoryExists(target) && target.size() > 3
        && ask(window, QStringLiteral("[ ") + target + QStringLiteral(" ] \r\nCreate this directory ?"),
               MsgType::Warning, MsgButtons::YesNo)
               == MsgResult::Yes)
        platform::forceDirectories(target);
    if (archiveName.isEmpty()) {
        ask(window, QStringLiteral("You did not specify a name for your archive !!!"), MsgType::Error, MsgButtons::Ok);
        return false;
    }
    return true;
}

bool archiveNameAccepted(QWidget* window, const QString& archiveName)
{
    if (IsStringGoodForDirectory(archiveName))
        return true;
    ask(window,
        QStringLiteral("Error in archive name : those characters forbidden.\r") + QString(28, u' ')
            + QStringLiteral("/ \\ :* ? \" < > |  "),
        MsgType::Error, MsgButtons::Ok);
    return false;
}

void sayQuerySaved(QWidget* window)
{
    ask(window,
        QStringLiteral("Your current query ( and options ) is saved.\r\rIf you specify automation parameters, this "
                       "data saving\rwill be automatically runned.\r\rYou always have ability to run a backup "
                       "manually.\r\rHand-operated Data Saving : \r- clic [ Start ] then [Data Saving].\r- Choose your "
                       "query."),
        MsgType::Information, MsgButtons::Ok);
}

bool askSaveChange(QWidget* window, bool& changed, const std::function<bool()>& save)
{
    if (!changed)
        return true;
    if (ask(window, QStringLiteral("WARNING, save your recent modifications ?"), MsgType::Confirmation, MsgButtons::YesNo)
        == MsgResult::No)
        return true;
    if (!save())
        return false;
    changed = false;
    return true;
}

bool closeLosingChanges(QWidget* window)
{
    return ask(window, QStringLiteral("Your changes are not saved. Close all the same and lose them ?"), MsgType::Warning,
               MsgButtons::YesNo)
        == MsgResult::Yes;
}

void hoverEffect(QObject* watched, QEvent* event, std::initializer_list<QFrame*> labels, THemisphereButton* escape)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return;
    const bool over = event->type() == QEvent::Enter;
    for (QFrame* label : labels)
        if (watched == label)
            label->setFrameStyle(QFrame::Panel | (over ? QFrame::Sunken : QFrame::Raised));
    if (watched == escape)
        escape->setInnerBevel(over ? THemisphereButton::hbLowered : THemisphereButton::hbNone);
}

} // namespace kvr::config
