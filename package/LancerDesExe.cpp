#include "package/LancerDesExe.h"

#include "platform/DosPath.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>

namespace kvr {

using namespace kvr::platform;

namespace {

constexpr int kNothingStarted = 2;
constexpr quint32 kStartupFlags = 0x41;  // use the show-window field, busy cursor on

StartupInfo startupFor(int showMode)
{
    StartupInfo info;
    info.flags = kStartupFlags;
    switch (showMode) {
    case kShowNormal:
        info.showWindow = sw::Show;
        break;
    case kShowMinimized:
        info.showWindow = sw::Minimize;
        break;
    case kShowMaximized:
        info.showWindow = sw::Maximize;
        break;
    default:
        info.showWindow = sw::Hide;
        break;
    }
    return info;
}

// Notes a request to quit the application while a started program is waited for; the request
// is kept from the event loop, the waiting caller ends the program itself.
class QuitWatch : public QObject {
public:
    QuitWatch()
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }
    bool requested() const { return m_requested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            m_requested = true;
            return true;
        }
        return false;
    }

private:
    bool m_requested = false;
};

// A document name with blanks stays one argument for the associated program.
QString documentArgument(const QString& commandLine)
{
    const QString trimmed = commandLine.trimmed();
    if (trimmed.contains(u' ') && !trimmed.contains(u'"'))
        return u'"' + trimmed + u'"';
    return commandLine;
}

} // namespace

int WinExecAndWait32(const QString& commandLine, int showMode, bool wait, int* exitStatus)
{
    if (exitStatus)
        *exitStatus = -1;
    const QString trimmed = commandLine.trimmed();
    const StartupInfo info = startupFor(showMode);

    QuitWatch quit;
    const StartResult started = startProcess(commandLine, info, wait, [&quit] {
        platform::pumpEvents();
        if (quit.requested() || platform::runEnded())
            std::exit(platform::runExitStatus());
    });
    if (started.started) {
        if (exitStatus && wait && !started.crashed)
            *exitStatus = started.exitCode;
        return 0;
    }

    if (dosExtension(trimmed).toUpper() == QStringLiteral(".LNK"))
        return WinExecAndWait32(ExtractLinkProgAndArg(trimmed), showMode, wait, exitStatus);

    const QString program = associatedProgram(trimmed);
    if (program.isEmpty())
        return kNothingStarted;
    return WinExecAndWait32(program + QStringLiteral("  ") + documentArgument(commandLine), showMode, wait, exitStatus);
}

QString ExtractLinkProgAndArg(const QString& linkFile)
{
    const auto link = readShortcut(linkFile);
    if (!link)
        return {};
    QString text = link->target + QStringLiteral("  ") + link->arguments;
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == u' ')
        ++blanks;
    return text.mid(blanks);
}

int ExecuteFile(const QString& fileName, const QString& params, const QString& /*defaultDir*/, int showCmd)
{
    if (!fileExists(fileName))
        return 0;
    StartupInfo info;
    info.flags = 0x01;
    info.showWindow = showCmd;
    if (!resolveProgram(fileName).isEmpty()) {
        const QString commandLine = u'"' + fileName + u'"' + (params.isEmpty() ? QString() : u' ' + params);
        return startProcess(commandLine, info, false).started ? 42 : kNothingStarted;
    }
    const QString program = associatedProgram(fileName);
    if (program.isEmpty())
        return 31;  // no association
    const QString commandLine = u'"' + program + QStringLiteral("\" \"") + fileName + u'"'
                                + (params.isEmpty() ? QString() : u' ' + params);
    return startProcess(commandLine, info, false).started ? 42 : kNothingStarted;
}

} // namespace kvr
