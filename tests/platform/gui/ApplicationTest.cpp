/*
 * Tests the GUI application layer in this process against Application::instance(). It covers
 * splitting a hint into tooltip and status parts, following the control under the mouse into the
 * application hint, tooltip delays, choosing the GUI platform without a display, modifier key
 * state, window show modes, the error box around guarded code, and a timer with an enabled flag.
 * Tests that need a program of their own, such as reading the launcher's show mode, closing the
 * main form or ending on an escaped exception, start a helper through runHelper with chosen
 * environment variables and check its exit code and output.
 */
#include "platform/gui/Application.h"

#include "platform/gui/Dialogs.h"
#include "tests/platform/gui/HelperProcess.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <stdexcept>

using namespace kvr::platform;
using kvr::test::runHelper;

namespace {

// Calls back for every widget shown while it lives.
class ShowWatcher : public QObject {
public:
    // Installed on the application, so the Show events of every widget pass through it; Qt drops
    // the filter when the watcher is destroyed, which limits it to its block.
    explicit ShowWatcher(std::function<void(QObject*)> onShow) : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_onShow(watched);
        // Returning false lets the Show event go on to the widget.
        return false;
    }

private:
    std::function<void(QObject*)> m_onShow;
};

struct HintCase {
    const char* hint;
    const char* tooltip;
    const char* status;
};

// A hint splits at its first bar only: the tooltip is the part before it and the status is the
// rest, which may still hold bars, so 'a|b|c' gives 'a' and 'b|c'. A hint without a bar gives its
// whole text to both, and setHint stores the same two parts on the widget.
TEST(HintTest, SplitsAtTheFirstBar)
{
    const HintCase cases[] = {
        {"Browse", "Browse", "Browse"},
        {"|Del history.", "", "Del history."},
        {"PassWord|Type the password", "PassWord", "Type the password"},
        {"a|b|c", "a", "b|c"},
        {"Tip|", "Tip", ""},
        {"", "", ""},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.hint);
        const QString hint = QString::fromUtf8(c.hint);
        EXPECT_EQ(shortHint(hint), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(longHint(hint), QString::fromUtf8(c.status));
        QLabel w;
        setHint(&w, hint);
        EXPECT_EQ(w.toolTip(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(w.statusTip(), QString::fromUtf8(c.status));
    }
}

// An Enter event on a control with a hint sets the application hint to the whole hint and signals
// only its long part. Leave clears both, and setting a hint on the application directly also
// signals its long part.
TEST(HintTest, ControlUnderTheMouseBecomesTheApplicationsHint)
{
    Application* app = Application::instance();
    QWidget window;
    auto* label = new QLabel(QStringLiteral("x"), &window);
    setHint(label, QStringLiteral("Browse|Choose the file to cut"));
    window.show();
    QSignalSpy spy(app, &Application::hintChanged);

    // The event is sent straight to the label, so no real pointer movement is involved.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(label, &enter);
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("Choose the file to cut"));
    EXPECT_EQ(app->hint(), QStringLiteral("Browse|Choose the file to cut"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
    EXPECT_EQ(spy.last().at(0).toString(), QString());
    EXPECT_EQ(app->hint(), QString());

    app->setHint(QStringLiteral("Short|Long"));
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("Long"));
}

// With hints off, a ToolTip help event shows no tooltip. With hints on, it shows only the part
// before the bar.
TEST(HintTest, TooltipShowsTheShortPartOnlyWhileHintsAreOn)
{
    Application* app = Application::instance();
    QWidget window;
    auto* label = new QLabel(QStringLiteral("x"), &window);
    setHint(label, QStringLiteral("Tip text|Status text"));
    window.show();

    app->setShowHint(false);
    QHelpEvent off(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(label, &off);
    EXPECT_FALSE(QToolTip::isVisible());

    app->setShowHint(true);
    app->setHintHidePause(5000);
    QHelpEvent on(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(label, &on);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Tip text"));
    // The tooltip is global, so it is hidden before the next test.
    QToolTip::hideText();
}

// The hint pause becomes the style's tooltip wake-up delay and the short pause its fall-asleep
// delay. Changing one pause leaves the values of the others as they were.
TEST(HintTest, PausesBecomeTheTooltipDelays)
{
    Application* app = Application::instance();
    app->setHintPause(1000);
    app->setHintShortPause(1000);
    app->setHintHidePause(5000);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1000);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 1000);
    app->setHintPause(700);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 700);
    EXPECT_EQ(app->hintPause(), 700);
    EXPECT_EQ(app->hintShortPause(), 1000);
    EXPECT_EQ(app->hintHidePause(), 5000);
    app->setHintShortPause(300);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 300);
}

TEST(ApplicationTest, TitleDefaultsToTheProgramName)
{
    // Setting a title would publish it; the tests of window captions do that.
    EXPECT_EQ(Application::instance()->title(), QCoreApplication::applicationName());
}

