// A child program built on the platform layer: reports, as the system's programs see them, the
// start-up information it was handed and its program folder, appended to KVR_TEST_REPORT.
#include "platform/Process.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const kvr::platform::StartupInfo info = kvr::platform::startupInfo();
    QFile report(qEnvironmentVariable("KVR_TEST_REPORT"));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Append))
        return 99;
    const QString text = QStringLiteral("flags=%1\nshow=%2\nfolder=%3\npath=%4\n")
                             .arg(info.flags)
                             .arg(info.showWindow)
                             .arg(kvr::platform::programFolder(), kvr::platform::programPath());
    report.write(text.toUtf8());
    return 0;
}
