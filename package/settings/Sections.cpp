/*
 * Builds the key names of the schedule and history sections: numbered() gives "n" followed by the
 * index, so index 3 becomes n3.
 */
#include "package/settings/Sections.h"

namespace kvr::settings {

namespace {
QString numbered(int index) { return u'n' + QString::number(index); }
} // namespace

QString runservice::kvrKey(int index) { return numbered(index); }

QString history::sectionOf(const History& history) { return QLatin1String(history.section); }
QString history::defaultOf(const History& history) { return QLatin1String(history.defaultItem); }
QString history::itemKey(int index) { return numbered(index); }

} // namespace kvr::settings
