/*
 * Reads and writes query files through TIniFile and turns their raw entry lines into usable
 * entries. readQueryFile starts from the reader's defaults and fills [divers] from the key table,
 * then takes the [add] and [exc] lines, the schedule and the application keys as stored.
 * writeQueryFile rewrites the entry sections, then writes the [divers] keys in two batches around
 * the schedule key so a caller's callback runs between them. resolveEntryLines and includeEntries
 * then turn stored lines into entries carrying the stored-path and sub-folder flags.
 */
#include "package/query/QueryFile.h"

#include "platform/FileSystem.h"
#include "package/query/QueryKeys.h"

namespace kvr {

namespace qk = querykeys;

namespace {

const QString Divers = QStringLiteral("divers");
const QString Add = QStringLiteral("add");
const QString Exc = QStringLiteral("exc");
const QString Application = QStringLiteral("application");
const QString PatchExeKvr = QStringLiteral("PatchExeKvr");
const QString RunBeforeAdd = QStringLiteral("RunBeforeAdd");

} // namespace

QueryFile readQueryFile(const platform::TIniFile& file, QueryReader reader)
{
    QueryFile f;
    QueryOptions defaults = defaultQueryOptions(reader);
    defaults.filter.clear();  // a query file has no data, filter or exclu
    // f.divers starts as the defaults, so every key missing from the read list below (filter,
    // runfile, ...) keeps its default value.
    f.divers = defaults;
    // runfile is written for information; it only takes away a command left behind unticked.
    qk::read(file, Divers, reader, defaults, f.divers,
             {qk::arch, qk::dest, qk::sfx, qk::date, qk::pass, qk::update, qk::level, qk::maxfile, qk::note, qk::qw95,
              qk::autoclose, qk::eject, qk::spath, qk::scmd, qk::msgsfx, qk::smsg, qk::iboxmsg, qk::stitre, qk::iconame,
              qk::icoIndex, qk::sow, qk::endmsg, qk::autorun, qk::chglst, qk::subdir, qk::storepath});
    // Must follow the read, since it clears the scmd just read; a missing runfile key counts as
    // true and keeps the command.
    qk::dropUntickedCommand(file, Divers, f.divers);
    f.schedule = scheduleWithLeadingBlanks(file.ReadString(qk::RunServiceSection, QStringLiteral("1"), QString()));
    f.add = file.ReadSectionValues(Add);
    f.exc = file.ReadSectionValues(Exc);
    f.nameExeKvr = file.ReadString(Application, QStringLiteral("NameExeKvr"), QString());
    f.patchExeKvr = file.ReadString(Application, PatchExeKvr, QString());
    f.toRun = file.ReadString(RunBeforeAdd, QStringLiteral("ToRun"), QString());
    f.toDel = file.ReadString(RunBeforeAdd, QStringLiteral("ToDel"), QString());
    return f;
}

void writeQueryFile(platform::TIniFile& file, const QueryOptions& q, const QStringList& addEntries,
                    const QStringList& excEntries, const std::optional<QString>& schedule,
                    const std::function<void()>& afterSchedule)
{
    // Erasing first leaves keys 1..n as the only ones; otherwise keys beyond a shorter new list
    // would survive from the old file.
    file.EraseSection(Add);
    file.EraseSection(Exc);
    // Entries {a, b} are written as 1=a and 2=b, whatever keys they had when read.
    for (qsizetype i = 0; i < addEntries.size(); ++i)
        file.WriteString(Add, QString::number(i + 1), addEntries.at(i));
    for (qsizetype i = 0; i < excEntries.size(); ++i)
        file.WriteString(Exc, QString::number(i + 1), excEntries.at(i));
    qk::write(file, Divers, q,
              {qk::arch, qk::dest, qk::sfx, qk::date, qk::pass, qk::update, qk::level, qk::maxfile, qk::note, qk::qw95,
               qk::autoclose, qk::eject});
    qk::writeSchedule(file, QStringLiteral("1"), schedule);
    if (afterSchedule)
        afterSchedule();
    qk::write(file, Divers, q,
              {qk::spath, qk::scmd, qk::msgsfx, qk::smsg, qk::iboxmsg, qk::stitre, qk::iconame, qk::icoIndex, qk::sow,
               qk::endmsg, qk::runfile, qk::autorun, qk::chglst});
}

void writeApplicationFolder(platform::TIniFile& file, const QString& patchExeKvr)
{
    file.WriteString(Application, PatchExeKvr, patchExeKvr);
}

QString resolveEntryLine(const QString& line, const QString& applicationFolder,
                         const RelativeEntryResolver& resolveRelative)
{
    // The key is an entry number and holds no "="; the value may (a legal character in Windows
    // names), and the readers' "text after the last =" would cut it.
    const qsizetype eq = line.indexOf(u'=');
    // Only the first "=" splits key from value: "3=C:\x=y" gives eq 1 and the value "C:\x=y".
    const QString value = eq < 0 ? line : line.mid(eq + 1);
    // The test looks at the whole line, key included; a line with ":" is returned as its value
    // without the resolver.
    if (line.contains(u':'))
        return value;
    if (!resolveRelative)
        return value;
    // An "=" of the value is hidden from the resolver and put back in its result.
    constexpr char16_t Hidden = 0xE000;
    QString shielded = value;
    shielded.replace(u'=', QChar(Hidden));
    // The resolver receives the key part ("3=") followed by the shielded value, so "=" occurs only
    // once in what it sees.
    QString resolved = resolveRelative(applicationFolder, (eq < 0 ? QString() : line.left(eq + 1)) + shielded);
    return resolved.replace(QChar(Hidden), u'=');
}

QStringList resolveEntryLines(const QStringList& lines, const QString& applicationFolder,
                              const RelativeEntryResolver& resolveRelative)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out << resolveEntryLine(line, applicationFolder, resolveRelative);
    return out;
}