struct ShowModeCase {
    const char* value;  // nullptr: not set
    const char* expected;
};

// KVR_SHOWMODE holds flags and a show command joined by a comma, and the helper prints what it
// read. A missing value, one without a comma, or one with a part that is not a number makes the
// whole value fall back to flags 0 and show 1; '65,x' does not keep its 65.
TEST(ApplicationTest, StartupShowModeHandedOverByTheLauncher)
{
    const ShowModeCase cases[] = {
        {"65,6", "flags=65 show=6\n"},   {"65,7", "flags=65 show=7\n"}, {"65,0", "flags=65 show=0\n"},
        {"1,3", "flags=1 show=3\n"},     {nullptr, "flags=0 show=1\n"},   {"garbage", "flags=0 show=1\n"},
        {"65,x", "flags=0 show=1\n"},
    };
    for (const ShowModeCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const auto r = runHelper({QStringLiteral("showmode")},
                                 {{QStringLiteral("KVR_SHOWMODE"), c.value ? QString::fromLatin1(c.value) : QString()}});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, QString::fromLatin1(c.expected));
    }
}

// chooseGuiPlatform sets QT_QPA_PLATFORM to offscreen only when neither DISPLAY nor
// WAYLAND_DISPLAY is set and no platform is chosen yet. A platform that is already set, here xcb,
// is kept.
TEST(ApplicationTest, ProgramWithoutDisplayFallsBackToOffscreen)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "offscreen"},
        {":0", nullptr, nullptr, ""},
        {nullptr, "wayland-0", nullptr, ""},
        {nullptr, nullptr, "xcb", "xcb"},
    };
    // The three variables belong to the whole test process, so they are saved first and restored
    // at the end, unset again if they were unset.
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    QByteArray saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    for (const Case& c : cases) {
        const char* values[] = {c.display, c.wayland, c.platform};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
        chooseGuiPlatform();
        // An expected empty value means the variable stays unset, since qgetenv gives an empty
        // array for a missing variable.
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.expected));
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
    }
}

// The modifier queries must follow key events delivered to the shown window, starting with nothing
// held down.
TEST(ApplicationTest, ModifierKeys)
{
    QWidget w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kvr::test::patient(30000)));
    // Keys go to the window handle, which exists once the widget is shown and exposed.
    QWindow* window = w.windowHandle();
    EXPECT_FALSE(Application::ctrlDown());
    EXPECT_FALSE(Application::shiftLeftDown());
    EXPECT_FALSE(Application::shiftRightDown());

    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(Application::ctrlDown());
    EXPECT_FALSE(Application::altDown());
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(Application::ctrlDown());

    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(Application::altDown());
    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);

    // Shift whose side is not known counts for both sides.
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(Application::shiftLeftDown());
    EXPECT_TRUE(Application::shiftRightDown());
    // The right Shift key as X11 reports it (the modifier state from before the press).
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 62, 0xffe2, 0);
    // Sent straight to the widget with no Shift modifier, this press makes only the right side
    // count as held.
    QCoreApplication::sendEvent(&w, &right);
    EXPECT_FALSE(Application::shiftLeftDown());
    EXPECT_TRUE(Application::shiftRightDown());
    // One release clears both sides.
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(Application::shiftLeftDown());
    EXPECT_FALSE(Application::shiftRightDown());
}

// Under the offscreen platform, placing the cursor or moving it relatively leaves cursorPos
// unchanged; the assertion stops the test on any other platform.
TEST(ApplicationTest, MousePlacementIsANoOpOffscreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const QPoint before = Application::cursorPos();
    Application::setCursorPos(before + QPoint(40, 30));
    Application::moveCursorBy(8, 8);
    EXPECT_EQ(Application::cursorPos(), before);
}

