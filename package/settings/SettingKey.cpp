/*
 * Gives the section tables' keys their INI access. Each read or write turns the key's Latin-1
 * section and name into QStrings and hands them to the matching TIniFile call, along with the
 * key's default on reads. Only text keys may lack a default, and those are read through the
 * overload that takes one.
 */
#include "package/settings/SettingKey.h"

namespace kvr::settings {

QString sectionOf(const FlagKey& key) { return QLatin1String(key.section); }
QString sectionOf(const NumberKey& key) { return QLatin1String(key.section); }
QString sectionOf(const TextKey& key) { return QLatin1String(key.section); }
QString nameOf(const FlagKey& key) { return QLatin1String(key.name); }
QString nameOf(const NumberKey& key) { return QLatin1String(key.name); }
QString nameOf(const TextKey& key) { return QLatin1String(key.name); }
// A null default pointer gives a null QString rather than an empty one, so isNull tells a key with
// no default from one whose default is "".
QString defaultOf(const TextKey& key) { return key.defaultValue ? QString::fromLatin1(key.defaultValue) : QString(); }

bool read(const platform::TIniFile& ini, const FlagKey& key)
{
    return ini.ReadBool(sectionOf(key), nameOf(key), key.defaultValue);
}

int read(const platform::TIniFile& ini, const NumberKey& key)
{
    return ini.ReadInteger(sectionOf(key), nameOf(key), key.defaultValue);
}

QString read(const platform::TIniFile& ini, const TextKey& key) { return read(ini, key, defaultOf(key)); }

QString read(const platform::TIniFile& ini, const TextKey& key, const QString& computedDefault)
{
    return ini.ReadString(sectionOf(key), nameOf(key), computedDefault);
}

void write(platform::TIniFile& ini, const FlagKey& key, bool value) { ini.WriteBool(sectionOf(key), nameOf(key), value); }

void write(platform::TIniFile& ini, const NumberKey& key, int value)
{
    ini.WriteInteger(sectionOf(key), nameOf(key), value);
}

void write(platform::TIniFile& ini, const TextKey& key, const QString& value)
{
    ini.WriteString(sectionOf(key), nameOf(key), value);
}

} // namespace kvr::settings
