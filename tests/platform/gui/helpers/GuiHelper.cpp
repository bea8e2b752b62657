// A second process for the GUI platform tests.
//   kvr_gui_helper ask           asks a fixed row of questions, prints the answers, ends by itself
//   kvr_gui_helper ask-in-loop   the same from inside the running message loop
//   kvr_gui_helper showmode      prints the start-up information it received
//   kvr_gui_helper caption <t>   publishes a hidden main window titled <t> until asked to close
//   kvr_gui_helper title <t>     publishes the application title <t> until asked to close
//   kvr_gui_helper mainform      shows a box over a hidden main form, then closes the form
//   kvr_gui_helper spawn         asks one question, then runs "kvr_gui_helper ask" as a child
//   kvr_gui_helper throw-in-body, throw-in-handler
//                                an exception escapes the program's body or an event handler
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowCaptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace kvr::platform;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void askAll()
{
    const MsgResult save = Dialogs::messageBox(QStringLiteral("Save the changes?"), QStringLiteral("Helper"),
                                               MsgType::Confirmation, MsgButtons::YesNoCancel);
    say(QStringLiteral("box=%1").arg(int(save)));
    const auto password = Dialogs::inputBox(QStringLiteral("Helper"), QStringLiteral("Password"), {}, true);
    say(QStringLiteral("input=%1").arg(password ? *password : QStringLiteral("<cancel>")));
    const MsgResult copy = Dialogs::messageBox(QStringLiteral("Too big for the disk."), QStringLiteral("Helper"),
                                               MsgType::Warning, MsgButtons::YesCancelAbortRetry);
    say(QStringLiteral("copy=%1").arg(int(copy)));

    QDialog form;
    form.setWindowTitle(QStringLiteral("Form"));
    auto* name = new QLineEdit(&form);
    name->setObjectName(QStringLiteral("EdName"));
    auto* autoClose = new QCheckBox(&form);
    autoClose->setObjectName(QStringLiteral("CbAutoClose"));
    auto* go = new QPushButton(QStringLiteral("Go"), &form);
    go->setObjectName(QStringLiteral("Go"));
    QObject::connect(go, &QPushButton::clicked, &form, &QDialog::accept);
    const int result = Dialogs::execModal(&form);
    say(QStringLiteral("form=%1 name=%2 auto=%3").arg(result).arg(name->text()).arg(autoClose->isChecked() ? 1 : 0));
}

int publish(QApplication& app, const QString& mode, const QString& caption)
{
    QWidget main;
    Application* a = Application::instance();
    a->setMainForm(&main);
    if (mode == QLatin1String("caption")) {
        main.setWindowTitle(caption);
        WindowCaptions::registerWindow(&main);
    } else {
        a->setTitle(caption);
    }
    // A helper nobody closes must not outlive the test.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(5); });
    say(QStringLiteral("ready"));
    const int status = a->run();
    say(QStringLiteral("closed"));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (first.startsWith(QLatin1String("throw-in-")))
        return runProgram(argc, argv, [first] {
            const auto fail = [] { throw std::runtime_error("Unable to write to C:\\kvr.ini"); };
            if (first == QLatin1String("throw-in-body"))
                fail();
            QTimer::singleShot(0, fail);
            QTimer::singleShot(10000, [] {
                say(QStringLiteral("not ended"));
                QCoreApplication::exit(0);
            });
            return Application::instance()->run();
        });
    chooseGuiPlatform();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    Application* a = Application::instance();

    if (mode == QLatin1String("ask")) {
        askAll();
        // A job pumping messages notices an unanswered question.
        a->processMessages();
        say(QStringLiteral("terminated=%1").arg(a->terminated() ? 1 : 0));
        QTimer::singleShot(0, a, [a] { a->terminate(); });
        return a->run();
    }
    if (mode == QLatin1String("ask-in-loop")) {
        QTimer::singleShot(0, a, [] { askAll(); });
        // Without the unexpected-question exit the loop ends normally here.
        QTimer::singleShot(3000, a, [a] { a->terminate(); });
        return a->run();
    }
    if (mode == QLatin1String("showmode")) {
        const StartupInfo info = a->startupInfo();
        say(QStringLiteral("flags=%1 show=%2").arg(info.flags).arg(info.showWindow));
        return 0;
    }
    if (mode == QLatin1String("spawn")) {
        const MsgResult r = Dialogs::messageBox(QStringLiteral("Start the child?"), QStringLiteral("Helper"),
                                                MsgType::Confirmation, MsgButtons::YesNo);
        say(QStringLiteral("box=%1").arg(int(r)));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("ask")});
        child.waitForFinished(30000);
        say(QStringLiteral("child=%1").arg(child.exitCode()));
        return 0;
    }
    if (mode == QLatin1String("mainform")) {
        QWidget main;
        a->setMainForm(&main);
        QTimer::singleShot(0, a, [&main, a] {
            Dialogs::showMessage(QStringLiteral("Data saving automation INACTIVATED"));
            say(QStringLiteral("box"));
            // Still running after the box closed over no visible window: the main form ends it.
            QTimer::singleShot(50, a, [&main] {
                say(QStringLiteral("closing"));
                main.show();
                main.close();
            });
        });
        QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(5); });
        const int status = a->run();
        say(QStringLiteral("ended"));
        return status;
    }
    if (mode == QLatin1String("caption") || mode == QLatin1String("title"))
        return publish(app, mode, args.value(2));
    return 2;
}
