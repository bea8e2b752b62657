// The file-manager companion: the program block. Each start does one thing, chosen by its first
// argument, and then ends.
#include "explorer/ExplAboutBox.h"
#include "explorer/ExplCommandLine.h"
#include "explorer/FolderWindow.h"
#include "explorer/MainForm.h"
#include "explorer/ShellVerbs.h"
#include "platform/NameBytes.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/plain/Usage.h"

#include <QRegularExpression>

namespace {

// Printed by answersHelp for -h or --help. The statuses it lists come from the branches below:
// ended(), the archive window's run, or RunFolderWindow.
constexpr const char* kUsage = R"(Usage: kvr_expl [#DEL#! | [-! | -&]<archive>.zip | [-! | -&]<program>.exe | -#<folder>]
The file-manager companion.
  (no argument)         installs its file-manager actions ("Files To Zip", "Exe To Zip",
                        "Zip To Exe", "Zip To Files") and shows its about box
  #DEL#!                removes the actions it installed
  <archive>.zip         opens the archive window on a zip archive or self-extracting program
  <program>.exe         (-! on its extraction page, -& on its conversion page)
  -#<folder>            opens the folder window: zips the folder and copies the archive
  -h, --help            shows this text, changing nothing
Exit status: 0 done, 1 failed, 3 a question nobody answered, 5 an unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    // Help is answered before runProgram, so no application, registry or window is touched, and
    // the status is 0.
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    using namespace kvr;
    using namespace kvr::explorer;
    using platform::Dialogs;
    // main returns what runProgram returns. Each branch of the lambda ends with an int status.
    return platform::runProgram(argc, argv, [&argc, argv] {
        platform::Application* app = platform::Application::instance();
        app->setTitle(QStringLiteral("KVR_EXPLO"));
        app->setHelpFile(QStringLiteral("kelvaris.hlp"));

        // By their bytes: a folder whose name is not UTF-8 is named as the file system has it.
        const Start start = dispatch(platform::argumentsOf(argc, argv));
        // Must be called after the branch's dialogs have closed. A dialog that met no answer turns
        // the outcome into UnexpectedQuestionExit; otherwise the status is 0, whatever the branch
        // achieved.
        const auto ended = [] { return Dialogs::unexpectedQuestion() ? platform::UnexpectedQuestionExit : 0; };
        switch (start.action) {
        case StartAction::InstallVerbs: {
            platform::Registry registry;
            // InstallVerbs' result is ignored, so the about box shows even when a registry write
            // failed. Only a Yes in the warning box makes ours the .zip program; any other answer
            // keeps the current class.
            InstallVerbs(registry, platform::programPath(), [](const QString& question) {
                return Dialogs::messageBox(question, QString(), platform::MsgType::Warning, platform::MsgButtons::YesNo)
                       == platform::MsgResult::Yes;
            });
            TEXPL_AboutBox about;
            Dialogs::execModal(&about);
            return ended();
        }
        case StartAction::RemoveVerbs: {
            platform::Registry registry;
            // The confirmation appears only when every deletion succeeded. A failed removal ends
            // silently, still with ended()'s status.
            if (RemoveVerbs(registry))
                Dialogs::messageBox(QStringLiteral("Shell association DEactivated."), QStringLiteral("Info"),
                                    platform::MsgType::Information, platform::MsgButtons::Ok);
            return ended();
        }
        case StartAction::ArchiveWindow: {
            // The form lives on this stack frame, so it must outlast app->run() below.
            TMainForm form(start.argument);
            app->setMainForm(&form);
            // A script that goes on with the window's own controls drives it once its archive is
            // listed (the answers before are the opening's questions).
            QObject::connect(
                &form, &TMainForm::listed, &form,
                [&form] {
                    // The first pending answer decides. For example "  click:Zip" matches the
                    // pattern and hands the window to the script, while "yes" does not and leaves
                    // it to the user. SingleShotConnection limits this to the first listing.
                    const QStringList pending = Dialogs::pendingAnswers();
                    const QRegularExpression control(QStringLiteral("^\\s*(set|check|click):"));
                    if (!pending.isEmpty() && control.match(pending.first()).hasMatch())
                        Dialogs::driveMainWindow(&form);
                },
                Qt::SingleShotConnection);
            form.show();
            // Blocks until the window closes; the application's status becomes the program's.
            return app->run();
        }
        case StartAction::FolderWindow:
            return RunFolderWindow(start.argument);
        }
        // Reached only by an action the switch does not name.
        return 0;
    });
}
