/*
 * Reads or writes a list of query keys by visiting each AnyKey variant with a functor. The functor
 * maps text, flag and number keys to the matching TIniFile call through a pointer to the
 * QueryOptions member. Reading takes a missing key's value from the defaults, with main-program
 * exceptions for iboxmsg and dest.
 */
#include "package/query/QueryKeys.h"

namespace kvr::querykeys {

namespace {

struct Reading {
    const platform::TIniFile& ini;
    const QString& section;
    bool mainProgram;
    const QueryOptions& defaults;
    QueryOptions& query;

    void operator()(const TextKey& key) const
    {
        // The main program reads iboxmsg as an integer with default 1 and keeps its decimal text,
        // so defaults.iboxmsg is not used here.
        if (mainProgram && key.member == iboxmsg.member)
            query.iboxmsg = QString::number(ini.ReadInteger(section, nameOf(key), 1));
        else
            query.*key.member = ini.ReadString(section, nameOf(key), defaults.*key.member);
        if (mainProgram && key.member == dest.member) {
            // The spelling as stored is kept in destAsWritten before dest is upper-cased for the
            // main program.
            query.destAsWritten = query.dest;
            query.dest = query.dest.toUpper();
        }
    }
    void operator()(const FlagKey& key) const { query.*key.member = ini.ReadBool(section, nameOf(key), defaults.*key.member); }
    void operator()(const NumberKey& key) const
    {
        query.*key.member = ini.ReadInteger(section, nameOf(key), defaults.*key.member);
    }
};

struct Writing {
    platform::TIniFile& ini;
    const QString& section;
    const QueryOptions& query;

    void operator()(const TextKey& key) const { ini.WriteString(section, nameOf(key), query.*key.member); }
    void operator()(const FlagKey& key) const { ini.WriteBool(section, nameOf(key), query.*key.member); }
    void operator()(const NumberKey& key) const { ini.WriteInteger(section, nameOf(key), query.*key.member); }
};

} // namespace

void read(const platform::TIniFile& ini, const QString& section, QueryReader reader, const QueryOptions& defaults,
          QueryOptions& query, std::initializer_list<AnyKey> keys)
{
    // The reader kind is decided once for the whole key list.
    const Reading reading{ini, section, reader == QueryReader::MainProgram, defaults, query};
    for (const AnyKey& key : keys)
        std::visit(reading, key);
}

void dropUntickedCommand(const platform::TIniFile& ini, const QString& section, QueryOptions& query)
{
    if (!ini.ReadBool(section, nameOf(runfile), true))
        query.scmd.clear();
}

void write(platform::TIniFile& ini, const QString& section, const QueryOptions& query, std::initializer_list<AnyKey> keys)
{
    const Writing writing{ini, section, query};
    for (const AnyKey& key : keys)
        std::visit(writing, key);
}

void writeSchedule(platform::TIniFile& ini, const QString& key, const std::optional<QString>& schedule)
{
    // An unscheduled query deletes the key rather than writing it empty, so [RunService] holds the
    // key only while scheduled.
    if (schedule)
        ini.WriteString(RunServiceSection, key, *schedule);
    else
        ini.DeleteKey(RunServiceSection, key);
}

} // namespace kvr::querykeys
