#pragma once
// The product INI's other sections: [div], [icoidx], [explo], the schedule sections and the
// combo-box histories. [general] is in General.h, [admini] in Admini.h, query sections in
// package/query/QueryKeys.

#include "package/settings/SettingKey.h"

namespace kvr::settings {

// The product INI beside the programs, and the file-manager companion's own settings file, used
// when the product INI is absent.
inline constexpr char ProductIniName[] = "kelvaris.ini";
inline constexpr char ExplorerIniName[] = "KVR_EXPL.INI";
// The icon library beside the programs.
inline constexpr char IconLibraryName[] = "icones.dll";

// [div]: the permanent zip password in the hex-string cipher's form; empty means none.
namespace div {
inline constexpr char Section[] = "div";
inline constexpr TextKey dateinstall{Section, "dateinstall", ""};
} // namespace div

// [icoidx]: icon indexes in the icon library of the shortcut set; no program writes them.
namespace icoidx {
inline constexpr char Section[] = "icoidx";
inline constexpr NumberKey all{Section, "all", 2};
inline constexpr NumberKey sys{Section, "sys", 3};
inline constexpr NumberKey span{Section, "span", 7};
inline constexpr NumberKey pro{Section, "pro", 57};
inline constexpr NumberKey kvr{Section, "kvr", 72};
} // namespace icoidx

// [explo]: the file-manager companion's archive window (TMainForm) and folder window (TSaveForm1).
namespace explo {
inline constexpr char Section[] = "explo";
inline constexpr NumberKey top{Section, "top", 0};
inline constexpr NumberKey left{Section, "left", 0};
inline constexpr NumberKey width{Section, "width", 0};
inline constexpr FlagKey md{Section, "md", false};  // the Date column hidden
inline constexpr FlagKey mt{Section, "mt", false};  // the % column hidden
inline constexpr FlagKey mb{Section, "mb", false};  // the Before column hidden
inline constexpr FlagKey ma{Section, "ma", false};  // the After column hidden
inline constexpr FlagKey ftop{Section, "ftop", true};
inline constexpr FlagKey exploextr{Section, "exploextr", false};
// The end-of-extraction message: read from msg, written to msgextr, which nothing reads.
inline constexpr FlagKey msg{Section, "msg", true};
inline constexpr FlagKey msgextr{Section, "msgextr", true};
inline constexpr NumberKey level{Section, "level", 1};
inline constexpr FlagKey sfx{Section, "sfx", false};
inline constexpr FlagKey subdir{Section, "subdir", true};
inline constexpr FlagKey storepath{Section, "storepath", true};
inline constexpr FlagKey pass{Section, "pass", false};
inline constexpr FlagKey update{Section, "update", false};
inline constexpr FlagKey date{Section, "date", true};
inline constexpr FlagKey eject{Section, "eject", false};
inline constexpr FlagKey close{Section, "close", false};
} // namespace explo

// The schedule sections: [RunService] holds a query section's schedule string under the
// section's number, [RunServiceKvr] the query files' schedules under n0, n1, ...
namespace runservice {
inline constexpr char RunService[] = "RunService";
inline constexpr char RunServiceKvr[] = "RunServiceKvr";
QString kvrKey(int index);
} // namespace runservice

// Combo-box histories: a section per combo box holding its items as n0, n1, ... and its text as
// last. Each has the default item its window loads it with (empty: none).
namespace history {
struct History {
    const char* section;
    const char* defaultItem = "";
};
QString sectionOf(const History& history);
QString defaultOf(const History& history);
QString itemKey(int index);
inline constexpr char LastKey[] = "last";

inline constexpr History HistoryCfgDir{"HistoryCfgDir", "C:\\"};
inline constexpr History HWC{"HWC", "*.*"};
inline constexpr History HistoryExclu{"HistoryExclu", "*.TMP"};
inline constexpr History HistorySfxExtract{"HistorySfxExtract", "TEMP Dir user"};
inline constexpr History HistoryNOParmDir{"HistoryNOParmDir"};
inline constexpr History KvrFile{"KvrFile"};
inline constexpr History HistoryShelDir{"HistoryShelDir"};
inline constexpr History HistoryExtrDir{"HistoryExtrDir", "C:\\"};
inline constexpr History HistoryDefExtrDir{"HistoryDefExtrDir"};
inline constexpr History titres{"titres", "My programm setup"};
inline constexpr History cutdir{"cutdir"};
inline constexpr History dir001{"001dir"};
inline constexpr History restoredir{"restoredir"};
} // namespace history

} // namespace kvr::settings
