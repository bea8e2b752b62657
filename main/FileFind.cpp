#include "main/FileFind.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"

#include <QFileInfo>

namespace kvr::mainprog {

namespace {

// The folder part with its trailing backslash ("C:\Data\*.doc" -> "C:\Data\", "C:*.x" -> "C:").
QString folderPart(const QString& spec)
{
    const qsizetype i = std::max(spec.lastIndexOf(u'\\'), spec.lastIndexOf(u':'));
    return spec.left(i + 1);
}

bool isDotEntry(const QString& name) { return name == QStringLiteral(".") || name == QStringLiteral(".."); }

// A linked folder is not entered: links can loop (a walk of the whole drive would never end)
// and the folder they name is walked where it really lies.
bool isLinkedFolder(const QString& dosPath) { return QFileInfo(platform::nativePath(dosPath)).isSymLink(); }

} // namespace

QStringList TFileSearch::splitSpecs(const QString& searchFile)
{
    if (!searchFile.contains(u';'))
        return {searchFile};
    const QStringList items = searchFile.split(u';');
    QStringList specs{items.first()};
    for (qsizetype i = 1; i < items.size(); ++i)
        specs << folderPart(specs.last()) + items.at(i);
    return specs;
}

void TFileSearch::Execute()
{
    Stop = false;
    m_searching = true;
    m_filesFound.clear();
    for (const QString& spec : splitSpecs(m_searchFile))
        searchSpec(spec);
    if (OnFinish)
        OnFinish();
    m_searching = false;
}

void TFileSearch::searchSpec(const QString& spec)
{
    const QString folder = folderPart(spec);
    const QString mask = spec.mid(folder.size());
    QString lookup = folder;
    if (lookup.endsWith(u'\\'))
        lookup.chop(1);
    TSearchRec record;
    if (const auto info = platform::fileInfo(lookup))
        record = *info;
    walk(folder, record, mask);
}

void TFileSearch::walk(const QString& folder, const TSearchRec& record, const QString& mask)
{
    if (OnChangeFolder)
        OnChangeFolder(folder, record);
    // One listing serves both passes: the entries matching the mask, then the sub-folders.
    const platform::FindResult all = platform::findFiles(folder + QStringLiteral("*.*"));
    const QString wanted = mask.isEmpty() ? QStringLiteral("*.*") : mask;
    for (const TSearchRec& entry : all.entries) {
        if (Stop)
            break;
        if (isDotEntry(entry.name) || !platform::dosNameMatches(wanted, entry.name))
            continue;
        if (OnFileFind) {
            OnFileFind(folder, entry);
            m_filesFound << folder + entry.name;
        }
        platform::pumpEvents();
    }

    for (const TSearchRec& entry : all.entries) {
        if (Stop)
            break;
        platform::pumpEvents();
        if (RecurseSubFolders && (entry.attributes & platform::attr::Directory) && !isDotEntry(entry.name)
            && !isLinkedFolder(folder + entry.name))
            walk(folder + entry.name + u'\\', entry, mask);
        platform::pumpEvents();
    }
}

} // namespace kvr::mainprog
