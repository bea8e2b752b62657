// The program block of `setup`: everything happens in the form's creation handler, which ends
// the program; the message loop then returns at once.
#include "restore/UnitRestore.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return kvr::platform::runProgram(argc, argv, [] {
        kvr::platform::Application* app = kvr::platform::Application::instance();
        kvr::platform::DialogQuestions questions;
        kvr::restore::TFormRest form(questions);
        form.FormCreate(QApplication::arguments().mid(1));
        const int status = app->run();
        return status != 0 ? status : form.ExitStatus();
    });
}
