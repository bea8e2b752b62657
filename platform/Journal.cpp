/*
 * Reads KVR_JOURNAL on every call and appends each line with a single write call, so setting or
 * clearing the variable takes effect at once.
 */
#include "platform/Journal.h"

#include <QFile>

namespace kvr::platform {

bool journalEnabled() { return !qEnvironmentVariable("KVR_JOURNAL").isEmpty(); }

bool appendJournal(const QString& line)
{
    const QString file = qEnvironmentVariable("KVR_JOURNAL");
    if (file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QString clean = line;
    // An embedded newline would split one action into two journal lines.
    clean.replace(u'\n', u' ');
    const QByteArray bytes = clean.toUtf8() + '\n';
    return f.write(bytes) == bytes.size();
}

} // namespace kvr::platform
