#pragma once
// One query (backup job) as stored in a numbered section [1]..[151] of the product INI, and the
// options a query file keeps in its [divers] section (the same keys without data, filter, exclu).
// Each program reads the keys with its own defaults; the writer keeps the key order below, which
// is the order a freshly created section lists them in.

#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kvr {

constexpr int FirstQuerySection = 1;
constexpr int LastQuerySection = 151;

// Whose defaults apply to missing keys.
enum class QueryReader {
    MainProgram,     // the runners of the main program
    SettingsWindow,  // the Queries management window
    QueryManager,    // the query-file manager (query files only)
};

struct QueryOptions {
    QString data;              // source folder; empty: the query does not exist
    QString filter = QStringLiteral("*.*");
    QString exclu;             // "|mask1|mask2", at most MaxExclusionLength characters
    QString arch;
    QString dest;
    // dest as the file holds it, where the main program reads dest in upper case: a destination
    // folder that does not exist yet is created with the case the user wrote.
    QString destAsWritten;
    bool sfx = false;
    bool date = true;
    bool subdir = true;
    bool storepath = true;
    bool pass = false;
    bool update = true;
    int level = 1;
    int maxfile = 5;
    QString note;
    bool qw95 = false;
    bool autoclose = true;
    bool eject = true;
    QString spath = QStringLiteral("C:\\");  // "><": the user's temporary folder
    bool runfile = false;
    QString scmd;
    bool msgsfx = false;
    QString smsg;
    QString iboxmsg = QStringLiteral("1");  // kept as text: the windows show it in an edit
    QString stitre;
    QString iconame;
    int icoIndex = 1;
    bool sow = false;
    bool endmsg = false;
    bool autorun = false;
    bool chglst = false;

    bool operator==(const QueryOptions&) const = default;
};

constexpr int MaxExclusionLength = 100;
constexpr int NoIconIndex = 9999;
inline const QString TempFolderToken = QStringLiteral("><");
inline const QString TempFolderText = QStringLiteral("TEMP Dir user");

// The values a reader assumes for a query that has none of its keys.
QueryOptions defaultQueryOptions(QueryReader reader);

// Reads the keys of a query section (section = its number in decimal). The main program reads
// dest in upper case and iboxmsg as an integer, and does not read runfile (it stays false).
// Every reader takes scmd empty when runfile is stored as 0 (querykeys::dropUntickedCommand).
// The settings window's empty dest is left empty: the window shows its target history instead.
QueryOptions readQuerySection(const platform::TIniFile& ini, int number, QueryReader reader);
// The same for a section named as given (the main program names it by its argument's text).
QueryOptions readQuerySection(const platform::TIniFile& ini, const QString& sectionName, QueryReader reader);
// The section's name for a query number ("7").
QString querySectionName(int number);

// Writes all 30 keys in order. Between eject and spath it sets the [RunService] entry of the
// query to `schedule`, or deletes it when there is none. exclu is cut to its first 100 characters.
// Raises platform::IniWriteError when the file cannot be written (keys written before stay).
void writeQuerySection(platform::TIniFile& ini, int number, const QueryOptions& query,
                       const std::optional<QString>& schedule);
// The query's [RunService] schedule string; empty when it is not scheduled. A profile value
// loses its leading blanks, so the two blanks of an inactive schedule are put back.
QString readQuerySchedule(const platform::TIniFile& ini, int number);
// A schedule string as a profile value gives it back, with those two blanks put back.
QString scheduleWithLeadingBlanks(const QString& stored);
// icoIndex alone with the given default: the settings window reloads it when sfx is switched.
int readQueryIconIndex(const platform::TIniFile& ini, int number, int defaultIndex);
// Erases the section and its [RunService] entry.
void deleteQuerySection(platform::TIniFile& ini, int number);

// A query exists while its data key is not empty.
bool queryExists(const platform::TIniFile& ini, int number);
// The first free number of 1..151; 151 when all hold data.
int NumeroSectionLibre(const platform::TIniFile& ini);
// The highest number from 151 down to 2 with data; 1 when none.
int DernierNumeroValide(const platform::TIniFile& ini);
// From current + 1 upwards, the first number with data; 151 when none.
int ProchainSectionValide(const platform::TIniFile& ini, int current);
// From current - 1 downwards, the first number with data; 1 when none.
int PrecedenteSectionValide(const platform::TIniFile& ini, int current);

// The masks of an exclusion string as the exclusion dialog lists them: the text between one "|"
// and the next or the end. "|*.tmp|*.bak" gives {"*.tmp", "*.bak"}; a text without "|" none.
QStringList exclusionMasks(const QString& exclu);
// The masks as the main program's runner takes them apart for the exclude list: field 1 of the
// rest split at "|", the rest then starting one character into that field's first occurrence.
// Equal to exclusionMasks for ordinary texts; a mask that also ends an earlier one can repeat.
// Empty items ("|*.bak|", "|*.tmp||*.bak") are left out: they exclude nothing.
QStringList runnerExclusionMasks(const QString& exclu);
// The exclusion string of a list of masks: "|" before each one, cut to 100 characters.
QString exclusionString(const QStringList& masks);

// scmd: the windows show the "run a program after extraction" option on from 2 characters; the
// main program gives the self-extractor a command only when it is longer than 2 characters.
bool scmdShowsRunOption(const QString& scmd);
bool scmdRunsCommand(const QString& scmd);

// spath as stored from the extract-to text ("><" for the temporary folder) and back.
QString spathToStore(const QString& extractToText);
QString spathToShow(const QString& stored);

} // namespace kvr
