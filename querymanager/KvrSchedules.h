#pragma once
// The query files' schedules in the product INI: [RunServiceKvr] holds one schedule string per
// scheduled query file under n0, n1, ... (its tail from position 39 on is the file's path), and
// the scheduler reads every value of the section. Only the query-file manager writes it.

#include <QString>
#include <QStringList>

namespace kvr::platform {
class TIniFile;
}

namespace kvr::querymanager {

// An entry belongs to a query file when the text after its first ":\" equals, ignoring case, the
// file's path from its fourth character on: the drive letter plays no part, and a path without
// one (a network path) matches nothing.
bool scheduleBelongsTo(const QString& entry, const QString& queryFilePath);

// The section's entries in the order the scheduler meets them: n0, n1, ... by number, then the
// values of keys named otherwise (kept, so a section edited by hand loses nothing).
QStringList readKvrSchedules(const platform::TIniFile& productIni);

// The section after a save of the query file: its first entry replaced by the schedule (when
// scheduled) or removed (when not), a scheduled file without an entry added at the end; then the
// section erased and written as n0, n1, ... in one write. Raises platform::IniWriteError when the
// product INI cannot be written (it then keeps what it held).
void rewriteKvrSchedules(platform::TIniFile& productIni, const QString& queryFilePath, const QString& schedule,
                         bool scheduled);

} // namespace kvr::querymanager
