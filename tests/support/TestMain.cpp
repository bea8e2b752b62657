// Test entry point: a QApplication and the system's application object exist for every test
// (widgets, timers, the event loop, the dialog service as the default questions), on the
// offscreen platform unless the environment chose another. Every test must leave the dialog
// service as it found it: no question without an answer, no scripted answer left over.
#include "platform/EventPump.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/TestGuard.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

class DialogScriptListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        using kvr::platform::Dialogs;
        const QStringList left = Dialogs::pendingAnswers();
        const bool unexpected = Dialogs::unexpectedQuestion();
        Dialogs::resetScript();
        kvr::platform::resetRun();
        // Reported as a failure of the next test would be confusing: fail this one instead.
        if (unexpected)
            ADD_FAILURE() << info.name() << ": a question was asked that no answer was scripted for";
        if (!left.isEmpty())
            ADD_FAILURE() << info.name() << ": scripted answers left unused: " << left.join(u',').toStdString();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvr::platform::Application::instance();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DialogScriptListener);
    kvr::test::installTestGuard();
    return RUN_ALL_TESTS();
}
