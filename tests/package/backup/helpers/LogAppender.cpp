// Appends numbered lines to a run log one at a time, as a run of the main program does; the log
// test starts two at once. Arguments: the log's path, a tag, how many lines.
#include "package/backup/LogRun.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const QString log = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    for (int i = 0; i < count; ++i) {
        QString error;
        if (!kvr::backup::appendLogFile(log, {QStringLiteral("%1 line %2").arg(tag).arg(i)}, &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
