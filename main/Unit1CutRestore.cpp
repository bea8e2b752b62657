// The main window's hand-over to the cut and restore windows.
#include "main/Unit1.h"

#include "package/cut/FormCut.h"
#include "main/FormRest.h"

#include "platform/gui/Application.h"

#include <QComboBox>
#include <QLineEdit>

namespace kvr::mainprog {

// The cut window is pre-filled only when the program was started with arguments. Once it closes,
// its destination box is copied into the main path box, and a value is returned whatever the user
// did there.
std::optional<QString> TForm1::cutIntoVolumes(const QString& copyPath, const QString& destination)
{
    FormCut = new TFormCut(this, this);
    if (arguments.size() > 1) {
        FormCut->EdSourceFile->setText(copyPath);
        FormCut->ComboDestCut->setEditText(destination);
    }
    TFormCut* window = FormCut;
    platform::Dialogs::execModal(window);

    const QString chosen = window->ComboDestCut->currentText();
    ComboPath->setEditText(chosen);
    UpdateLbExplo();
    return chosen;
}

void TForm1::addError(const QString& line) { queryJob->out.error(line); }

void TForm1::Restore()
{
    const int failedBefore = TFormRest::FailedRestores();
    FormRest = new TFormRest(this, this);
    platform::Dialogs::execModal(FormRest);
    // The restore window keeps a failure counter shared by all its instances; comparing it before
    // and after sets exit status 1 only for failures in this window.
    if (TFormRest::FailedRestores() > failedBefore)
        platform::Application::instance()->setExitStatus(1);
}

} // namespace kvr::mainprog