// showWindowAs turns each show command into visibility and window state: the show commands give a
// plain visible window, Maximize and both minimising commands give visible windows in those
// states, and Hide leaves the window hidden.
TEST(ApplicationTest, ShowWindowAsTheShowModeAsks)
{
    struct Case {
        int sw;
        bool visible;
        Qt::WindowStates state;
    };
    const Case cases[] = {
        {sw::ShowNormal, true, Qt::WindowNoState},     {sw::Show, true, Qt::WindowNoState},
        {sw::Maximize, true, Qt::WindowMaximized},     {sw::Minimize, true, Qt::WindowMinimized},
        {sw::ShowMinNoActive, true, Qt::WindowMinimized}, {sw::Hide, false, Qt::WindowNoState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        QWidget w;
        showWindowAs(&w, c.sw);
        EXPECT_EQ(w.isVisible(), c.visible);
        EXPECT_EQ(w.windowState(), c.state);
    }
}

// Minimising the application window also minimises an open form, and ShowNormal restores it;
// applicationWindowState reports the last command given.
TEST(ApplicationTest, ApplicationWindowMinimisedCarriesTheFormsAlong)
{
    Application* app = Application::instance();
    QWidget form;
    form.show();
    app->showApplicationWindow(sw::Minimize);
    EXPECT_EQ(app->applicationWindowState(), sw::Minimize);
    EXPECT_TRUE(form.isMinimized());
    app->showApplicationWindow(sw::ShowNormal);
    EXPECT_FALSE(form.isMinimized());
    app->showApplicationWindow(sw::Show);
    EXPECT_EQ(app->applicationWindowState(), sw::Show);
}

// In the helper, the main form shows a box that KVR_ANSWERS answers with ok, then the form closes
// and the program ends with status 0. The output order box, closing, ended shows that answering
// the box did not end the program.
TEST(ApplicationTest, ClosingTheMainFormEndsTheProgramAndNothingElseDoes)
{
    const auto r = runHelper({QStringLiteral("mainform")}, {{QStringLiteral("KVR_ANSWERS"), QStringLiteral("ok")}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("box\nclosing\nended\n"));
}

// runGuarded catches the exception, shows its text in a Critical box and returns false. A period
// is added to the text, while text already ending in . or ! is shown as it is. A body that returns
// normally gives true.
TEST(ApplicationTest, DefaultErrorHandlerShowsTheMessageAndGoesOn)
{
    struct Case {
        const char* thrown;
        const char* shown;
    };
    const Case cases[] = {
        {"Unable to write to C:\\x.ini", "Unable to write to C:\\x.ini."},
        {"'12a' is not a valid integer value.", "'12a' is not a valid integer value."},
        {"Stop!", "Stop!"},
    };
    Application* app = Application::instance();
    for (const Case& c : cases) {
        // Each round starts from an empty script and must consume its single ok answer.
        Dialogs::resetScript();
        QString shownText;
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        // Records the text and icon of the message box shown during the round.
        ShowWatcher watcher([&](QObject* o) {
            if (auto* box = qobject_cast<QMessageBox*>(o)) {
                shownText = box->text();
                shownIcon = box->icon();
            }
        });
        Dialogs::pushAnswer(QStringLiteral("ok"));
        EXPECT_FALSE(app->runGuarded([&] { throw std::runtime_error(c.thrown); }));
        EXPECT_EQ(shownText, QString::fromLatin1(c.shown));
        EXPECT_EQ(shownIcon, QMessageBox::Critical);
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    }
    EXPECT_TRUE(app->runGuarded([] {}));
    Dialogs::resetScript();
}

// A Timer starts disabled, keeps its tag, and ticks only while enabled.
TEST(TimerTest, TicksWhileEnabledAndKeepsItsTag)
{
    Timer timer(nullptr, 10);
    timer.setTag(15);
    EXPECT_EQ(timer.tag(), 15);
    EXPECT_FALSE(timer.enabled());
    QSignalSpy spy(&timer, &Timer::timeout);
    timer.setEnabled(true);
    EXPECT_TRUE(spy.wait(kvr::test::patient(5000)));
    timer.setEnabled(false);
    const int ticks = spy.count();
    // After disabling, no tick may arrive within the next 50 ms.
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), ticks);
    timer.setInterval(0);  // an interval of 0 never ticks, even when enabled
    timer.setEnabled(true);
    EXPECT_FALSE(spy.wait(100));
}

} // namespace

// An exception that escapes a program's body or one of its event handlers ends it with the error
// box and the error status, not with terminate().
TEST(ApplicationTest, TheExceptionBoundaryEndsTheProgramWithTheErrorStatus)
{
    // An exception from the program's body and one from an event handler must both end the helper
    // with UnexpectedErrorExit. Neither run may print 'not ended' or mention terminate on standard
    // error.
    for (const char* mode : {"throw-in-body", "throw-in-handler"}) {
        const auto r = runHelper({QString::fromLatin1(mode)}, {{QStringLiteral("KVR_ANSWERS"), QStringLiteral("ok")}});
        ASSERT_TRUE(r.finished) << mode;
        EXPECT_EQ(r.exitCode, kvr::platform::UnexpectedErrorExit) << mode << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("not ended"))) << mode;
        EXPECT_FALSE(r.err.contains(QStringLiteral("terminate"))) << mode << r.err.toStdString();
    }
    // Unanswered, the box's text goes to standard error.
    const auto r = runHelper({QStringLiteral("throw-in-handler")}, {{QStringLiteral("KVR_ANSWERS"), QStringLiteral(" ")}});
    // With KVR_ANSWERS holding only a blank, the status is still UnexpectedErrorExit, and the
    // error text appears with its added period.
    EXPECT_EQ(r.exitCode, kvr::platform::UnexpectedErrorExit);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Unable to write to C:\\kvr.ini."))) << r.err.toStdString();
}
