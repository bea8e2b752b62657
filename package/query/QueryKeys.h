#pragma once
// Reading and writing named query keys of one section, so that the query section and the
// query file, which store the same keys in different orders, share one definition of each key.

#include "package/query/QuerySection.h"
#include "package/settings/Sections.h"

#include <initializer_list>
#include <optional>

namespace kvr::querykeys {

// Keys missing from the section take their value from `defaults`. iboxmsg is read as an integer
// for the main program; dest is taken in upper case by the main program.
void read(const platform::TIniFile& ini, const QString& section, QueryReader reader, const QueryOptions& defaults,
          QueryOptions& query, std::initializer_list<const char*> keys);
void write(platform::TIniFile& ini, const QString& section, const QueryOptions& query,
           std::initializer_list<const char*> keys);

// A command whose "run" option is stored unticked (runfile=0) is no command, whatever scmd still
// holds: every reader takes scmd empty then, so the self-extracting program made from the query
// runs and offers nothing, and the windows show the option off. Without runfile, scmd decides.
void dropUntickedCommand(const platform::TIniFile& ini, const QString& section, QueryOptions& query);

// The [RunService] section holds the schedule of each scheduled query under the query's key.
inline const QString RunServiceSection = QLatin1String(settings::runservice::RunService);
// Sets the query's [RunService] key to the schedule, or deletes it when there is none.
void writeSchedule(platform::TIniFile& ini, const QString& key, const std::optional<QString>& schedule);

} // namespace kvr::querykeys
