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
#include "platform/XdgFolders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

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

// The names of one rebuild: each shortcut gets a file of its own in its folder, never one that
// another program wrote there and never one another shortcut of the rebuild took; the next free
// "<name> (2)", "<name> (3)", ... instead, which stays the same from rebuild to rebuild while the
// queries do. Of two shortcuts of the rebuild wanting one name, the later one has it (as a later
// shortcut written over an earlier one did, so a query file takes the name from a query) and the
// earlier one is numbered. A query named as a later query is replaced by that one's shortcut: the
// higher number wins, as on Windows. What is named otherwise or not made is noted.
class ShortcutNames {
public:
    // Asks for the shortcut `owner` ("the shortcut of query 3") named `name` in `folder`; it is
    // named and written by writeAll().
    void add(const QString& folder, const QString& name, const QString& owner, const ShellLink& link, bool query = false)
    {
        m_requests.append(Request{folder, name, owner, link, query, true, {}, {}});
    }

    // Notes, in its place among the others, a shortcut that is not asked for at all.
    void notMade(const QString& owner, const QString& why)
    {
        Request r;
        r.wanted = false;
        note(r.notes, owner + QStringLiteral(" is not made: ") + why + u'.');
        m_requests.append(r);
    }

    // Names the shortcuts asked for, the last asked first, then writes them in the order asked;
    // returns the notes, in that order too.
    QStringList writeAll()
    {
        for (qsizetype i = m_requests.size() - 1; i >= 0; --i) {
            Request& r = m_requests[i];
            m_notes = &r.notes;
            if (r.wanted)
                r.file = place(r);
        }
        m_notes = nullptr;
        QStringList notes;
        for (Request& r : m_requests) {
            if (!r.file.isEmpty() && !writeShortcut(r.file, r.link))
                note(r.notes, r.owner + QStringLiteral(" is not made: ") + QStringLiteral("%1 could not be written").arg(r.file)
                                  + u'.');
            notes << r.notes;
        }
        m_requests.clear();
        return notes;
    }

private:
    static constexpr int kMaxNumber = 99;

    struct Request {
        QString folder;
        QString name;
        QString owner;
        ShellLink link;
        bool query = false;
        bool wanted = true;  // false: only its note
        QString file;        // placed; empty when it has none
        QStringList notes;
    };

    // The desktop entry for the request; empty, and noted, when it cannot have one.
    QString place(const Request& r)
    {
        QString base = r.name;
        if (base.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
            base.chop(4);
        const QString queryKey = (AppendSlash(r.folder) + base).toCaseFolded();
        if (r.query && m_queryFiles.contains(queryKey))
            return {};
        QString taken;
        for (int n = 1; n <= kMaxNumber; ++n) {
            const QString wanted = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base, QString::number(n));
            const QString file = shortcutFileIn(r.folder, wanted);
            if (file.isEmpty()) {
                note(*m_notes, r.owner + QStringLiteral(" is not made: ")
                                   + QStringLiteral("\"%1\" cannot be a file name in %2").arg(r.name, r.folder) + u'.');
                return {};
            }
            const QString key = file.toCaseFolded();
            QString why;
            if (m_owners.contains(key))
                why = QStringLiteral("is ") + m_owners.value(key);
            else if (QFileInfo::exists(file) && !isOwnShortcut(file))
                why = QStringLiteral("in ") + r.folder + QStringLiteral(" is an entry of another program, left as it is");
            if (!why.isEmpty()) {
                if (taken.isEmpty())
                    taken = why;
                continue;
            }
            m_owners.insert(key, r.owner);
            if (r.query)
                m_queryFiles.insert(queryKey, file);
            if (n > 1)
                note(*m_notes, QStringLiteral("%1 is named \"%2\": \"%3\" %4.").arg(r.owner, wanted, base, taken));
            return file;
        }
        note(*m_notes, r.owner + QStringLiteral(" is not made: ")
                           + QStringLiteral("\"%1\" and its numbered names are taken in %2").arg(base, r.folder) + u'.');
        return {};
    }

    static void note(QStringList& notes, QString text)
    {
        text[0] = text.at(0).toUpper();
        notes << text;
    }

    QList<Request> m_requests;
    QStringList* m_notes = nullptr;        // the notes of the request being placed
    QHash<QString, QString> m_owners;      // case-folded entry -> the shortcut that has it
    QHash<QString, QString> m_queryFiles;  // case-folded folder and query name -> its entry
};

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

ShellLink shortcutLink(const QString& target, const QString& arguments, const QString& iconFile, int iconIndex)
{
    ShellLink link;
    link.target = target;
    link.arguments = arguments;
    link.iconFile = iconFile;
    link.iconIndex = iconIndex;
    link.iconImage = iconImageFile(iconFile, iconIndex);
    link.showCommand = sw::ShowNormal;
    link.hotKey = ShortcutHotKey;
    return link;
}

