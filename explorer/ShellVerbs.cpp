#include "explorer/ShellVerbs.h"

#include "package/IconImages.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

namespace kvr::explorer {

using platform::Registry;
using platform::RegistryRoot;

namespace {

constexpr RegistryRoot kRoot = RegistryRoot::ClassesRoot;
const QString kZipExe = QStringLiteral("\\shell\\Zip To &Exe");
const QString kZipFiles = QStringLiteral("\\shell\\Zip To &Files");

// The class standing for the desktop's own program of zip archives when the registry stand-in
// names none: its desktop id without ".desktop". Our own entries do not count.
QString desktopZipClass()
{
    for (const QString& id : platform::desktopEntriesForMimeType(QStringLiteral("application/zip"))) {
        if (!id.startsWith(QStringLiteral("kelvaris-")))
            return id.endsWith(QStringLiteral(".desktop")) ? id.chopped(8) : id;
    }
    return {};
}

bool isOurs(const QString& zipClass)
{
    return zipClass.compare(QLatin1String(ZipClassName), Qt::CaseInsensitive) == 0
           || zipClass.compare(QLatin1String("Winzip"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool InstallVerbs(Registry& registry, const QString& program, const std::function<bool(const QString&)>& takeZipFiles)
{
    const QString quoted = u'"' + program + u'"';
    auto write = [&](const QString& key, const QString& value) { return registry.writeValue(kRoot, key, {}, value); };
    if (!write(QStringLiteral("Folder\\shell\\Files To &Zip\\command"), quoted + QStringLiteral(" -#\"%1\""))
        || !write(QStringLiteral("exefile\\shell\\Exe To &Zip\\command"), quoted + QStringLiteral(" -&\"%1\"")))
        return false;

    QString current = registry.readValue(kRoot, QStringLiteral(".zip")).value_or(QString());
    if (current.isEmpty())
        current = desktopZipClass();
    QString chosen = QLatin1String(ZipClassName);
    if (!current.isEmpty() && current.compare(chosen, Qt::CaseInsensitive) != 0) {
        const QString question = current + QStringLiteral(" is currently associated with your *.Zip files.")
                                 + QStringLiteral("\rDo you wish a file association *.Zip with KVR_EXPLO ?");
        if (!takeZipFiles || !takeZipFiles(question))
            chosen = current;
    }
    // The program carries no icon of its own here: its first icon is default.ico beside it, as its
    // about box shows it. The desktop draws it from the theme; without it the verbs work the same.
    const QString icon = program + QStringLiteral(",0");
    installThemeIcon(platform::registryIconName(icon), QFileInfo(program).dir().filePath(QStringLiteral("default.ico")), 0);
    return write(QStringLiteral(".zip"), chosen)
           && write(QLatin1String(ZipClassName) + QStringLiteral("\\defaulticon"), icon)
           && write(chosen + kZipExe + QStringLiteral("\\command"), quoted + QStringLiteral(" -&\"%1\""))
           && write(chosen + kZipFiles + QStringLiteral("\\command"), quoted + QStringLiteral(" -!\"%1\""));
}

bool RemoveVerbs(Registry& registry)
{
    const QString kvr = registry.readValue(kRoot, QStringLiteral(".kvr")).value_or(QString());
    if (!registry.writeValue(kRoot, QStringLiteral(".kvr"), {}, kvr.isEmpty() ? QStringLiteral("kvrfile") : QString()))
        return false;
    QStringList keys = {
        QStringLiteral("Folder\\shell\\Files To &Zip\\command"),
        QLatin1String(ZipClassName) + kZipExe + QStringLiteral("\\command"),
        QStringLiteral("Winzip") + kZipExe + QStringLiteral("\\command"),
        QLatin1String(ZipClassName) + QStringLiteral("\\shell\\Restaurer"),
        QStringLiteral("Winzip\\shell\\Restaurer"),
        QLatin1String(ZipClassName) + kZipFiles + QStringLiteral("\\command"),
        QStringLiteral("Winzip") + kZipFiles + QStringLiteral("\\command"),
        QStringLiteral("exefile\\shell\\Exe To &Zip\\command"),
    };
    // The verbs the installation gave a zip class it kept (another program's) go as well.
    const QString kept = registry.readValue(kRoot, QStringLiteral(".zip")).value_or(QString());
    if (!kept.isEmpty() && !isOurs(kept))
        keys << kept + kZipExe << kept + kZipFiles;
    for (const QString& key : std::as_const(keys)) {
        if (registry.keyExists(kRoot, key) && !registry.deleteKey(kRoot, key))
            return false;
    }
    return true;
}

} // namespace kvr::explorer
