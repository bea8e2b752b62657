// Rewrites a profile file forever; the INI test kills it mid-write.
#include "platform/IniFile.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    kvr::platform::TIniFile ini(QString::fromLocal8Bit(argv[1]));
    std::puts("writing");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        ini.WriteString(QStringLiteral("keep"), QStringLiteral("v"), QString(20000, QChar(u'a' + i % 26)));
        ini.WriteString(QStringLiteral("tail"), QStringLiteral("end"), QStringLiteral("yes"));
    }
}
