#pragma once
// A throw-away X display (Xvfb on a free display number) for end-to-end runs that need real key
// presses in a program's window: the programs show there on the xcb platform, and xdotool types
// into their windows as a person would.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kvr::test {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the display runs; else why not (Xvfb or xdotool missing, the server failed).
    QString problem() const { return m_problem; }
    // The variables that put a program on this display.
    QProcessEnvironment environment() const;

    // The visible window of the process whose title matches the pattern (a regular expression),
    // waited for; empty when none came within the time.
    QString waitForWindow(qint64 pid, const QString& titlePattern, int ms = 30000) const;
    // Gives the window the keyboard focus and presses the keys, one after the other (xdotool's
    // names: "ctrl+r", "alt+F10", "Escape").
    bool press(const QString& window, const QStringList& keys) const;
    QSize windowSize(const QString& window) const;

private:
    int xdotool(const QStringList& arguments, QString* output = nullptr, int ms = 30000) const;

    QProcess m_server;
    QString m_display;
    QString m_problem;
};

} // namespace kvr::test
