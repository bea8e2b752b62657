// Writes a profile file from a process of its own, as every program of the system does.
//   ini_writer <file>                   rewrites it forever; the INI test kills it mid-write
//   ini_writer <file> <name> <count>    sets [<name>] k<i>=<i> for each i below count, each time in
//                                       an update that also sets and then deletes [shared] <name>,
//                                       and says i once both are saved
#include "platform/IniFile.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    kvr::platform::TIniFile ini(QString::fromLocal8Bit(argv[1]));
    if (argc >= 4) {
        const QString name = QString::fromLocal8Bit(argv[2]);
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            kvr::platform::TIniFile::Update update(ini);
            ini.WriteString(name, QStringLiteral("k%1").arg(i), QString::number(i));
            ini.WriteString(QStringLiteral("shared"), name, QString::number(i));
            update.commit();
            ini.DeleteKey(QStringLiteral("shared"), name);
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
        return 0;
    }
    std::puts("writing");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        ini.WriteString(QStringLiteral("keep"), QStringLiteral("v"), QString(20000, QChar(u'a' + i % 26)));
        ini.WriteString(QStringLiteral("tail"), QStringLiteral("end"), QStringLiteral("yes"));
    }
}
