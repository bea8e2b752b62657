#include "zip/ZipMessages.h"

#include <QFile>
#include <QHash>

static void initZipMessageResource()
{
    Q_INIT_RESOURCE(zipmsg);
}

namespace kvr::zip {

namespace {

const QHash<int, QString>& table()
{
    static const QHash<int, QString> texts = [] {
        initZipMessageResource();
        QHash<int, QString> t;
        QFile f(QStringLiteral(":/kvr/ZipMsg.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return t;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& raw : lines) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const qsizetype eq = line.indexOf(u'=');
            bool ok = false;
            const int id = line.left(eq).toInt(&ok);
            if (eq > 0 && ok)
                t.insert(id, line.mid(eq + 1));
        }
        return t;
    }();
    return texts;
}

} // namespace

QString messageText(int id) { return table().value(id); }

int messageCount() { return static_cast<int>(table().size()); }

} // namespace kvr::zip
