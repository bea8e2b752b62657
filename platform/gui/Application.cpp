/*
 * Sets up the Qt programs' application object: a lazily made singleton, owned by the Qt
 * application, that filters every event of the process to follow hints, the Shift sides and the
 * main form's close. For its lifetime it also ties the dialog service, removable media and window
 * captions to the program. The title is published through WindowCaptions, and a close request for
 * it comes back through closeMainForm(). runProgram() and GuardedApplication::notify() turn
 * escaping exceptions into endOnError(), which records UnexpectedErrorExit; run() and exitStatus()
 * then settle the status, and an unanswered scripted question outranks only non-error endings.
 * Timer wraps a QTimer so that it restarts only when enabling or the interval really changes.
 */
#include "platform/gui/Application.h"

#include "platform/EventPump.h"
#include "platform/RemovableMedia.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Screen.h"
#include "platform/media/UDisks2Media.h"
#include "platform/gui/WindowCaptions.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStatusTipEvent>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <exception>

namespace kvr::platform {

namespace {

// X key symbols for the left and right Shift keys, as nativeVirtualKey() reports them.
constexpr quint32 kXkShiftL = 0xffe1;
constexpr quint32 kXkShiftR = 0xffe2;
constexpr quint32 kScanShiftL = 50;  // X11 / xkb key codes (evdev + 8)
constexpr quint32 kScanShiftR = 62;

// Carries the hint pauses into Qt's tooltip delays.
class HintTimingStyle : public QProxyStyle {
public:
    HintTimingStyle(QStyle* base, int wakeUp, int fallAsleep)
        : QProxyStyle(base), wakeUpDelay(wakeUp), fallAsleepDelay(fallAsleep)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return wakeUpDelay;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return fallAsleepDelay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // The delays are public so that applyHintPause() can change them on the style already
    // installed instead of wrapping it again.
    int wakeUpDelay;
    int fallAsleepDelay;
};

// Reset to null when the object is destroyed, so that instance() makes a new one for a later Qt
// application.
Application* s_instance = nullptr;

} // namespace

namespace {

QtMessageHandler g_nextMessageHandler = nullptr;

// What the platform plugin says it cannot do (the offscreen platform: size hints, window
// flags, ...) is nothing a user can act on: a normal run prints nothing on standard error.
void quietPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Critical and fatal messages always pass. Of the rest, those in a qt.qpa. category, or
    // starting with that plugin phrase, are dropped; everything else goes on to the handler
    // installed before.
    const bool notice = type != QtCriticalMsg && type != QtFatalMsg
        && ((context.category && qstrncmp(context.category, "qt.qpa.", 7) == 0)
            || message.startsWith(QLatin1String("This plugin does not support")));
    if (!notice && g_nextMessageHandler)
        g_nextMessageHandler(type, context, message);
}

} // namespace

void chooseGuiPlatform()
{
    // An explicit QT_QPA_PLATFORM, or either display variable, leaves the choice to Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed once, so calling this again does not chain the filter to itself.
    if (!g_nextMessageHandler)
        g_nextMessageHandler = qInstallMessageHandler(quietPlatformNotices);
}

QString shortHint(const QString& hint)
{
    // Only the first bar splits: "Save|Saves the file" gives "Save" and "Saves the file"; "a|b|c"
    // gives "a" and "b|c".
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(shortHint(hint));
    widget->setStatusTip(longHint(hint));
    // The whole text is kept on the widget so that the event filter can recover it from the status
    // tip alone.
    widget->setProperty("kvrHint", hint);
}

void showWindowAs(QWidget* window, int showWindow)
{
    switch (showWindow) {
    case sw::Hide: window->hide(); break;
    case sw::ShowNormal:
    case sw::Restore: window->showNormal(); break;
    case sw::ShowMinimized:
    case sw::Minimize: window->showMinimized(); break;
    case sw::ShowMinNoActive:
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->showMinimized();
        break;
    case sw::Maximize: window->showMaximized(); break;
    case sw::ShowNoActivate:
    case sw::ShowNA:
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        break;
    default: window->show(); break;
    }
}

Application* Application::instance()
{
    if (!s_instance) {
        Q_ASSERT(QCoreApplication::instance());
        // Parented to the Qt application, so it is deleted with it.
        s_instance = new Application();
    }
    return s_instance;
}

