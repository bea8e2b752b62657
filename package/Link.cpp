#include "package/Link.h"

#include "package/FonctionsUtiles.h"
#include "package/IconImages.h"
#include "package/IconLibrary.h"
#include "package/Lg_Kvr.h"
#include "package/query/QueryFile.h"
#include "package/query/QuerySection.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"
#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/Shell.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace kvr {

using namespace kvr::platform;

namespace {

namespace shortcuts = settings::general::shortcuts;
namespace icoidx = settings::icoidx;

// The fixed shortcuts' switches and icon indexes.
struct ShortcutSettings {
    int all = 0;
    int sys = 0;
    int span = 0;
    int pro = 0;
    bool blnkall = false;
    bool lnkresta = false;
    bool blnkcfg = false;
    bool blnkpro = false;
};

constexpr int ShortcutHotKey = 14;

ShortcutSettings readShortcutSettings(const TIniFile& ini)
{
    ShortcutSettings s;
    s.all = settings::read(ini, icoidx::all);
    s.sys = settings::read(ini, icoidx::sys);
    s.span = settings::read(ini, icoidx::span);
    s.pro = settings::read(ini, icoidx::pro);
    s.blnkall = settings::read(ini, shortcuts::blnkall);
    s.lnkresta = settings::read(ini, shortcuts::lnkresta);
    s.blnkcfg = settings::read(ini, shortcuts::blnkcfg);
    s.blnkpro = settings::read(ini, shortcuts::blnkpro);
    // A replacement name holds for the rest of the process, as the shared names do.
    const auto replace = [&ini](const settings::TextKey& key, QString& name) {
        const QString value = settings::read(ini, key);
        if (!value.isEmpty())
            name = value;
    };
    replace(shortcuts::lnkcfg, LnkNameKvrCfg);
    replace(shortcuts::lnkspan, LnkNameRestSpan);
    replace(shortcuts::lnkpro, LnkNameKvrPro);
    return s;
}

QString mainProgram() { return CheminProg() + QStringLiteral("kelvaris.exe"); }
QString iconLibrary() { return CheminProg() + IconeDefautN; }
QString productIni() { return CheminProg() + QLatin1String(settings::ProductIniName); }

// The largest image of the icon as PNG bytes; empty when the file holds no such icon.
QByteArray iconAsPng(const QString& iconFile, int index)
{
    QImage best;
    for (const QImage& image : iconImages(iconFile, index)) {
        if (image.width() * image.height() > best.width() * best.height())
            best = image;
    }
    if (best.isNull())
        return {};
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    best.save(&out, "PNG");
    return png;
}

// The image file that shows the icon: one file per icon file and index, written again only when
// the image changed. Empty when there is no icon to show.
QString iconImageFile(const QString& iconFile, int index)
{
    const QByteArray png = iconAsPng(iconFile, index);
    if (png.isEmpty())
        return {};
    const QByteArray id = QCryptographicHash::hash((iconFilePath(iconFile) + u'#' + QString::number(index)).toUtf8(),
                                                   QCryptographicHash::Sha1);
    const QString path = shortcutIconFolder() + QStringLiteral("/kelvaris-") + QString::fromLatin1(id.toHex().left(16))
                       + QStringLiteral(".png");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == png)
        return path;
    existing.close();
    QDir().mkpath(shortcutIconFolder());
    if (!platform::writeFileAtomically(path, png))
        return {};
    return path;
}

// Removes the shortcuts this set wrote, then the folder when nothing else is left in it.
void removeOwnShortcuts(const QString& folder)
{
    for (const QString& name : shortcutsIn(folder)) {
        const QString link = AppendSlash(folder) + name;
        if (isOwnShortcut(link))
            removeShortcut(link);
    }
    removeDirectory(RemoveSlash(folder));
}

// A query's icon as the shortcut shows it: its own icon file when that exists, else the icon
// library, where the "no index" value means icon 1 for a self-extracting query and 0 otherwise.
void resolveQueryIcon(QString& iconFile, int& index, int libraryIndexWithoutOwn)
{
    if (fileExists(iconFile))
        return;
    iconFile = iconLibrary();
    if (index == NoIconIndex)
        index = libraryIndexWithoutOwn;
}

} // namespace

