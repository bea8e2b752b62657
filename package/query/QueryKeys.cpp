#include "package/query/QueryKeys.h"

#include <cstring>

namespace kvr::querykeys {

namespace {

struct TextKey {
    const char* name;
    QString QueryOptions::*member;
};
struct FlagKey {
    const char* name;
    bool QueryOptions::*member;
};
struct NumberKey {
    const char* name;
    int QueryOptions::*member;
};

constexpr TextKey TextKeys[] = {
    {"data", &QueryOptions::data},   {"filter", &QueryOptions::filter}, {"exclu", &QueryOptions::exclu},
    {"arch", &QueryOptions::arch},   {"dest", &QueryOptions::dest},     {"note", &QueryOptions::note},
    {"spath", &QueryOptions::spath}, {"scmd", &QueryOptions::scmd},     {"smsg", &QueryOptions::smsg},
    {"iboxmsg", &QueryOptions::iboxmsg}, {"stitre", &QueryOptions::stitre}, {"iconame", &QueryOptions::iconame},
};
constexpr FlagKey FlagKeys[] = {
    {"sfx", &QueryOptions::sfx},         {"date", &QueryOptions::date},       {"subdir", &QueryOptions::subdir},
    {"storepath", &QueryOptions::storepath}, {"pass", &QueryOptions::pass},   {"update", &QueryOptions::update},
    {"qw95", &QueryOptions::qw95},       {"autoclose", &QueryOptions::autoclose}, {"eject", &QueryOptions::eject},
    {"runfile", &QueryOptions::runfile}, {"msgsfx", &QueryOptions::msgsfx},   {"sow", &QueryOptions::sow},
    {"endmsg", &QueryOptions::endmsg},   {"autorun", &QueryOptions::autorun}, {"chglst", &QueryOptions::chglst},
};
constexpr NumberKey NumberKeys[] = {
    {"level", &QueryOptions::level},
    {"maxfile", &QueryOptions::maxfile},
    {"icoIndex", &QueryOptions::icoIndex},
};

template <typename Key, std::size_t N>
const Key* lookup(const Key (&table)[N], const char* name)
{
    for (const Key& k : table)
        if (std::strcmp(k.name, name) == 0)
            return &k;
    return nullptr;
}

} // namespace

void read(const platform::TIniFile& ini, const QString& section, QueryReader reader, const QueryOptions& defaults,
          QueryOptions& query, std::initializer_list<const char*> keys)
{
    const bool mainProgram = reader == QueryReader::MainProgram;
    for (const char* name : keys) {
        const QString key = QLatin1String(name);
        if (mainProgram && std::strcmp(name, "iboxmsg") == 0)
            query.iboxmsg = QString::number(ini.ReadInteger(section, key, 1));
        else if (const TextKey* t = lookup(TextKeys, name))
            query.*t->member = ini.ReadString(section, key, defaults.*t->member);
        else if (const FlagKey* f = lookup(FlagKeys, name))
            query.*f->member = ini.ReadBool(section, key, defaults.*f->member);
        else if (const NumberKey* n = lookup(NumberKeys, name))
            query.*n->member = ini.ReadInteger(section, key, defaults.*n->member);
        if (mainProgram && std::strcmp(name, "dest") == 0) {
            query.destAsWritten = query.dest;
            query.dest = query.dest.toUpper();
        }
    }
}

void dropUntickedCommand(const platform::TIniFile& ini, const QString& section, QueryOptions& query)
{
    if (!ini.ReadBool(section, QStringLiteral("runfile"), true))
        query.scmd.clear();
}

void write(platform::TIniFile& ini, const QString& section, const QueryOptions& query,
           std::initializer_list<const char*> keys)
{
    for (const char* name : keys) {
        const QString key = QLatin1String(name);
        if (const TextKey* t = lookup(TextKeys, name))
            ini.WriteString(section, key, query.*t->member);
        else if (const FlagKey* f = lookup(FlagKeys, name))
            ini.WriteBool(section, key, query.*f->member);
        else if (const NumberKey* n = lookup(NumberKeys, name))
            ini.WriteInteger(section, key, query.*n->member);
    }
}

void writeSchedule(platform::TIniFile& ini, const QString& key, const std::optional<QString>& schedule)
{
    if (schedule)
        ini.WriteString(RunServiceSection, key, *schedule);
    else
        ini.DeleteKey(RunServiceSection, key);
}

} // namespace kvr::querykeys
