/*
 * Reads, writes and scans the numbered query sections of the INI through the key objects of
 * querykeys. Each reader starts from its own defaults, reads the listed keys, then clears a
 * command whose run option is stored unticked. Writing stores a copy with exclu cut short, in two
 * batches with the [RunService] schedule set between them. A query exists while its data key is
 * non-empty, and the navigation helpers scan 1..151 on that test. The remaining helpers convert
 * exclusion strings, scmd, spath and schedule strings between their stored and shown forms.
 */
#include "package/query/QuerySection.h"

#include "package/query/QueryKeys.h"

namespace kvr {

namespace qk = querykeys;

// Starts from the member initialisers of QueryOptions and overrides only what the reader assumes
// differently; the settings window keeps them unchanged.
QueryOptions defaultQueryOptions(QueryReader reader)
{
    QueryOptions q;
    switch (reader) {
    case QueryReader::MainProgram:
        q.arch = QStringLiteral("NoName");
        q.dest = QStringLiteral("C:\\");
        q.stitre = QStringLiteral("KELVARIS : archives restoration .");
        q.icoIndex = NoIconIndex;
        q.endmsg = true;
        break;
    case QueryReader::SettingsWindow:
        break;
    case QueryReader::QueryManager:
        q.arch = QStringLiteral("SansNom");
        q.icoIndex = 0;
        break;
    }
    return q;
}

QString querySectionName(int number) { return QString::number(number); }

QueryOptions readQuerySection(const platform::TIniFile& ini, int number, QueryReader reader)
{
    return readQuerySection(ini, querySectionName(number), reader);
}

QueryOptions readQuerySection(const platform::TIniFile& ini, const QString& sectionName, QueryReader reader)
{
    // The defaults are kept apart from q because read takes the value of every key missing from
    // the section from them.
    const QueryOptions defaults = defaultQueryOptions(reader);
    QueryOptions q = defaults;
    qk::read(ini, sectionName, reader, defaults, q,
             {qk::data, qk::filter, qk::exclu, qk::arch, qk::dest, qk::sfx, qk::date, qk::subdir, qk::storepath,
              qk::pass, qk::update, qk::level, qk::maxfile, qk::note, qk::qw95, qk::autoclose, qk::eject, qk::spath,
              qk::scmd, qk::msgsfx, qk::smsg, qk::iboxmsg, qk::stitre, qk::iconame, qk::icoIndex, qk::sow, qk::endmsg,
              qk::autorun, qk::chglst});
    // The main program does not read runfile; the window reads it but sets its box from scmd.
    if (reader != QueryReader::MainProgram)
        qk::read(ini, sectionName, reader, defaults, q, {qk::runfile});
    // Runs after both reads and for every reader, so the main program also sees scmd empty when
    // runfile=0 is stored, although it never read runfile.
    qk::dropUntickedCommand(ini, sectionName, q);
    return q;
}

void writeQuerySection(platform::TIniFile& ini, int number, const QueryOptions& q,
                       const std::optional<QString>& schedule)
{
    const QString s = querySectionName(number);
    // Works on a copy so the caller's exclu keeps its full length.
    QueryOptions stored = q;
    stored.exclu = q.exclu.left(MaxExclusionLength);
    qk::write(ini, s, stored,
              {qk::data, qk::filter, qk::exclu, qk::arch, qk::dest, qk::sfx, qk::date, qk::subdir, qk::storepath,
               qk::pass, qk::update, qk::level, qk::maxfile, qk::note, qk::qw95, qk::autoclose, qk::eject});
    // The schedule goes between the two batches; when the second batch raises IniWriteError, the
    // first batch and the schedule stay written.
    qk::writeSchedule(ini, s, schedule);
    qk::write(ini, s, stored,
              {qk::spath, qk::runfile, qk::scmd, qk::msgsfx, qk::smsg, qk::iboxmsg, qk::stitre, qk::iconame,
               qk::icoIndex, qk::sow, qk::endmsg, qk::autorun, qk::chglst});
}

QString readQuerySchedule(const platform::TIniFile& ini, int number)
{
    // A missing key gives an empty text, which matches no prefix and comes back empty.
    return scheduleWithLeadingBlanks(ini.ReadString(qk::RunServiceSection, querySectionName(number), QString()));
}

QString scheduleWithLeadingBlanks(const QString& s)
{
    // A stored string that starts with a day rule has lost the two blanks of an inactive schedule,
    // since an active one starts with "A ". The digit test requires the year of the once-on-date
    // form. Example: "T J= LMMJVSD ..." becomes "  T J= LMMJVSD ...".
    const bool dayRuleFirst = s.startsWith(QLatin1String("S J= ")) || s.startsWith(QLatin1String("M J= "))
                           || s.startsWith(QLatin1String("T J= "))
                           || (s.startsWith(QLatin1String("P ")) && s.size() > 2 && s.at(2).isDigit());
    return dayRuleFirst ? QStringLiteral("  ") + s : s;
}

int readQueryIconIndex(const platform::TIniFile& ini, int number, int defaultIndex)
{
    // Only icoIndex is read, so only that default matters. Example: with the key missing and
    // defaultIndex 0, the result is 0.
    QueryOptions defaults;
    defaults.icoIndex = defaultIndex;
    QueryOptions q;
    qk::read(ini, querySectionName(number), QueryReader::SettingsWindow, defaults, q, {qk::icoIndex});
    return q.icoIndex;
}

void deleteQuerySection(platform::TIniFile& ini, int number)
{
    // Both are removed so that no [RunService] entry is left under a number that no longer has a
    // section.
    ini.EraseSection(querySectionName(number));
    ini.DeleteKey(qk::RunServiceSection, querySectionName(number));
}

bool queryExists(const platform::TIniFile& ini, int number)
{
    // Reads the raw key: a section that holds other keys but an empty data key counts as free.
    return !ini.ReadString(querySectionName(number), qk::nameOf(qk::data), QString()).isEmpty();
}

// A full file and a file whose only free number is 151 both give 151.
int NumeroSectionLibre(const platform::TIniFile& ini)
{
    for (int n = FirstQuerySection; n <= LastQuerySection; ++n)
        if (!queryExists(ini, n))
            return n;
    return LastQuerySection;
}

int DernierNumeroValide(const platform::TIniFile& ini)
{
    // Section 1 is never tested, so 1 comes back both when it holds the only query and when there
    // is none.
    for (int n = LastQuerySection; n >= 2; --n)
        if (queryExists(ini, n))
            return n;
    return FirstQuerySection;
}

int ProchainSectionValide(const platform::TIniFile& ini, int current)
{
    // The start is clamped to 1; a current of 151 skips the loop and gives 151.
    for (int n = std::max(current + 1, FirstQuerySection); n <= LastQuerySection; ++n)
        if (queryExists(ini, n))
            return n;
    return LastQuerySection;
}

int PrecedenteSectionValide(const platform::TIniFile& ini, int current)
{
    // A current of 1 skips the loop and gives 1.
    for (int n = std::min(current - 1, LastQuerySection); n >= FirstQuerySection; --n)
        if (queryExists(ini, n))
            return n;
    return FirstQuerySection;
}

QStringList exclusionMasks(const QString& exclu)
{
    // split keeps empty parts: "|*.tmp|" gives {"*.tmp", ""}.
    if (!exclu.contains(u'|'))
        return {};
    QStringList parts = exclu.split(u'|');
    parts.removeFirst();  // the text before the first "|" is no mask
    return parts;
}

QStringList runnerExclusionMasks(const QString& exclu)
{
    QStringList masks;
    QString rest = exclu;
    while (rest.contains(u'|')) {
        // Trace of "|ab|b": the item "ab" leaves "b|b"; the item "b" is found at index 0 and
        // leaves "|b"; "b" again leaves "". The result is {"ab", "b", "b"}.
        const QString item = rest.section(u'|', 1, 1);
        // Always moves on by at least one character, so the loop ends.
        rest = rest.mid(rest.indexOf(item) + 1);
        // An empty item (a "|" at the end, or doubled) is no mask: prefixed with the data folder
        // it would name the data folder itself and leave every file out.
        if (!item.trimmed().isEmpty())
            masks << item;
    }
    return masks;
}

QString exclusionString(const QStringList& masks)
{
    // Each mask gets its own leading "|", so an empty list gives an empty text. The cut comes
    // after joining and can split the last mask.
    QString s;
    for (const QString& m : masks)
        s += u'|' + m;
    return s.left(MaxExclusionLength);
}

// A two-character scmd shows the option but, by scmdRunsCommand, gives the self-extractor no
// command.
bool scmdShowsRunOption(const QString& scmd) { return scmd.size() >= 2; }

bool scmdRunsCommand(const QString& scmd) { return scmd.size() > 2; }

QString spathToStore(const QString& extractToText)
{
    // Any text containing the temp-folder text is stored as the token, while spathToShow maps back
    // only an exact match.
    return extractToText.contains(TempFolderText) ? TempFolderToken : extractToText;
}

QString spathToShow(const QString& stored) { return stored == TempFolderToken ? TempFolderText : stored; }

} // namespace kvr
