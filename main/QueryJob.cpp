#include "main/QueryJob.h"

#include "platform/FileSystem.h"

namespace kvr::mainprog {

JobQuery LoadSetNbSection(const platform::TIniFile& ini, const QString& sectionName, const QueryOptions& previous)
{
    JobQuery job;
    job.sectionName = sectionName;
    job.options = previous;
    const QString data = ini.ReadString(sectionName, QStringLiteral("data"), QString());
    job.dataFolder = data.isEmpty() || data.endsWith(u'\\') ? data : data + u'\\';
    job.spec = job.dataFolder + ini.ReadString(sectionName, QStringLiteral("filter"), QStringLiteral("*.*"));
    job.options.data = data;
    if (job.spec.size() >= 3)
        job.options = readQuerySection(ini, sectionName, QueryReader::MainProgram);
    return job;
}

QList<JobQuery> allArchivesJobs(const platform::TIniFile& ini, const QueryOptions& start)
{
    QList<JobQuery> jobs;
    QueryOptions values = start;
    for (int i = 1; i <= LastSectionOfAllQueries; ++i) {
        const JobQuery job = LoadSetNbSection(ini, QString::number(i), values);
        values = job.options;
        // Sections without data or with a missing folder are skipped silently.
        if (!job.options.data.isEmpty() && platform::directoryExists(job.options.data))
            jobs << job;
    }
    return jobs;
}

QString queryFilePath(const QString& argument)
{
    return argument.contains(u'.') ? argument : argument + QStringLiteral(".KVR");
}

IncludeSpec includeSpec(const QString& spec, bool storePath)
{
    if (storePath)
        return {QString(), spec};
    const qsizetype cut = std::max(spec.lastIndexOf(u'\\'), spec.lastIndexOf(u':'));
    if (cut < 0)
        return {QString(), spec};
    return {spec.left(cut + 1), spec.mid(cut + 1)};
}

QStringList excludeList(const QString& exclusions, const QString& dataFolder, bool storePath)
{
    QStringList list;
    for (const QString& mask : runnerExclusionMasks(exclusions))
        list << (storePath ? dataFolder + mask : mask);
    return list;
}

} // namespace kvr::mainprog
