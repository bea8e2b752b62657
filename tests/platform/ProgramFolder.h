#pragma once
// A temporary program folder for process tests: copies of the test child under the names of the
// system's programs, KVR_PROGRAM_DIR pointing at it, and KVR_TEST_REPORT naming the file the
// children report into. Both variables are restored when the object goes.

#include "tests/support/DesktopFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace kvr::test {

class ProgramFolder {
public:
    explicit ProgramFolder(const QString& root)
        : m_folder(root + QStringLiteral("/bin")), m_report(root + QStringLiteral("/report.txt"))
    {
        if (qEnvironmentVariableIsSet("KVR_PROGRAM_DIR"))
            m_savedDir = qgetenv("KVR_PROGRAM_DIR");
        if (qEnvironmentVariableIsSet("KVR_TEST_REPORT"))
            m_savedReport = qgetenv("KVR_TEST_REPORT");
        QDir().mkpath(m_folder);
        for (const char* name : {"kelvaris", "kvr_run", "setup", "kvr_pro", "kvr_expl", "configkvr", "kvr_admin", "kvr_span"})
            QFile::copy(QStringLiteral(KVR_TEST_CHILD), m_folder + u'/' + QLatin1String(name));
        qputenv("KVR_PROGRAM_DIR", QFile::encodeName(m_folder));
        qputenv("KVR_TEST_REPORT", QFile::encodeName(m_report));
    }
    ~ProgramFolder()
    {
        restore("KVR_PROGRAM_DIR", m_savedDir);
        restore("KVR_TEST_REPORT", m_savedReport);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    QString folder() const { return m_folder; }
    QString program(const QString& name) const { return m_folder + u'/' + name; }
    // The lines the children reported so far.
    QStringList report() const
    {
        QFile f(m_report);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QString m_folder;
    QString m_report;
    QByteArray m_savedDir;
    QByteArray m_savedReport;
};

} // namespace kvr::test
