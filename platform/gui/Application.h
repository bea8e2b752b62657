#pragma once
// The application object the system's programs rely on: the title other programs find them by,
// hints, message pumping, termination, the message loop, timers, the start-up show mode handed
// over by the launch routine, modifier keys and the mouse pointer.
//
// A program block:
//   int main(int argc, char** argv) {
//       return runProgram(argc, argv, [] {           // the program's one exception boundary
//           Application* app = Application::instance();
//           app->setTitle(QStringLiteral("KELVARIS")); // what other programs look for
//           MainForm form; app->setMainForm(&form);    // its creation may already run a whole job
//           return app->run();                         // returns at once after terminate(), and
//       });                                            // with UnexpectedQuestionExit after a
//   }                                                  // failed script

#include "platform/Process.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace kvr::platform {

// The exit status of a program that ended on an error nothing else handled.
constexpr int UnexpectedErrorExit = 5;

// A program's one exception boundary: chooses the platform, makes the application object (which
// also stops what escapes an event handler) and runs the body, which builds the program's windows
// and runs the message loop. An exception that escapes either is shown in an error box and ends
// the program with UnexpectedErrorExit, instead of terminate().
int runProgram(int& argc, char** argv, const std::function<int()>& body);

// Call before constructing QApplication: a program started without any display (no DISPLAY,
// no WAYLAND_DISPLAY, no QT_QPA_PLATFORM) then runs on the offscreen platform instead of
// failing to start.
void chooseGuiPlatform();

// A hint is "tooltip|status-bar text". Without "|" both parts are the whole text; "|text" has
// no tooltip.
QString shortHint(const QString& hint);
QString longHint(const QString& hint);
// Gives a widget its hint: the short part as tooltip, the long part as status tip.
void setHint(QWidget* widget, const QString& hint);

// Shows a window the way a SW_ value asks (sw::Hide, sw::Maximize, ...).
void showWindowAs(QWidget* window, int showWindow);

class Application : public QObject {
    Q_OBJECT
public:
    // The application object of this process (a QApplication must exist).
    static Application* instance();

    // The title is the caption of the program's application window: other programs of the
    // system find it by that caption (WindowCaptions) once a title was set. Until then the
    // title is the executable's name and nothing is published.
    QString title() const;
    void setTitle(const QString& title);

    // The main form: closing it ends the program (and only that: Qt's end at the last closed
    // window is switched off once a main form is set); a close request to the application
    // window closes it.
    QWidget* mainForm() const { return m_mainForm; }
    void setMainForm(QWidget* form);
    // Closes the main form as the user would; true when it closed (the program then ends).
    bool closeMainForm();

    // The current hint (the whole "short|long" text of the control under the mouse, or what
    // setHint() put there). hintChanged carries its long part, for status bars.
    QString hint() const { return m_hint; }
    void setHint(const QString& hint);
    bool showHint() const { return m_showHint; }
    void setShowHint(bool show);
    // Hint timings in ms. The pause applies to Qt's tooltip wake-up delay, the short pause to
    // its fall-asleep delay (within it, moving on to a neighbouring control shows its hint at
    // once) and the hide pause to how long a tooltip stays.
    int hintPause() const { return m_hintPause; }
    void setHintPause(int ms);
    int hintShortPause() const { return m_hintShortPause; }
    void setHintShortPause(int ms);
    int hintHidePause() const { return m_hintHidePause; }
    void setHintHidePause(int ms) { m_hintHidePause = ms; }
    QString helpFile() const { return m_helpFile; }
    void setHelpFile(const QString& file) { m_helpFile = file; }

    // The class library's default error handler: an error box with the application's title and
    // the message (a period added unless it ends in punctuation); the program goes on.
    void showException(const QString& message);
    // Runs an event handler; an exception escaping it is reported by showException and false
    // returned, as the default handler did for exceptions that reached the message loop.
    bool runGuarded(const std::function<void()>& handler);

    // The status the program ends with when no worse one applies (0 until set): a run that
    // failed sets 1. An unanswered question gives UnexpectedQuestionExit, an error that reached
    // the exception boundary UnexpectedErrorExit.
    void setExitStatus(int status) { m_exitStatus = status; }
    // What the exception boundary does: shows the error (once) and ends the program with
    // UnexpectedErrorExit.
    void endOnError(const QString& message);
    bool endedOnError() const { return m_exitStatus == UnexpectedErrorExit; }

    // The event pump's (platform/EventPump.h) handling of the pending events, at once.
    void processMessages();
    // Ends the run (platform::endRun): the message loop ends at its next turn; before the loop
    // runs, run() returns at once.
    void terminate();
    bool terminated() const;
    // The message loop; returns the program's exit status.
    int run();

    // The start-up information handed over by the launch routine, and the state of the
    // application window ("show the application's window with that mode").
    StartupInfo startupInfo() const;
    int applicationWindowState() const { return m_appWindowState; }
    void showApplicationWindow(int showWindow);

    // Modifier keys held at the moment of the call. Left and right Shift are told apart from the
    // key events this program received (X11 / Wayland key symbols or scan codes); when the side
    // is not known, both report a held Shift.
    static bool shiftLeftDown();
    static bool shiftRightDown();
    static bool ctrlDown();
    static bool altDown();  // AltGr included

    // The mouse pointer in screen coordinates; placing it does nothing on the offscreen platform.
    static QPoint cursorPos();
    static void setCursorPos(const QPoint& globalPos);
    static void moveCursorBy(int dx, int dy);

Q_SIGNALS:
    void hintChanged(const QString& longHint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Application();
    static bool shiftDown(bool left);
    void applyHintPause();
    int exitStatus() const;

    QString m_title;
    int m_captionId = 0;
    QPointer<QWidget> m_mainForm;
    QString m_hint;
    bool m_showHint = true;
    int m_hintPause = 500;
    int m_hintShortPause = 50;
    int m_hintHidePause = 2500;
    QString m_helpFile;
    int m_exitStatus = 0;
    bool m_errorShown = false;
    int m_appWindowState = sw::ShowNormal;
    bool m_leftShift = false;
    bool m_rightShift = false;
};

// A timer with the behaviour of the class library's: enabling an enabled timer or setting the
// same interval again does not restart its count; a new interval restarts a running timer.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, int intervalMs = 1000);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_interval; }
    void setInterval(int ms);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

Q_SIGNALS:
    void timeout();

private:
    void update();
    QTimer* m_timer;
    bool m_enabled = false;
    int m_interval;
    int m_tag = 0;
};

} // namespace kvr::platform