Application::Application() : QObject(QCoreApplication::instance())
{
    // A filter on the application object sees the events of every object in the process, not just
    // those of one window.
    QCoreApplication::instance()->installEventFilter(this);
    // From here on, engines given no questions of their own ask through the dialog service.
    static DialogQuestions service;
    setDefaultQuestions(&service);
    // Real media go through udisks2, as the desktop's own file manager does. Never destroyed:
    // its bus connection must not be closed after the application object is gone.
    static UDisks2Media* media = new UDisks2Media;
    setRemovableMedia(media);
    // The callback answers only for the main form: it closes the form through closeMainForm() and
    // returns true. For any other window it returns false and leaves the request to its caller.
    WindowCaptions::setMainWindowClose([this](QWidget* window) {
        if (!window || window != m_mainForm)
            return false;
        closeMainForm();
        return true;
    });
    // Undoes each registration made here, so that nothing keeps pointing at this object or its
    // title after it is gone.
    connect(this, &QObject::destroyed, [] {
        s_instance = nullptr;
        Dialogs::setApplicationTitle(QString());
        WindowCaptions::setMainWindowClose(nullptr);
        setDefaultQuestions(nullptr);
        setRemovableMedia(nullptr);
    });
}

QString Application::title() const
{
    // The test is isNull, not isEmpty: a title set to an empty string stays empty instead of
    // falling back to the application name.
    return m_title.isNull() ? QCoreApplication::applicationName() : m_title;
}

void Application::setTitle(const QString& title)
{
    m_title = title;
    Dialogs::setApplicationTitle(title);
    // The first call publishes the caption; later calls only rename it under the same id.
    if (m_captionId == 0) {
        m_captionId = WindowCaptions::registerCaption(title, [this] {
            // A main form that refuses to close keeps the program running; without any main form,
            // the request ends the run.
            if (!closeMainForm() && !m_mainForm)
                terminate();
        });
    } else {
        WindowCaptions::setCaption(m_captionId, title);
    }
}

void Application::setMainForm(QWidget* form)
{
    if (m_mainForm)
        m_mainForm->removeEventFilter(this);
    m_mainForm = form;
    if (form) {
        // The program ends when its main form closes, not when a message box closes over
        // hidden windows.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        form->installEventFilter(this);
    }
}

bool Application::closeMainForm()
{
    if (!m_mainForm)
        return false;
    // QWidget::close() returns false when the form's close handler ignored the event.
    if (!m_mainForm->close())
        return false;
    terminate();
    return true;
}

void Application::setHint(const QString& hint)
{
    m_hint = hint;
    Q_EMIT hintChanged(longHint(hint));
}

void Application::setShowHint(bool show)
{
    m_showHint = show;
    if (!show)
        QToolTip::hideText();
}

void Application::setHintPause(int ms)
{
    m_hintPause = ms;
    applyHintPause();
}

void Application::setHintShortPause(int ms)
{
    m_hintShortPause = ms;
    applyHintPause();
}

void Application::applyHintPause()
{
    // Tooltip styles exist only with a QApplication; under a bare QCoreApplication the values are
    // just stored.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (auto* style = dynamic_cast<HintTimingStyle*>(QApplication::style())) {
        style->wakeUpDelay = m_hintPause;
        style->fallAsleepDelay = m_hintShortPause;
        return;
    }
    // The first change wraps a fresh instance of the current style, found by its name; later
    // changes update that wrapper in place.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new HintTimingStyle(base, m_hintPause, m_hintShortPause));
}

void Application::showException(const QString& message)
{
    QString text = message;
    // The period is added only when the last character's code is above '.': "Disk full" gets one,
    // while "Done." and "Stop!" do not.
    if (!text.isEmpty() && text.back() > u'.')
        text += u'.';
    Dialogs::messageBox(text, title(), MsgType::Error, MsgButtons::Ok);
}

bool Application::runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown error"));
    }
    // False tells the caller that the handler did not finish.
    return false;
}

void Application::processMessages() { waitPumping(0); }

int Application::exitStatus() const
{
    if (m_exitStatus == UnexpectedErrorExit)
        return m_exitStatus;  // showing the error offscreen counts as an unanswered question
    // Otherwise an unanswered scripted question outranks any status the program set, such as 1 for
    // a failed run.
    return answers::unexpected() ? UnexpectedQuestionExit : m_exitStatus;
}

void Application::endOnError(const QString& message)
{
    // Only the first error is shown; later ones just keep the status and end the run again.
    if (!m_errorShown) {
        m_errorShown = true;
        showException(message);
    }
    m_exitStatus = UnexpectedErrorExit;
    terminate();
}

