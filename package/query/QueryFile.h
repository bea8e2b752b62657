#pragma once
// A query file (<name>.kvr): one query outside the product INI.
//   [divers]        the query's options (the keys of a query section without data/filter/exclu)
//   [add], [exc]    include and exclude entries under the keys 1..n
//   [RunService]    1 = the file's schedule string, present only while scheduled
//   [application]   NameExeKvr, PatchExeKvr: the program whose data is saved and its folder
//   [RunBeforeAdd]  ToRun (started and waited for before zipping), ToDel (no effect)
// An [add] entry for a folder and mask carries the entry flag suffix "<>" + two digits: stored
// path names, then sub-folders. An entry without it takes the flags of the nearest suffixed
// entry above it, or before any the [divers] storepath and subdir.

#include "package/query/QuerySection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kvr {

inline const QString EntryFlagMarker = QStringLiteral("<>");

struct QueryFile {
    QueryOptions divers;  // data, filter and exclu are not part of a query file
    QStringList add;      // "key=value" lines of [add] in file order
    QStringList exc;      // "key=value" lines of [exc]
    QString schedule;     // [RunService] 1, empty when unscheduled
    QString nameExeKvr;
    QString patchExeKvr;
    QString toRun;
    QString toDel;
};

// The query-file readers: the main program's defaults (dest in upper case, iboxmsg read as an
// integer, runfile not read) or the query-file manager's ("SansNom", icon index 0, ...). Both
// take scmd empty when runfile is stored as 0.
// A missing or unreadable file reads as all defaults with empty lists.
QueryFile readQueryFile(const platform::TIniFile& file, QueryReader reader);

// Writes the file as the manager saves it: [add] and [exc] erased and rewritten from the given
// entries (values only, numbered from 1), [divers] arch .. eject, the [RunService] 1 key (set
// from schedule or deleted), then `afterSchedule` (the manager rewrites the product INI's
// [RunServiceKvr] there), then spath, scmd, msgsfx .. chglst. subdir, storepath, [application]
// and [RunBeforeAdd] are left as found. Raises platform::IniWriteError when a key cannot be
// written; the keys written before it stay.
void writeQueryFile(platform::TIniFile& file, const QueryOptions& divers, const QStringList& addEntries,
                    const QStringList& excEntries, const std::optional<QString>& schedule,
                    const std::function<void()>& afterSchedule = {});

// Writes [application] PatchExeKvr: the application folder the main program found for the file.
void writeApplicationFolder(platform::TIniFile& file, const QString& patchExeKvr);

// Resolves a relative entry against the application folder: WorkOnDirString of the package.
using RelativeEntryResolver = std::function<QString(const QString& applicationFolder, const QString& line)>;

// The entry a "key=value" line stands for. A line holding no ":" is relative and goes through
// the resolver with PatchExeKvr. A line with ":" is its value. The key (an entry number) holds
// no "=", so a path holding "=" is kept whole where the text after the last "=" would cut it;
// the resolver sees such an "=" hidden and the result gets it back.
QString resolveEntryLine(const QString& line, const QString& applicationFolder,
                         const RelativeEntryResolver& resolveRelative);
QStringList resolveEntryLines(const QStringList& lines, const QString& applicationFolder,
                              const RelativeEntryResolver& resolveRelative);

// "<>" + "1"/"0" for stored path names + "1"/"0" for sub-folders.
QString entryFlagSuffix(bool storePath, bool subDirs);
// The entry without its suffix: the text before the first "<>" (the whole entry without one).
QString entryWithoutSuffix(const QString& entry);
bool hasEntryFlags(const QString& entry);

struct IncludeEntry {
    QString entry;  // without suffix
    bool storePath = true;
    bool subDirs = true;
    bool operator==(const IncludeEntry&) const = default;
};

// The include entries with the flags in force for each: a suffixed entry sets them from the
// text after its last "<>" (first character "1": stored paths, second "1": sub-folders); an
// entry without suffix keeps those of the entry above, starting from storepath and subdir.
QList<IncludeEntry> includeEntries(const QStringList& resolvedEntries, bool storepath, bool subdir);

// The icon file the manager shows for iconame: the icon library (program folder +
// "icones.dll") when iconame names no existing file.
QString managerIconFile(const QString& iconame, const QString& programFolder);

} // namespace kvr