QString shortcutIconFolder() { return xdgDataHome() + QStringLiteral("/kelvaris/icons"); }

void CreFicLien(const QString& Target, const QString& Arguments, const QString& LinkFile, const QString& IconFile,
                int IconIndex)
{
    QString file = LinkFile;
    if (!file.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        file += QStringLiteral(".lnk");
    ShellLink link;
    link.target = Target;
    link.arguments = Arguments;
    link.iconFile = IconFile;
    link.iconIndex = IconIndex;
    link.iconImage = iconImageFile(IconFile, IconIndex);
    link.showCommand = sw::ShowNormal;
    link.hotKey = ShortcutHotKey;
    writeShortcut(file, link);
}

void CreerIconesDemarrer2(const QString& IniPath, const QString& Folder)
{
    if (directoryExists(Folder))
        removeOwnShortcuts(Folder);
    if (!directoryExists(Folder))
        forceDirectories(Folder);

    {
        const TIniFile ini(IniPath);
        const ShortcutSettings s = readShortcutSettings(ini);
        const QString startMenu = DossierDemarrer();
        if (s.blnkall)
            CreFicLien(mainProgram(), QStringLiteral("TOUS"), Folder + LnkNameAll, iconLibrary(), s.all);
        if (s.lnkresta)
            CreFicLien(mainProgram(), QStringLiteral("_REST_A"), Folder + LnkNameRestSpan, iconLibrary(), s.span);
        if (s.blnkcfg)
            CreFicLien(mainProgram(), QString(), startMenu + LnkNameKvrCfg, iconLibrary(), s.sys);
        if (s.blnkpro)
            CreFicLien(CheminProg() + QStringLiteral("kvr_pro.exe"), QString(), startMenu + LnkNameKvrPro, iconLibrary(),
                       s.pro);

        for (int n = FirstQuerySection; n <= LastQuerySection; ++n) {
            // The main program's defaults are the shortcut set's: "NoName", no icon index.
            const QueryOptions q = readQuerySection(ini, n, QueryReader::MainProgram);
            QString iconFile = q.iconame;
            int index = q.icoIndex;
            resolveQueryIcon(iconFile, index, q.sfx ? 1 : 0);
            if (!q.data.isEmpty())
                CreFicLien(mainProgram(), querySectionName(n), Folder + q.arch, iconFile, index);
        }
    }
    LnkKVRAllFile(Folder, CheminProg() + QStringLiteral("Kvr\\"), QStringLiteral("*.kvr"));
}

void LnkKVRAllFile(const QString& Folder, const QString& Dir, const QString& Mask)
{
    // Always the index of the product INI beside the programs, whatever INI the rebuild read.
    const int kvrIndex = settings::read(TIniFile(productIni()), icoidx::kvr);
    const FindResult found = findFiles(AppendSlash(Dir) + Mask);
    for (const FileEntry& entry : found.entries) {
        if ((entry.attributes & attr::Directory) != 0) {
            LnkKVRAllFile(Folder, AppendSlash(Dir + entry.name), Mask);
            continue;
        }
        const QString queryFile = Dir + entry.name;
        const QueryOptions divers = readQueryFile(TIniFile(queryFile), QueryReader::MainProgram).divers;
        QString iconFile = divers.iconame;
        int index = divers.icoIndex;
        resolveQueryIcon(iconFile, index, kvrIndex);
        // A quote in a Linux file name is doubled so the quoted argument keeps it.
        const QString argument = u'"' + QString(queryFile).replace(u'"', QStringLiteral("\"\"")) + u'"';
        CreFicLien(mainProgram() + u' ', argument, Folder + entry.name.left(entry.name.size() - 4), iconFile, index);
    }
}

QString LireLinkCible(const QString& LinkFile)
{
    const auto link = readShortcut(LinkFile);
    return link ? link->target : QString();
}

QString LireLinkArguments(const QString& LinkFile)
{
    const auto link = readShortcut(LinkFile);
    return link ? link->arguments : QString();
}

void LireLink(const QString& LinkFile) { (void)readShortcut(LinkFile); }

} // namespace kvr
