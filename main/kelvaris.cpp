// The main backup program.
#include "CommandLine.h"
#include "MainUnit.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace kvr::mainprog;
    MainUnit& unit = initialiseMainUnit();
    const QStringList args = QCoreApplication::arguments();
    const QString first = args.size() > 1 ? args.at(1) : QString();
    const Dispatch what = classifyArgument(first, args.size() > 1);
    std::fprintf(stderr, "kelvaris: program folder %s, settings %s\n", qPrintable(unit.programFolder), qPrintable(unit.iniPath));
    switch (what) {
    case Dispatch::Unrecognised:
        std::fprintf(stderr, "kelvaris: unrecognised argument \"%s\"\n", qPrintable(first));
        return 2;
    default:
        // The job runners come with the zip job; until then the start-up ends here.
        std::fprintf(stderr, "kelvaris: start-up done (argument kind %d); jobs are not run yet\n", static_cast<int>(what));
        return 0;
    }
}
