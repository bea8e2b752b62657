// The main backup program: the program block.
#include "main/FormatDialog.h"
#include "main/GestionDisks.h"
#include "package/LancerDesExe.h"
#include "main/MainUnit.h"
#include "main/Unit1.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kvr;
    using namespace kvr::mainprog;
    platform::chooseGuiPlatform();
    QApplication qtApp(argc, argv);
    platform::Application* app = platform::Application::instance();
    app->setTitle(QStringLiteral("KELVARIS"));

    MainUnit& unit = initialiseMainUnit();
    // Started minimised (by the scheduler): the job runs without showing its window.
    if (unit.showMode == platform::sw::Minimize || unit.showMode == platform::sw::ShowMinNoActive)
        app->showApplicationWindow(unit.showMode);

    TForm1 form;  // hidden until a runner or the launcher shows it
    form.askUser = [&form](const QString& text, platform::MsgType type, platform::MsgButtons buttons) {
        return platform::Dialogs::messageBox(text, QString(), type, buttons, form.isVisible() ? &form : nullptr);
    };
    form.WinExecAndWait32 = [](const QString& commandLine, int showMode, bool wait) {
        return kvr::WinExecAndWait32(commandLine, showMode, wait);
    };
    form.FormatDisk = [](const QString& caption, QChar drive) { return mainprog::FormatDisk(caption, drive); };
    form.FindZip100Drive = [] { return mainprog::FindZip100Drive(); };
    app->setMainForm(&form);

    if (!form.StartUp()) {
        std::fprintf(stderr, "kelvaris: unrecognised argument \"%s\"\n",
                     qPrintable(QCoreApplication::arguments().value(1)));
        return 2;
    }
    return app->run();
}
