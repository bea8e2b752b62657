#include "package/Lg_Kvr.h"

namespace kvr {

QString NameRepSauvegarde = QStringLiteral("Data Saving\\");
QString IconeDefautN = QStringLiteral("icones.dll");
QString LnkNameRestSpan = QStringLiteral("Restoring multi-DSK");
QString LnkNameKvrCfg = QStringLiteral("KELVARIS Config.lnk");
QString LnkNameAll = QStringLiteral("ALL Queries");
QString LnkNameKvrPro = QStringLiteral("Query file KVR");
QString NameZipFileDefault = QStringLiteral("NoName");
QString LogFileName = QStringLiteral("KVRLogrun.txt");

} // namespace kvr
