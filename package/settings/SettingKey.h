#pragma once
// One key of the product INI with its default. The section tables (General.h, Admini.h,
// Sections.h) are made of these, so a key's name and default are written once and every reader
// and writer goes through them.

#include "platform/IniFile.h"

#include <QString>

namespace kvr::settings {

struct FlagKey {
    const char* section;
    const char* name;
    bool defaultValue;
};

struct NumberKey {
    const char* section;
    const char* name;
    int defaultValue;
};

// A null default is one the program computes (a folder of the user's, say): read it with the
// overload that takes the default.
struct TextKey {
    const char* section;
    const char* name;
    const char* defaultValue = nullptr;
};

QString sectionOf(const FlagKey& key);
QString sectionOf(const NumberKey& key);
QString sectionOf(const TextKey& key);
QString nameOf(const FlagKey& key);
QString nameOf(const NumberKey& key);
QString nameOf(const TextKey& key);
QString defaultOf(const TextKey& key);

bool read(const platform::TIniFile& ini, const FlagKey& key);
int read(const platform::TIniFile& ini, const NumberKey& key);
QString read(const platform::TIniFile& ini, const TextKey& key);
QString read(const platform::TIniFile& ini, const TextKey& key, const QString& computedDefault);

void write(platform::TIniFile& ini, const FlagKey& key, bool value);
void write(platform::TIniFile& ini, const NumberKey& key, int value);
void write(platform::TIniFile& ini, const TextKey& key, const QString& value);

} // namespace kvr::settings
