/*
 * Builds a throw-away machine in a temporary folder and points the process environment at it for
 * the object's lifetime. The constructor saves the seven variables it overrides, creates the XDG,
 * home and runtime folders and the journal, and registers drive C. The destructor restores the
 * variables, has the platform reread its drives and deletes the tree. Drives are sections of
 * drives.ini written through TIniFile, and each change is followed by a reload so platform code
 * sees it at once.
 */
#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ftw.h>

namespace kvr::test {

namespace {
// Index i pairs with m_hadEnv[i] and m_savedEnv[i], and both loops run over all seven, so order
// and count must match those arrays.
const char* const kVars[7] = {"KVR_DRIVES",     "KVR_JOURNAL", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                              "XDG_STATE_HOME", "HOME",        "XDG_RUNTIME_DIR"};
}

TestMachine::TestMachine()
{
    for (int i = 0; i < 7; ++i) {
        // Kept apart from the value because qgetenv gives an empty array for both unset and empty
        // variables; the destructor unsets the first and restores the second.
        m_hadEnv[i] = qEnvironmentVariableIsSet(kVars[i]);
        m_savedEnv[i] = qgetenv(kVars[i]);
    }
    const QString r = root();
    for (const char* sub : {"config", "data", "state", "home", "cache", "runtime"})
        QDir().mkpath(r + u'/' + QLatin1String(sub));
    // Creates the file so it exists before KVR_JOURNAL names it.
    QFile(r + QStringLiteral("/journal.txt")).open(QIODevice::WriteOnly);
    qputenv("KVR_DRIVES", QFile::encodeName(drivesFile()));
    qputenv("KVR_JOURNAL", QFile::encodeName(journalFile()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(r + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(r + QStringLiteral("/data")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(r + QStringLiteral("/state")));
    qputenv("HOME", QFile::encodeName(r + QStringLiteral("/home")));
    // Window captions published by the programs of one test stay among them.
    QFile::setPermissions(r + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(r + QStringLiteral("/runtime")));
    addDrive(QChar(u'C'), QStringLiteral("fixed"));
}

TestMachine::~TestMachine()
{
    for (int i = 0; i < 7; ++i) {
        if (m_hadEnv[i])
            qputenv(kVars[i], m_savedEnv[i]);
        else
            qunsetenv(kVars[i]);
    }
    // Runs after the variables are restored, so the drive table is read from the real environment
    // again.
    platform::reloadDrivesFromEnvironment();
    // By bytes: names that are not UTF-8 (which tests store on purpose) would keep Qt from
    // removing the folder.
    ::nftw(QFile::encodeName(root()).constData(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
           16, FTW_DEPTH | FTW_PHYS);
}

QString TestMachine::drivesFile() const { return root() + QStringLiteral("/drives.ini"); }
QString TestMachine::journalFile() const { return root() + QStringLiteral("/journal.txt"); }

QString TestMachine::journal() const
{
    QFile f(journalFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString TestMachine::driveFolder(QChar letter) const
{
    // driveFolder('E') is <root>/drive_e, while addDrive keys the ini section by the upper-case
    // letter.
    return root() + QStringLiteral("/drive_") + letter.toLower();
}

QString TestMachine::addDrive(QChar letter, const QString& type, qint64 capacity, const QString& label, bool withMedium)
{
    const QString folder = driveFolder(letter);
    // Without a medium the folder does not exist until insertMedium creates it.
    if (withMedium)
        QDir().mkpath(folder);
    platform::TIniFile ini(drivesFile());
    const QString s(letter.toUpper());
    ini.WriteString(s, QStringLiteral("path"), folder);
    ini.WriteString(s, QStringLiteral("type"), type);
    if (capacity >= 0)
        ini.WriteString(s, QStringLiteral("capacity"), QString::number(capacity));
    if (!label.isEmpty())
        ini.WriteString(s, QStringLiteral("label"), label);
    reload();
    return folder;
}

void TestMachine::insertMedium(QChar letter)
{
    const QString folder = driveFolder(letter);
    // An unformatted medium is a plain file at the folder's path, so it must go before the folder
    // can be made.
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
    QDir().mkpath(folder);
}

void TestMachine::removeMedium(QChar letter)
{
    const QString folder = driveFolder(letter);
    if (QFileInfo(folder).isDir())
        QDir(folder).removeRecursively();
    else
        QFile::remove(folder);
}

void TestMachine::insertUnformattedMedium(QChar letter)
{
    // Clears a folder or an earlier file, so the 512 bytes then sit at the drive path as a file.
    removeMedium(letter);
    QFile f(driveFolder(letter));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(512, '\xF6'));  // what a fresh, never formatted disk reads as
}

QString TestMachine::writeFile(const QString& dosPath, const QByteArray& content)
{
    const QString native = platform::nativePath(dosPath);
    QDir().mkpath(QFileInfo(native).path());
    QFile f(native);
    // If opening fails, nothing is written, yet the native path is still returned.
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return native;
}

void TestMachine::reload() { platform::reloadDrivesFromEnvironment(); }

} // namespace kvr::test
