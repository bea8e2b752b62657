#pragma once
// A throw-away X display (Xvfb on a free display number) for end-to-end runs that need real key
// presses in a program's window: the programs show there on the xcb platform, and xdotool types
// into their windows as a person would.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
    // other than `shown` (the one before it, which may take a moment to go), waited for; empty
    // when none came within the (scaled) time. pid 0: of any process.
    QString waitForWindow(qint64 pid, const QString& titlePattern, int ms = 120000, const QString& shown = {}) const;
    // The windows shown now with their titles, for a message saying what a wait saw instead.
    QString shownWindows() const;
    // Gives the window the keyboard focus and presses the keys, one after the other (xdotool's
    // names: "ctrl+r", "alt+F10", "Escape").
    bool press(const QString& window, const QStringList& keys) const;
    QSize windowSize(const QString& window) const;
    // What the screen shows now (the server's frame buffer); null when it cannot be read.
    QImage screen() const;

private:
    int xdotool(const QStringList& arguments, QString* output = nullptr, int ms = 60000) const;

    QTemporaryDir m_frameBuffer;
    QProcess m_server;
    QString m_display;
    QString m_problem;
};

} // namespace kvr::test
