/*
 * Reads and rewrites the [RunServiceKvr] section of the product INI, which holds one schedule
 * entry per scheduled query file. readKvrSchedules builds the entry list with the numbered keys
 * first, then the others. rewriteKvrSchedules finds the entry of one query file through
 * scheduleBelongsTo, changes the list, and writes the whole section back as consecutive numbered
 * keys in one update.
 */
#include "querymanager/KvrSchedules.h"

#include "package/settings/Sections.h"
#include "platform/IniFile.h"

#include <QRegularExpression>

#include <map>

namespace kvr::querymanager {

namespace {

QString section() { return QLatin1String(settings::runservice::RunServiceKvr); }

} // namespace

bool scheduleBelongsTo(const QString& entry, const QString& queryFilePath)
{
    // Example: the entry "…C:\DATA\Q.KVR" and the path "D:\data\q.kvr" compare "DATA\Q.KVR" with
    // "data\q.kvr" and match, whatever the drive letters are.
    const qsizetype colon = entry.indexOf(QStringLiteral(":\\"));
    if (colon < 0 || queryFilePath.size() < 3 || queryFilePath.mid(1, 2) != QStringLiteral(":\\"))
        return false;
    return entry.mid(colon + 2).compare(queryFilePath.mid(3), Qt::CaseInsensitive) == 0;
}

QStringList readKvrSchedules(const platform::TIniFile& ini)
{
    static const QRegularExpression numbered(QStringLiteral("^[nN](\\d{1,9})$"));
    std::map<qint64, QString> byNumber;
    QStringList others;
    for (const QString& key : ini.ReadSection(section())) {
        const QString value = ini.ReadString(section(), key, QString());
        const QRegularExpressionMatch m = numbered.match(key);
        // A number met a second time (n1 and N01 both capture 1) keeps the first value. The later
        // value goes to the others, so it is not dropped.
        if (m.hasMatch() && !byNumber.contains(m.captured(1).toLongLong()))
            byNumber.emplace(m.captured(1).toLongLong(), value);
        else
            others << value;
    }
    QStringList entries;
    // std::map iterates by ascending number, so n2 comes before n10 whatever order the INI lists
    // them in.
    for (const auto& [number, value] : byNumber)
        entries << value;
    return entries + others;
}

void rewriteKvrSchedules(platform::TIniFile& ini, const QString& queryFilePath, const QString& schedule, bool scheduled)
{
    QStringList entries = readKvrSchedules(ini);
    bool found = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Only the first matching entry is replaced or removed. The break keeps removeAt from
        // shifting the indexes under the loop.
        if (!scheduleBelongsTo(entries.at(i), queryFilePath))
            continue;
        if (scheduled)
            entries[i] = schedule;
        else
            entries.removeAt(i);
        found = true;
        break;
    }
    // An unscheduled file never gets an entry, also when its path matches none.
    if (scheduled && !found)
        entries << schedule;
    // The erase and the writes are held by the update and go out together at commit.
    platform::TIniFile::Update update(ini);
    ini.EraseSection(section());
    for (qsizetype i = 0; i < entries.size(); ++i)
        ini.WriteString(section(), settings::runservice::kvrKey(int(i)), entries.at(i));
    update.commit();
}

} // namespace kvr::querymanager
