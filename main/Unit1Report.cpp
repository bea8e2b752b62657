// The end of a run: the report, the auto-close countdown and the quit sequence.
#include "main/Unit1.h"

#include "package/Clock.h"
#include "package/ComboIniStock.h"
#include "package/controls/FileLabel.h"
#include "package/FonctionsUtiles.h"
#include "package/controls/FormControls.h"
#include "package/FormPswIni.h"
#include "package/settings/General.h"
#include "package/backup/LogRun.h"
#include "package/backup/Medium.h"
#include "main/MainUnit.h"
#include "zip/ZipMessages.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/MachineActions.h"
#include "platform/gui/Application.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

namespace kvr::mainprog {

// A failure sets exit status 1 before any report is shown. A summary result, from an all-queries
// run, gets the combined report; any other result gets the single-query report.
void TForm1::result(const backup::JobResult& r)
{
    if (r.failed())
        platform::Application::instance()->setExitStatus(1);
    if (r.summary)
        showAllQueriesSummary(r);
    else
        InfosErreurs(r);
}

void TForm1::InfosErreurs(const backup::JobResult& r)
{
    LbFileNbProcess->clear();
    LabelInfo->clear();
    if (!r.failed())
        InfosPASErreurs(r);
    else
        InfosDES_Erreurs(r);
}

void TForm1::showTargetSize(const backup::JobResult& r)
{
    // On a floppy the work archive stands for the copy, which reads slowly.
    const QString final = r.finalArchive;
    // Only drives A and B count as floppies; for "B:\\x.zip" the size shown is the work archive's.
    const bool floppy = !final.isEmpty() && QStringLiteral("AaBb").contains(final.at(0));
    LbFileDest->setFileName(final + QStringLiteral("  [ ") + sTailleFichier(floppy ? r.workArchive : final) + QStringLiteral(" ]"));
}

void TForm1::InfosPASErreurs(const backup::JobResult& r)
{
    LabelInfo->setText(QStringLiteral("Data saving finished."));
    setWindowTitle(QStringLiteral("Data saving : End."));
    showTargetSize(r);
    if (r.destinationRemovable) {
        Lb3dFinalInfos->setText(QStringLiteral("WARNING...Make a new data saving on REMOVABLE medium."));
        ListBox3->addItem(Lb3dFinalInfos->text());
    }
    UpdateLbExplo();
    if (soundFlag)
        Son(QStringLiteral("sonar.wav"));
    // The end line is added only when the last zip step returned 0.
    if (r.lastZipCode == 0)
        ListBox3->addItem(r.spec + QStringLiteral(" --> Data Saving : End."));
    ListBox3->addItem(QString(122, u'-'));
    showIfNeverClosing();
}

void TForm1::InfosDES_Erreurs(const backup::JobResult& r)
{
    MainUnit& unit = mainUnit();
    setWindowTitle(QStringLiteral("Data saving : Failure or Warning message(s)"));
    if (soundFlag)
        Son(QStringLiteral("error.wav"));
    showTargetSize(r);
    gifAnimate = true;
    Image1->loadPicture(platform::nativePath(unit.programFolder + QStringLiteral("ZipErr.gif")), true);
    // Unchecking auto-close stops the countdown in CloseTimerTimer, unless the run is unwatched,
    // so the failure stays on screen.
    CbAutoClose->setChecked(false);
    WidenForm();
    for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2), static_cast<QWidget*>(LbError),
                       static_cast<QWidget*>(LbFileInUse)})
        w->show();
    show();
    platform::Application::instance()->showApplicationWindow(platform::sw::Show);
    // The messages are set in rising order of seriousness, each replacing the last: files in use,
    // then errors, then no archive created.
    if (r.filesInUse > 0)
        Lb3dFinalInfos->setText(QStringLiteral(" WARNING...File(s) used by an other software."));
    if (r.errors > 0)
        Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! incomplete archive."));
    if (r.lastZipCode == zip::code::NoArchiveCreated) {
        LbFileDest->setFileName(QStringLiteral("The abysmal depths of nothingness..."));
        Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! nonexistent archive ! "));
    }
    UpdateLbExplo();
}

void TForm1::showAllQueriesSummary(const backup::JobResult& r)
{
    GifImageShow(QStringLiteral("ZipRun.gif"), false);
    LbFileRep2Sav->setFileName(QStringLiteral("All Queries "));
    LbFileDest->setFileName(QStringLiteral("Respective Archives"));
    LabelInfo->setText(QStringLiteral("Data saving finished."));
    setWindowTitle(QStringLiteral("ALL Data saving : End of process..."));
    if (!r.failed()) {
        showIfNeverClosing();
        return;
    }
    Image1->loadPicture(platform::nativePath(mainUnit().programFolder + QStringLiteral("ZipErr.gif")), true);
    CbAutoClose->setChecked(false);
    WidenForm();
    if (r.filesInUse > 0)
        Lb3dFinalInfos->setText(QStringLiteral(" WARNING...File(s) used by an other software."));
    if (r.errors > 0)
        Lb3dFinalInfos->setText(QStringLiteral("Press [ CTRL+S ] to identify corrupt data archive."));
    LabelInfo->setText(QStringLiteral("Incomplete backup."));
    setWindowTitle(QStringLiteral("ALL Data saving : Error(s)..."));
    LbFileNbProcess->clear();
    // The failure must be seen, also after a minimised start.
    show();
    platform::Application::instance()->showApplicationWindow(platform::sw::Show);
}

