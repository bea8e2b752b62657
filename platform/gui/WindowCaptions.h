#pragma once
// Top-level window captions that the system's programs look for across processes ("KELVARIS",
// "KVR_RUN"), and the request to close such a window, as a Windows program finds a window of
// another program by its caption and sends it the close command.
//
// Each process that publishes a caption keeps one entry file "<pid>.win" (JSON: its pid, its
// local socket and its windows) in the per-user runtime folder $XDG_RUNTIME_DIR/kelvaris (or
// /tmp/kelvaris-<uid> without XDG_RUNTIME_DIR), and listens on the local socket "<pid>.sock"
// beside it. The process holds an exclusive lock on its entry file while it lives; an entry whose
// lock can be taken belongs to a process that died (crashed or killed) and is removed by the next
// search. A close request is delivered through the socket and carried out by the owning process
// when it next handles its events.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kvr::platform {

struct WindowRef {
    qint64 pid = 0;
    int id = 0;  // the window's number inside its process
    QString caption;
};

class WindowCaptions {
public:
    // Publishes a top-level window under its window title (kept up to date) while it exists; a
    // close request closes it as if the user did. Hidden windows are found too.
    static void registerWindow(QWidget* window);
    static void unregisterWindow(QWidget* window);
    // How a close request reaches the program's main window, which the application closes its own
    // way: returns true when it took the window. Without it, every window closes as if the user did.
    static void setMainWindowClose(std::function<bool(QWidget*)> closeMain);

    // Publishes a caption with its own close action (an application window). Returns its id.
    static int registerCaption(const QString& caption, std::function<void()> onCloseRequest);
    static void setCaption(int id, const QString& caption);
    static void unregisterCaption(int id);

    // Windows of live processes of this user with exactly this caption (case-sensitive), this
    // process included. Stale entries met on the way are removed.
    static QList<WindowRef> findWindows(const QString& caption);
    static std::optional<WindowRef> findWindow(const QString& caption);
    static bool windowExists(const QString& caption) { return findWindow(caption).has_value(); }

    // Asks the owning process to close the window; true when the request was delivered.
    static bool requestClose(const WindowRef& window);
    // findWindow + requestClose; false when no such window exists.
    static bool closeWindow(const QString& caption);

    // The runtime folder in use (created with mode 0700 when missing).
    static QString runtimeFolder();
};

} // namespace kvr::platform
