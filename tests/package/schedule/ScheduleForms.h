#pragma once
// Builders of schedule strings for the tests, one per day-rule and time-rule form, and of the
// date-times the engine is asked about.

#include <QDateTime>
#include <QString>

namespace kvr::schedule::test {

// The wall-clock reading the engine works with, from an ISO text such as "2024-03-04T10:00".
inline QDateTime wall(const char* iso)
{
    const QDateTime t = QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

inline QString weekdays(const char* flags) { return QStringLiteral("S J= ") + QLatin1String(flags) + u' '; }
inline QString dayOfMonth(int code) { return QStringLiteral("M J= %1 mois ").arg(code, 2, 10, QChar(u'0')); }
inline const QString allDays = QStringLiteral("T J= LMMJVSD ");
inline QString onceOn(const char* date) { return QStringLiteral("P ") + QLatin1String(date) + u' '; }

inline QString at(const char* hhmm) { return QStringLiteral("P ") + QLatin1String(hhmm) + QString(13, u' '); }
inline QString each(const char* from, const char* to, const char* interval)
{
    return QStringLiteral("R %1 %2 %3 ").arg(QLatin1String(from), QLatin1String(to), QLatin1String(interval));
}

inline QString active(const QString& day, const QString& time, const QString& tail = QStringLiteral("NN 1"))
{
    return QStringLiteral("A ") + day + time + tail;
}

} // namespace kvr::schedule::test