// The counter goes up on every tick, even while auto-close is off. With a delay of 30, the window
// quits on tick 30, and checking the box after tick 30 quits on the next tick.
void TForm1::CloseTimerTimer()
{
    MainUnit& unit = mainUnit();
    ++unit.autoCloseCounter;
    const int left = autoCloseDelay - unit.autoCloseCounter;
    // With no screen (unwatched), the countdown runs whatever the box says, so an unattended run
    // still quits.
    if (!CbAutoClose->isChecked() && !unwatched)
        return;
    setWindowTitle(QStringLiteral("End of data saving process. AutoClose in : ") + QString::number(left) + QStringLiteral(" s"));
    if (left <= 0) {
        CloseTimer->stop();
        BtQuitter3DClick();
    }
}

void TForm1::BtQuitter3DClick()
{
    MainUnit& unit = mainUnit();
    // While a job runs, quitting only offers to cancel it. Any answer but No, including closing
    // the box, cancels, and the window stays open either way.
    if (queryJob->busy()) {
        if (ask(QStringLiteral("Cancel this compression process ?"), platform::MsgType::Warning, platform::MsgButtons::YesNo)
            != platform::MsgResult::No)
            queryJob->cancel();
        return;
    }
    // This flag lets closeEvent accept the final close instead of coming back here.
    m_quitting = true;
    Log(backup::closeLine(Now()));
    // The log file holds every line of this run by now, and those of any other run: the limit
    // applies to it, and a reset takes off the lines counted, not those another run adds
    // meanwhile.
    const bool saved = SaveLog->isChecked() && !unit.logPath.isEmpty();
    // The file is the source of lines only when no lines are still waiting to be written to it;
    // otherwise the in-memory lines are used.
    const bool inFile = saved && m_logUnwritten.isEmpty();
    const QStringList counted = inFile ? backup::loadLogFile(unit.logPath) : logLines();
    QStringList lines = counted;
    const int limit = unit.ini ? settings::read(*unit.ini, settings::general::mainprog::logline)
                               : settings::general::mainprog::logline.defaultValue;
    // trimLogAtQuit may empty the list, which is a reset, and may return a new limit that is
    // stored in the settings.
    const std::optional<int> keptLimit = backup::trimLogAtQuit(lines, limit, perms.l, [this](const QString& question) {
        return ask(question, platform::MsgType::Warning, platform::MsgButtons::YesNo) == platform::MsgResult::Yes;
    });
    if (keptLimit && unit.ini)
        writeSettings([&] { settings::write(*unit.ini, settings::general::mainprog::logline, *keptLimit); });
    const bool reset = lines.isEmpty() && !counted.isEmpty();
    bool logSaved = true;
    if (reset) {
        setLogLines({});
        m_logUnwritten.clear();
        if (saved)
            logSaved = inFile ? backup::removeLogStart(unit.logPath, counted, &m_logError)
                              : backup::saveLogFile(unit.logPath, {}, &m_logError);
    } else if (saved) {
        logSaved = writeLogFile();
    }
    if (!logSaved) {
        platform::Application::instance()->setExitStatus(platform::UnexpectedErrorExit);
        ask(QStringLiteral("The log file could not be saved: ") + m_logError, platform::MsgType::Error, platform::MsgButtons::Ok);
    }

    const bool screenSaverAllowed = unit.ini ? settings::read(*unit.ini, settings::admini::s) : true;
    // The screen saver is switched back on only where StartUp switched it off: the administrator
    // forbade it and it had been active.
    if (!screenSaverAllowed && screenSaverWasActive)
        platform::setScreenSaverActive(true);
    hide();
    platform::Application* app = platform::Application::instance();
    app->showApplicationWindow(platform::sw::Hide);
    if (!unit.iniPath.isEmpty())
        writeSettings([&] { SaveCombo(ComboPath, unit.iniPath, settings::history::HistoryNOParmDir); });
    EjectClose();
    if (unit.ini) {
        writeSettings([&] {
            settings::write(*unit.ini, settings::general::mainprog::top, y());
            settings::write(*unit.ini, settings::general::mainprog::left, x());
        });
    }
    app->terminate();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar goes through the whole quit sequence; only once m_quitting is set
    // does the window really close.
    if (m_quitting) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    BtQuitter3DClick();
}

void TForm1::EjectClose()
{
    if (CbEject->isChecked()) {
        QString& destination = queryJob->run.destination;
        if (destination.isEmpty())
            destination = QStringLiteral("C:\\");
        const QChar letter = destination.at(0).toUpper();
        if (platform::drives().type(letter) == platform::DriveType::Removable) {
            const QString notEjected = backup::ejectAtEnd(letter);
            // ejectAtEnd returns a message only when the eject failed, which also sets exit status
            // 1.
            if (!notEjected.isEmpty()) {
                platform::Application::instance()->setExitStatus(1);
                ask(notEjected, platform::MsgType::Error, platform::MsgButtons::Ok);
            }
        }
    }
    // The shutdown comes after the eject attempt, so the medium is released first.
    if (queryJob->run.options.qw95)
        platform::shutdownMachine();
}

void TForm1::PswTimeClick()
{
    if (!perms.z) {
        setHint(PswTime, kFeatureDeactivated);
        return;
    }
    TFormPswIni dialog(this);
    platform::Dialogs::execModal(&dialog);
}

} // namespace kvr::mainprog
