#pragma once
// How the main program's runners turn a stored query into the job: the query section read into
// the job values, and the include and exclude specs handed to the zip component.

#include "platform/IniFile.h"
#include "package/query/QuerySection.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kvr::mainprog {

struct JobQuery {
    QString sectionName;
    QString dataFolder;  // data with a trailing backslash; empty when data is
    QString spec;        // data folder + filter: the include spec and the job's name
    QueryOptions options;
};

// LoadSetNbSection: the data folder and spec always; the other keys, with the main program's
// defaults, only when the spec has at least 3 characters. Otherwise the options keep the values
// of `previous` (the job values are program-wide and stay from the last query read).
JobQuery LoadSetNbSection(const platform::TIniFile& ini, const QString& sectionName, const QueryOptions& previous);

// AllArchives: sections 1 to 150 read in turn, each over the job values of the one before;
// only those whose data folder exists are run. The jobs to run, in order.
constexpr int LastSectionOfAllQueries = 150;
QList<JobQuery> allArchivesJobs(const platform::TIniFile& ini, const QueryOptions& start);

// The query file a runner opens for its argument: ".KVR" appended when it holds no ".".
QString queryFilePath(const QString& argument);

// One include spec: with stored path names the spec as it is; without, the spec's file part
// alone, zipped from the spec's folder (which becomes the current directory), so names are
// stored relative to it.
struct IncludeSpec {
    QString currentFolder;  // empty: the current directory stays as it is
    QString fileSpec;
};
IncludeSpec includeSpec(const QString& spec, bool storePath);

// The exclude list of a query section: each mask of the exclusion string, prefixed with the
// data folder when path names are stored.
QStringList excludeList(const QString& exclusions, const QString& dataFolder, bool storePath);

} // namespace kvr::mainprog
