#pragma once
// The keys of a query, each spelled once: a query section of the product INI and a query file's
// [divers] section store the same keys in different orders, and each program reads them with its
// own defaults (QuerySection.h). A key is an object naming its member of QueryOptions, so a
// misspelt key does not compile.

#include "package/query/QuerySection.h"
#include "package/settings/Sections.h"

#include <initializer_list>
#include <optional>
#include <variant>

namespace kvr::querykeys {

template <typename T>
struct Key {
    const char* name;
    T QueryOptions::*member;
};
using TextKey = Key<QString>;
using FlagKey = Key<bool>;
using NumberKey = Key<int>;

inline constexpr TextKey data{"data", &QueryOptions::data};
inline constexpr TextKey filter{"filter", &QueryOptions::filter};
inline constexpr TextKey exclu{"exclu", &QueryOptions::exclu};
inline constexpr TextKey arch{"arch", &QueryOptions::arch};
inline constexpr TextKey dest{"dest", &QueryOptions::dest};
inline constexpr FlagKey sfx{"sfx", &QueryOptions::sfx};
inline constexpr FlagKey date{"date", &QueryOptions::date};
inline constexpr FlagKey subdir{"subdir", &QueryOptions::subdir};
inline constexpr FlagKey storepath{"storepath", &QueryOptions::storepath};
inline constexpr FlagKey pass{"pass", &QueryOptions::pass};
inline constexpr FlagKey update{"update", &QueryOptions::update};
inline constexpr NumberKey level{"level", &QueryOptions::level};
inline constexpr NumberKey maxfile{"maxfile", &QueryOptions::maxfile};
inline constexpr TextKey note{"note", &QueryOptions::note};
inline constexpr FlagKey qw95{"qw95", &QueryOptions::qw95};
inline constexpr FlagKey autoclose{"autoclose", &QueryOptions::autoclose};
inline constexpr FlagKey eject{"eject", &QueryOptions::eject};
inline constexpr TextKey spath{"spath", &QueryOptions::spath};
inline constexpr FlagKey runfile{"runfile", &QueryOptions::runfile};
inline constexpr TextKey scmd{"scmd", &QueryOptions::scmd};
inline constexpr FlagKey msgsfx{"msgsfx", &QueryOptions::msgsfx};
inline constexpr TextKey smsg{"smsg", &QueryOptions::smsg};
// Read as an integer by the main program.
inline constexpr TextKey iboxmsg{"iboxmsg", &QueryOptions::iboxmsg};
inline constexpr TextKey stitre{"stitre", &QueryOptions::stitre};
inline constexpr TextKey iconame{"iconame", &QueryOptions::iconame};
inline constexpr NumberKey icoIndex{"icoIndex", &QueryOptions::icoIndex};
inline constexpr FlagKey sow{"sow", &QueryOptions::sow};
inline constexpr FlagKey endmsg{"endmsg", &QueryOptions::endmsg};
inline constexpr FlagKey autorun{"autorun", &QueryOptions::autorun};
inline constexpr FlagKey chglst{"chglst", &QueryOptions::chglst};

// One key of any of the three kinds, for the lists of a read or a write.
using AnyKey = std::variant<TextKey, FlagKey, NumberKey>;

template <typename T>
QString nameOf(const Key<T>& key)
{
    return QLatin1String(key.name);
}

// Keys missing from the section take their value from `defaults`. iboxmsg is read as an integer
// for the main program; dest is taken in upper case by the main program.
void read(const platform::TIniFile& ini, const QString& section, QueryReader reader, const QueryOptions& defaults,
          QueryOptions& query, std::initializer_list<AnyKey> keys);
void write(platform::TIniFile& ini, const QString& section, const QueryOptions& query, std::initializer_list<AnyKey> keys);

// A command whose "run" option is stored unticked (runfile=0) is no command, whatever scmd still
// holds: every reader takes scmd empty then, so the self-extracting program made from the query
// runs and offers nothing, and the windows show the option off. Without runfile, scmd decides.
void dropUntickedCommand(const platform::TIniFile& ini, const QString& section, QueryOptions& query);

// The [RunService] section holds the schedule of each scheduled query under the query's key.
inline const QString RunServiceSection = QLatin1String(settings::runservice::RunService);
// Sets the query's [RunService] key to the schedule, or deletes it when there is none.
void writeSchedule(platform::TIniFile& ini, const QString& key, const std::optional<QString>& schedule);

} // namespace kvr::querykeys
