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
#include <functional>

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

// Starts through `start`, handling the application's events while the program is waited for; a
// request to quit the application meanwhile ends this program at once.
StartResult startPumping(const std::function<StartResult(const std::function<void()>& pump)>& start)
{
    QuitWatch quit;
    return start([&quit] {
        platform::pumpEvents();
        if (quit.requested() || platform::runEnded())
            std::exit(platform::runExitStatus());
    });
}

// 0 for a program started; with wait, its exit status where it is asked for.
int started(const StartResult& result, bool wait, int* exitStatus)
{
    if (exitStatus && wait && !result.crashed)
        *exitStatus = result.exitCode;
    return 0;
}

} // namespace

int WinExecAndWait32(const QString& commandLine, int showMode, bool wait, int* exitStatus)
{
    if (exitStatus)
        *exitStatus = -1;
    const QString trimmed = commandLine.trimmed();
    const StartupInfo info = startupFor(showMode);
    const StartResult result = startPumping([&](const std::function<void()>& pump) {
        return startProcess(commandLine, info, wait, pump);
    });
    if (result.started)
        return started(result, wait, exitStatus);

    if (dosExtension(trimmed).toUpper() == QStringLiteral(".LNK"))
        return WinExecAndWait32(ExtractLinkProgAndArg(trimmed), showMode, wait, exitStatus);

    const QString program = associatedProgram(trimmed);
    if (program.isEmpty())
        return kNothingStarted;
    return WinExecAndWait32(program + QStringLiteral("  ") + documentArgument(commandLine), showMode, wait, exitStatus);
}

int StartProgramAndWait(const QString& program, const QStringList& arguments, int showMode, bool wait, int* exitStatus)
{
    if (exitStatus)
        *exitStatus = -1;
    const StartupInfo info = startupFor(showMode);
    const StartResult result = startPumping([&](const std::function<void()>& pump) {
        return startProgram(program, arguments, info, wait, pump);
    });
    return result.started ? started(result, wait, exitStatus) : kNothingStarted;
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
    // The file is one word whatever its name holds; only the parameters are a command line's text.
    const QStringList arguments = splitCommandLine(params);
    if (!resolveProgram(fileName).isEmpty())
        return startProgram(fileName, arguments, info, false).started ? 42 : kNothingStarted;
    const QString program = associatedProgram(fileName);
    if (program.isEmpty())
        return 31;  // no association
    return startProgram(program, QStringList{fileName} + arguments, info, false).started ? 42 : kNothingStarted;
}

} // namespace kvr