void queryFileShortcuts(const QString& Folder, const QString& Dir, const QString& Mask, ShortcutNames& names)
{
    // Always the index of the product INI beside the programs, whatever INI the rebuild read.
    const int kvrIndex = settings::read(TIniFile(productIni()), icoidx::kvr);
    const FindResult found = findFiles(AppendSlash(Dir) + Mask);
    for (const FileEntry& entry : found.entries) {
        const bool folder = (entry.attributes & attr::Directory) != 0;
        const QString owner = (folder ? QStringLiteral("the shortcuts of the query files in \"%1\" in %2")
                                      : QStringLiteral("the shortcut of the query file \"%1\" in %2"))
                                  .arg(entry.name, Dir);
        // The programs take a backslash for a folder: no path of theirs reaches such a name.
        if (entry.name.contains(u'\\')) {
            names.notMade(owner, QStringLiteral("the backslash in its name reads as a folder"));
            continue;
        }
        if (folder) {
            queryFileShortcuts(Folder, AppendSlash(Dir + entry.name), Mask, names);
            continue;
        }
        const QString queryFile = Dir + entry.name;
        const QueryOptions divers = readQueryFile(TIniFile(queryFile), QueryReader::MainProgram).divers;
        QString iconFile = divers.iconame;
        int index = divers.icoIndex;
        resolveQueryIcon(iconFile, index, kvrIndex);
        // A quote in a Linux file name is doubled so the quoted argument keeps it.
        const QString argument = u'"' + QString(queryFile).replace(u'"', QStringLiteral("\"\"")) + u'"';
        names.add(Folder, entry.name.left(entry.name.size() - 4), owner,
                  shortcutLink(mainProgram() + u' ', argument, iconFile, index));
    }
}

} // namespace

QString shortcutIconFolder() { return xdgDataHome() + QStringLiteral("/kelvaris/icons"); }

void CreFicLien(const QString& Target, const QString& Arguments, const QString& LinkFile, const QString& IconFile,
                int IconIndex)
{
    QString file = LinkFile;
    if (!file.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        file += QStringLiteral(".lnk");
    writeShortcut(file, shortcutLink(Target, Arguments, IconFile, IconIndex));
}

QStringList CreerIconesDemarrer2(const QString& IniPath, const QString& Folder)
{
    if (directoryExists(Folder))
        removeOwnShortcuts(Folder);
    if (!directoryExists(Folder))
        forceDirectories(Folder);

    ShortcutNames names;
    {
        const TIniFile ini(IniPath);
        const ShortcutSettings s = readShortcutSettings(ini);
        const QString startMenu = DossierDemarrer();
        const auto fixed = [&](bool on, const QString& folder, const QString& name, const QString& owner,
                               const QString& target, const QString& arguments, int index) {
            if (on)
                names.add(folder, name, owner, shortcutLink(target, arguments, iconLibrary(), index));
        };
        fixed(s.blnkall, Folder, LnkNameAll, QStringLiteral("the shortcut of all queries"), mainProgram(),
              QStringLiteral("TOUS"), s.all);
        fixed(s.lnkresta, Folder, LnkNameRestSpan, QStringLiteral("the restore shortcut"), mainProgram(),
              QStringLiteral("_REST_A"), s.span);
        fixed(s.blnkcfg, startMenu, LnkNameKvrCfg, QStringLiteral("the shortcut of the main program"), mainProgram(),
              QString(), s.sys);
        fixed(s.blnkpro, startMenu, LnkNameKvrPro, QStringLiteral("the shortcut of the query-file manager"),
              CheminProg() + QStringLiteral("kvr_pro.exe"), QString(), s.pro);

        for (int n = FirstQuerySection; n <= LastQuerySection; ++n) {
            // The main program's defaults are the shortcut set's: "NoName", no icon index.
            const QueryOptions q = readQuerySection(ini, n, QueryReader::MainProgram);
            if (q.data.isEmpty())
                continue;
            QString iconFile = q.iconame;
            int index = q.icoIndex;
            resolveQueryIcon(iconFile, index, q.sfx ? 1 : 0);
            const QString owner = QStringLiteral("the shortcut of query %1").arg(n);
            names.add(Folder, q.arch, owner, shortcutLink(mainProgram(), querySectionName(n), iconFile, index), true);
        }
    }
    queryFileShortcuts(Folder, CheminProg() + QStringLiteral("Kvr\\"), QStringLiteral("*.kvr"), names);
    return names.writeAll();
}

QStringList LnkKVRAllFile(const QString& Folder, const QString& Dir, const QString& Mask)
{
    ShortcutNames names;
    queryFileShortcuts(Folder, Dir, Mask, names);
    return names.writeAll();
}

void printShortcutNotes(const QStringList& notes)
{
    const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
    for (const QString& note : notes)
        std::fprintf(stderr, "%s: %s\n", program.constData(), note.toLocal8Bit().constData());
    std::fflush(stderr);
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
