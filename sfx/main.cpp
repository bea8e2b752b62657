// ZipSFX.bin: the stub of the self-extracting programs the zip component writes. The program
// file is stub + settings + zip; see SfxRunner.
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "sfx/SfxRunner.h"
#include "zip/SfxLayout.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char** argv)
{
    // Without a display (a "!" program run by a script, say) the run goes on without windows
    // instead of ending at the first one; runProgram chooses the platform.
    return kvr::platform::runProgram(argc, argv, [] {
        const QString self = QCoreApplication::applicationFilePath();
        const auto settings = kvr::zip::readSfxSettings(self);
        if (settings && !settings->icon.isEmpty()) {
            QPixmap icon;
            if (icon.loadFromData(settings->icon))
                QApplication::setWindowIcon(QIcon(icon));
        }
        // Through the system's dialog service, so runs can be scripted (KVR_ANSWERS).
        kvr::platform::DialogQuestions questions;
        const int code = kvr::sfx::runSfx(self, settings, questions);
        // A scripted run that ran out of answers failed, whatever the extraction did.
        return kvr::platform::answers::unexpected() ? kvr::sfx::exitcode::Errors : code;
    });
}
