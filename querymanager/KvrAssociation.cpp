#include "querymanager/KvrAssociation.h"

#include "package/IconImages.h"
#include "platform/Registry.h"

namespace kvr::querymanager {

bool writeKvrAssociation(const QString& programFolder)
{
    const auto quoted = [&](const QString& program) {
        // Quoted, so a program folder with blanks in its name starts as one path.
        return u'"' + programFolder + program + QStringLiteral("\" \"%1\"");
    };
    const QString library = programFolder + QStringLiteral("icones.dll");
    const QString icon = library + QStringLiteral(",5");
    // The desktop draws the icon from the theme, before the entry that names it is written. An
    // icon that cannot be drawn leaves the files without one, the association working all the same.
    installThemeIcon(platform::registryIconName(icon), library, 5);
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("kvrfile\\DefaultIcon"), icon},
        {QStringLiteral("kvrfile\\SHELL\\Edit KVR file\\command"), quoted(QStringLiteral("KVR_PRO.EXE"))},
        {QStringLiteral("kvrfile\\SHELL\\open\\command"), quoted(QStringLiteral("Kelvaris.exe"))},
        {QStringLiteral("kvrfile"), QStringLiteral("KELVARIS Backup file")},
        {QStringLiteral(".kvr"), QStringLiteral("kvrfile")},
    };
    platform::Registry registry;
    for (const auto& [key, value] : values)
        if (!registry.writeValue(platform::RegistryRoot::ClassesRoot, key, {}, value))
            return false;
    return true;
}

} // namespace kvr::querymanager
