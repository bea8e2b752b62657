#pragma once
// A settings file's sections and lines as the programs read them, without the sections named
// (the histories a window keeps whatever becomes of the query it shows).

#include "platform/IniFile.h"

#include <QStringList>

namespace kvr::test {

inline QStringList iniSectionsWithout(const QString& iniPath, const QStringList& skipped)
{
    const platform::TIniFile ini(iniPath);
    QStringList out;
    for (const QString& name : ini.ReadSections())
        if (!skipped.contains(name, Qt::CaseInsensitive))
            out << u'[' + name + u']' << ini.ReadSectionValues(name);
    return out;
}

} // namespace kvr::test
