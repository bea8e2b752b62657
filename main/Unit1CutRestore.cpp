// The main window's hand-over to the cut and restore windows.
#include "main/Unit1.h"

#include "main/FormCut.h"
#include "main/FormRest.h"

#include "platform/DosPath.h"
#include "platform/FileSystem.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace kvr::mainprog {

void TForm1::SpanFile()
{
    const QString archiveName = platform::dosFileName(run.finalArchive);
    const QString copyPath = QStringLiteral("C:\\") + archiveName;
    // The zip component of the run; F7 outside a run has none yet.
    const int code = ZipMaster1 ? ZipMaster1->CopyFile(run.workArchive, copyPath)
                                : zip::TZipMaster().CopyFile(run.workArchive, copyPath);
    if (code < 0)
        ListBox1->addItem(QStringLiteral("Erreur Span File") + QString::number(code));

    FormCut = new TFormCut(this, this);
    if (arguments.size() > 1) {
        FormCut->EdSourceFile->setText(copyPath);
        FormCut->ComboDestCut->setEditText(job.destination);
    }
    TFormCut* window = FormCut;
    platform::Dialogs::execModal(window);

    job.destination = window->ComboDestCut->currentText();
    ComboPath->setEditText(job.destination);
    UpdateLbExplo();
    if (platform::fileExists(copyPath))
        platform::removeFile(copyPath);
    run.finalArchive = job.destination + archiveName;
}

void TForm1::Restore()
{
    FormRest = new TFormRest(this, this);
    platform::Dialogs::execModal(FormRest);
}

} // namespace kvr::mainprog