QString entryFlagSuffix(bool storePath, bool subDirs)
{
    // storePath true and subDirs false give "<>10".
    return EntryFlagMarker + QChar(storePath ? u'1' : u'0') + QChar(subDirs ? u'1' : u'0');
}

bool hasEntryFlags(const QString& entry) { return entry.contains(EntryFlagMarker); }

QString entryWithoutSuffix(const QString& entry)
{
    const qsizetype i = entry.indexOf(EntryFlagMarker);
    // Everything from the first marker on is dropped: "C:\d\*.txt<>10" gives "C:\d\*.txt".
    return i < 0 ? entry : entry.left(i);
}

QList<IncludeEntry> includeEntries(const QStringList& resolvedEntries, bool storepath, bool subdir)
{
    QList<IncludeEntry> out;
    bool path = storepath;
    bool sub = subdir;
    for (const QString& e : resolvedEntries) {
        // path and sub persist across iterations, so an unsuffixed entry inherits the flags of the
        // last suffixed one. A missing digit counts as false: "x<>1" gives stored paths but no
        // sub-folders.
        if (hasEntryFlags(e)) {
            const QString flags = e.mid(e.lastIndexOf(EntryFlagMarker) + EntryFlagMarker.size());
            path = flags.size() > 0 && flags.at(0) == u'1';
            sub = flags.size() > 1 && flags.at(1) == u'1';
        }
        out.append({entryWithoutSuffix(e), path, sub});
    }
    return out;
}

QString managerIconFile(const QString& iconame, const QString& programFolder)
{
    // A backslash is added only when missing: "C:\prog" and "C:\prog\" both give
    // "C:\prog\icones.dll".
    if (!iconame.isEmpty() && platform::fileExists(iconame))
        return iconame;
    QString folder = programFolder;
    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    return folder + QStringLiteral("icones.dll");
}

} // namespace kvr