namespace {

// Stops an exception that escapes an event handler before it crosses Qt's event loop.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            // notify() returns false for the event, and the run ends through endOnError() instead
            // of the exception crossing Qt's loop.
            Application::instance()->endOnError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Application::instance()->endOnError(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

} // namespace

int runProgram(int& argc, char** argv, const std::function<int()>& body)
{
    chooseGuiPlatform();
    // Constructed on the stack, so the Qt application, and with it the Application singleton
    // parented to it, lives exactly as long as this call.
    GuardedApplication qtApp(argc, argv);
    try {
        const int status = body();
        // An error that reached the boundary while the body went on (in an event handler of a
        // modal window, say) decides the status, whatever the body made of its end.
        return Application::instance()->endedOnError() ? UnexpectedErrorExit : status;
    } catch (const std::exception& e) {
        Application::instance()->endOnError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Application::instance()->endOnError(QStringLiteral("Unknown error"));
    }
    return UnexpectedErrorExit;
}

void Application::terminate() { endRun(); }

bool Application::terminated() const { return runEnded(); }

int Application::run()
{
    // When terminate() was called while the windows were built, for example by a job run from the
    // form's constructor, the loop is skipped altogether.
    if (runEnded())
        return exitStatus();
    const int status = QCoreApplication::exec();
    const int recorded = exitStatus();
    // A recorded nonzero status wins: after setExitStatus(1), a loop that quit with 0 still
    // returns 1.
    return recorded != 0 ? recorded : status;
}

StartupInfo Application::startupInfo() const { return platform::startupInfo(); }

void Application::showApplicationWindow(int showWindow)
{
    // The mode is recorded even when it moves no window.
    m_appWindowState = showWindow;
    // Minimising or restoring the application window carries its forms along; showing or
    // hiding it concerns only its task-bar entry, which Qt does not have apart from the forms.
    const bool minimise = showWindow == sw::ShowMinimized || showWindow == sw::Minimize
                       || showWindow == sw::ShowMinNoActive;
    const bool restore = showWindow == sw::ShowNormal || showWindow == sw::Restore;
    if (!minimise && !restore)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden windows stay hidden, and restoring touches only minimised windows that are
        // visible.
        if (!w->isVisible())
            continue;
        if (minimise)
            w->showMinimized();
        else if (w->isMinimized())
            w->showNormal();
    }
}

bool Application::shiftDown(bool left)
{
    Application* a = instance();
    // The modifier state is queried from the system at the call; the side flags come only from key
    // events this program received.
    if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)) {
        // Sides seen before a focus change must not outlive the key.
        a->m_leftShift = a->m_rightShift = false;
        return false;
    }
    if (!a->m_leftShift && !a->m_rightShift)
        return true;  // side unknown
    return left ? a->m_leftShift : a->m_rightShift;
}

bool Application::shiftLeftDown() { return shiftDown(true); }

bool Application::shiftRightDown() { return shiftDown(false); }

bool Application::ctrlDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

bool Application::altDown()
{
    // GroupSwitchModifier is included so that AltGr counts as Alt.
    return QGuiApplication::queryKeyboardModifiers() & (Qt::AltModifier | Qt::GroupSwitchModifier);
}

QPoint Application::cursorPos() { return QCursor::pos(); }

void Application::setCursorPos(const QPoint& globalPos)
{
    if (noScreen())
        return;
    QCursor::setPos(globalPos);
}

void Application::moveCursorBy(int dx, int dy) { setCursorPos(cursorPos() + QPoint(dx, dy)); }

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::StatusTip: {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // Comparing with the current long hint avoids emitting hintChanged again for a tip already
        // shown. A tip that matches the watched object's stored hint brings back its tooltip part
        // too; any other tip becomes the whole hint.
        if (tip != longHint(m_hint)) {
            const QVariant full = watched->property("kvrHint");
            setHint(full.isValid() && longHint(full.toString()) == tip ? full.toString() : tip);
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            break;
        if (m_showHint) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, QRect(),
                               m_hintHidePause);
        }
        // Returning true consumes the event, so Qt's own tooltip never shows, and with showHint
        // off nothing shows at all. Widgets without a tooltip let the event pass through.
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Shift)
            break;
        const bool down = event->type() == QEvent::KeyPress;
        // Either the key symbol or the scan code identifies a side; a Shift that matches neither
        // leaves both flags unchanged.
        if (key->nativeVirtualKey() == kXkShiftL || key->nativeScanCode() == kScanShiftL)
            m_leftShift = down;
        else if (key->nativeVirtualKey() == kXkShiftR || key->nativeScanCode() == kScanShiftR)
            m_rightShift = down;
        break;
    }
    case QEvent::Close:
        if (watched == m_mainForm && m_mainForm->isVisible()) {
            // The form decides in its own handler whether it closes; look afterwards. A hidden
            // main form is closed through closeMainForm(), which sees the outcome itself.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Gone (deleted on close) or hidden: it closed.
                    if (!m_mainForm || !m_mainForm->isVisible())
                        terminate();
                },
                Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    // QObject's filter returns false, so every event apart from consumed tooltips still reaches
    // its target.
    return QObject::eventFilter(watched, event);
}

// The QTimer is a child of this object and is deleted with it; the Timer starts disabled whatever
// its interval.
Timer::Timer(QObject* parent, int intervalMs) : QObject(parent), m_timer(new QTimer(this)), m_interval(intervalMs)
{
    connect(m_timer, &QTimer::timeout, this, &Timer::timeout);
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void Timer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    update();
}

void Timer::update()
{
    // start() restarts the count, which is why update() runs only when enabling or the interval
    // really changed. A zero or negative interval stops the timer.
    if (m_enabled && m_interval > 0)
        m_timer->start(m_interval);
    else
        m_timer->stop();
}

} // namespace kvr::platform
