// The program block of `setup`: everything happens in the form's creation handler.
#include "UnitRestore.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setup"));
    QApplication::setQuitOnLastWindowClosed(false);
    kvr::restore::TFormRest form;
    form.FormCreate(QApplication::arguments().mid(1));
    // Back to the message loop once, so that it ends the program with the status the dialog
    // service may have asked for.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
