/*
 * Defines the shared default names. The backup folder name comes from the default of the lnkstart
 * setting, the icon library name from the settings, and the rest are fixed text.
 */
#include "package/Lg_Kvr.h"

#include "package/settings/General.h"
#include "package/settings/Sections.h"

namespace kvr {

QString NameRepSauvegarde = settings::defaultOf(settings::general::shared::lnkstart);
QString IconeDefautN = QLatin1String(settings::IconLibraryName);
QString LnkNameRestSpan = QStringLiteral("Restoring multi-DSK");
QString LnkNameKvrCfg = QStringLiteral("KELVARIS Config.lnk");
QString LnkNameAll = QStringLiteral("ALL Queries");
QString LnkNameKvrPro = QStringLiteral("Query file KVR");
QString NameZipFileDefault = QStringLiteral("NoName");
QString LogFileName = QStringLiteral("KVRLogrun.txt");

} // namespace kvr
