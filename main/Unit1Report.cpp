// The end of a run: the report, the auto-close countdown and the quit sequence.
#include "main/Unit1.h"

#include "package/Clock.h"
#include "package/ComboIniStock.h"
#include "main/FileLabel.h"
#include "package/FonctionsUtiles.h"
#include "main/FormControls.h"
#include "package/FormPswIni.h"
#include "package/settings/General.h"
#include "main/LogRun.h"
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

void TForm1::InfosErreurs()
{
    LbFileNbProcess->clear();
    LabelInfo->clear();
    if (ListBox2->count() == 0 && ListBox1->count() == 0)
        InfosPASErreurs();
    else
        InfosDES_Erreurs();
}

void TForm1::showTargetSize()
{
    // On a floppy the work archive stands for the copy, which reads slowly.
    const QString final = run.finalArchive;
    const bool floppy = !final.isEmpty() && QStringLiteral("AaBb").contains(final.at(0));
    LbFileDest->setFileName(final + QStringLiteral("  [ ") + sTailleFichier(floppy ? run.workArchive : final) + QStringLiteral(" ]"));
}

void TForm1::InfosPASErreurs()
{
    LabelInfo->setText(QStringLiteral("Data saving finished."));
    setWindowTitle(QStringLiteral("Data saving : End."));
    showTargetSize();
    if (run.destinationRemovable) {
        Lb3dFinalInfos->setText(QStringLiteral("WARNING...Make a new data saving on REMOVABLE medium."));
        ListBox3->addItem(Lb3dFinalInfos->text());
    }
    UpdateLbExplo();
    if (soundFlag)
        Son(QStringLiteral("sonar.wav"));
    if (run.lastZipCode == 0)
        ListBox3->addItem(run.spec + QStringLiteral(" --> Data Saving : End."));
    ListBox3->addItem(QString(122, u'-'));
    Log(QStringLiteral("   Info Zip : ") + run.statistics);
    Log(QStringLiteral("-DATA saving finished : Ok"));
    showIfNeverClosing();
}

void TForm1::InfosDES_Erreurs()
{
    MainUnit& unit = mainUnit();
    setWindowTitle(QStringLiteral("Data saving : Failure or Warning message(s)"));
    if (soundFlag)
        Son(QStringLiteral("error.wav"));
    showTargetSize();
    gifAnimate = true;
    Image1->loadPicture(platform::nativePath(unit.programFolder + QStringLiteral("ZipErr.gif")), true);
    CbAutoClose->setChecked(false);
    WidenForm();
    for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2), static_cast<QWidget*>(LbError),
                       static_cast<QWidget*>(LbFileInUse)})
        w->show();
    show();
    platform::Application::instance()->showApplicationWindow(platform::sw::Show);
    if (ListBox2->count() > 0)
        Lb3dFinalInfos->setText(QStringLiteral(" WARNING...File(s) used by an other software."));
    if (ListBox1->count() > 0)
        Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! incomplete archive."));
    if (run.lastZipCode == zip::code::NoArchiveCreated) {
        LbFileDest->setFileName(QStringLiteral("The abysmal depths of nothingness..."));
        Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! nonexistent archive ! "));
    }
    UpdateLbExplo();
    Log(GetMemoryDetails());
    Log(QStringLiteral("-DATA Saving uncomplet : Error(s) detected"));
    if (unit.cancelledByUser)
        Log(QStringLiteral("Premature cancel by user."));
}

void TForm1::CloseTimerTimer()
{
    MainUnit& unit = mainUnit();
    ++unit.autoCloseCounter;
    const int left = autoCloseDelay - unit.autoCloseCounter;
    if (!CbAutoClose->isChecked())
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
    if (ZipMaster1 && ZipMaster1->Busy()) {
        if (ask(QStringLiteral("Cancel this compression process ?"), platform::MsgType::Warning, platform::MsgButtons::YesNo)
            != platform::MsgResult::No) {
            ZipMaster1->Cancel = true;
            unit.cancelledByUser = true;
        }
        return;
    }
    m_quitting = true;
    Log(closeLine(Now()));
    QStringList lines = logLines();
    const int limit = unit.ini ? settings::read(*unit.ini, settings::general::mainprog::logline)
                               : settings::general::mainprog::logline.defaultValue;
    const std::optional<int> keptLimit = trimLogAtQuit(lines, limit, perms.l, [this](const QString& question) {
        return ask(question, platform::MsgType::Warning, platform::MsgButtons::YesNo) == platform::MsgResult::Yes;
    });
    if (keptLimit && unit.ini)
        settings::write(*unit.ini, settings::general::mainprog::logline, *keptLimit);
    setLogLines(lines);
    if (SaveLog->isChecked() && !unit.logPath.isEmpty())
        saveLogFile(unit.logPath, lines);

    const bool screenSaverAllowed = unit.ini ? settings::read(*unit.ini, settings::admini::s) : true;
    if (!screenSaverAllowed && screenSaverWasActive)
        platform::setScreenSaverActive(true);
    hide();
    platform::Application* app = platform::Application::instance();
    app->showApplicationWindow(platform::sw::Hide);
    if (!unit.iniPath.isEmpty())
        SaveCombo(ComboPath, unit.iniPath, settings::history::HistoryNOParmDir);
    EjectClose();
    if (unit.ini) {
        settings::write(*unit.ini, settings::general::mainprog::top, y());
        settings::write(*unit.ini, settings::general::mainprog::left, x());
    }
    app->terminate();
}

void TForm1::closeEvent(QCloseEvent* event)
{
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
        if (job.destination.isEmpty())
            job.destination = QStringLiteral("C:\\");
        const QChar letter = job.destination.at(0).toUpper();
        if (platform::drives().type(letter) == platform::DriveType::Removable)
            platform::ejectMedium(letter);
    }
    if (CbQuitOS->isChecked())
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
