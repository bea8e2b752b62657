/*
 * Finds the companion's settings file by looking through the files actually present in the program
 * folder.
 */
#include "explorer/ExplSettings.h"

#include "package/FonctionsUtiles.h"
#include "package/settings/Sections.h"
#include "platform/Process.h"

#include <QDir>

namespace kvr::explorer {

QString explorerIniPath()
{
    const QDir folder(platform::programFolder());
    const QString product = QLatin1String(settings::ProductIniName);
    // The product INI name is matched without regard to case and returned as spelled on disk; only
    // when no file matches is the companion's own INI name used.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.compare(product, Qt::CaseInsensitive) == 0)
            return CheminProg() + name;
    }
    return CheminProg() + QLatin1String(settings::ExplorerIniName);
}

} // namespace kvr::explorer
