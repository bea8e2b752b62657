// The main window's hand-over to the cut and restore windows.
#include "Unit1.h"

#include "FormCut.h"
#include "FormRest.h"

#include "DosPath.h"
#include "FileSystem.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace kvr::mainprog {

namespace {

// The copy codes of the zip component's file copy that this step tells apart.
int copyArchive(const QString& from, const QString& to)
{
    if (!platform::fileExists(from))
        return -3;
    return platform::copyFile(from, to, false) ? 0 : -2;
}

} // namespace

void TForm1::SpanFile()
{
    const QString archiveName = platform::dosFileName(finalArchive);
    const QString copyPath = QStringLiteral("C:\\") + archiveName;
    const int code = copyArchive(workArchive, copyPath);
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
    finalArchive = job.destination + archiveName;
}

void TForm1::Restore()
{
    FormRest = new TFormRest(this, this);
    platform::Dialogs::execModal(FormRest);
}

} // namespace kvr::mainprog
