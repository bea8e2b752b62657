#pragma once
// The shared small answers of every program: text tests and path texts, file, folder and drive
// helpers, default archive names and the date prefix, program names and folders, the shell
// folders, the Run key, sound, delay and the time and system texts of the log.
// Paths are Windows-form paths; the disk is reached through the platform layer.

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

class QWidget;

namespace kvr::platform {
struct FileEntry;
}

namespace kvr {

// ---- text tests and path texts ----

// Field n (from 0) of the text split at the separator (the same operation as GaucheNDroite).
QString Extraire_des_Separateurs(const QString& sep, const QString& text, int n);
bool IsStringNumber(const QString& text);  // only digits 0-9 (the empty text counts)
bool IsStringAlpha(const QString& text);   // only ASCII letters (the empty text counts)
// False when the text holds one of " * / : < > ? \ |.
bool IsStringGoodForDirectory(const QString& text);
// The file part up to its first "." (without it).
QString FileNameAlone(const QString& path);
QString AppendSlash(const QString& path);  // one trailing "\" unless empty or already there
QString RemoveSlash(const QString& path);  // without one trailing "\"

// ---- files, folders and drives ----

enum TDriveState { DS_NO_DISK, DS_UNFORMATTED, DS_EMPTY, DS_WITH_FILES };

// Sizes are byte counts; 64-bit here so large files and folders do not wrap.
qint64 TailleFichier(const QString& fileName);   // 0 when not found
QString sTailleFichier(const QString& fileName); // " ? ", "<n> Octets" below 2048, else "<n/1024> Ko"
QString getkb(qint64 bytes);                     // "<n> b", "<x> Ko", "<x> Mo" (3 significant digits)
QString getsize(qint64 bytes);                   // "<n> o", "<n/1024> Kb", " ( 0 Ko )"
QString PlaceLibreDisk(QChar drive);             // "(<n> Mo)" or "(<n> Ko)" of the free space

// The path with every component in the form the directory listing reports it.
QString GetLongPathName(const QString& path);
// Total size of the files matching the mask in the folder and in its sub-folders that match it.
qint64 TailleRepertoire(const QString& folder, const QString& mask);
qint64 GetDirectorySize(const QString& folder);
int Dir_CountDir(const QString& folder, bool recurse);
bool IsChildDir(const platform::FileEntry& entry);
bool CeRepertoireEtSousRepEstVide(const QString& folder);

class EDirectoryNotFound : public std::runtime_error {
public:
    explicit EDirectoryNotFound(const QString& message) : std::runtime_error(message.toStdString()) {}
};
// Throws EDirectoryNotFound 'Le répertoire "<folder>" n'existe pas' for a missing folder.
bool IsDirectoryEmpty(const QString& folder);
bool IsDirectoryLocked(const QString& folder);
bool IsDirectoryInUse(const QString& folder);

// Deletes the matching files of the folder tree, then removes the folders left empty. Only the
// running user's own real folders are entered; a symbolic link goes as a link.
void DelAllFile(const QString& folder, const QString& mask);
// Empties the work folder and removes it, for the user's command: the folder itself is opened
// without following a link and walked by descriptor (platform/OwnFolder.h), so a name swapped for
// a link meanwhile leads nowhere else. The lock files of the runs' work archives (*.lock) stay,
// the folder with them: a run may hold one. Read-only files stay. True when all else went (a
// missing folder has nothing to go).
bool EmptyWorkFolder(const QString& folder);
// Copies a file, a mask of files or a folder tree, replacing targets and creating folders.
void CopyFiles32(const QString& source, const QString& target);
void CopyFile(const QString& source, const QString& target);  // bytes only, no date
bool RecycleFile(const QString& fileName);
void ToRecycle(const QString& fileName, QWidget* owner);
// True when the zip end-of-central-directory signature lies in the file's last 2048 bytes.
bool TestZipFileHeader(const QString& fileName);

TDriveState CheckForDisk(QChar drive);
QString GetVolInfo(const QString& root);  // the label, or " " when the volume cannot be read

// ---- names and dates ----

// Today as DDMM (dayFirst) or MMDD; empty without withDate. The first form reads the clock.
QString Jour(bool dayFirst, bool withDate);
QString Jour(bool dayFirst, bool withDate, const QDate& today);
QString MakeArchName(const QString& name, bool selfExtracting, bool withExtension);
// Expands the (app), (.), (win) or (sys) token of a query-file entry against the base folder.
QString WorkOnDirString(const QString& base, const QString& entry);
bool IsFrench();  // the user's locale is French
void DefNameSubPath();

// ---- the running program and the shell folders ----

QString NomProgAvecExt();  // file name of the running program
QString NomProgSansExt();  // that name without its extension
QString CheminProg();      // folder of the running program, with its trailing separator
QString NomFichIni();      // CheminProg + NomProgSansExt + ".ini"
// The user's Desktop, Start Menu and Startup folders with their trailing separator.
QString DossierBureau();
QString DossierDemarrer();
QString DossierDemarrage();

// ---- Run key (an autostart entry on Linux) ----

void RunOnStartup(const QString& valueName, const QString& commandLine, bool once);
void NotRunOnStartup(const QString& valueName);

// ---- sound ----

// Plays the file of the program's folder without waiting; nothing when it is not there.
void Son(const QString& fileName);

// ---- folders of the system ----

// The folders that stand for the Windows and system folders on Linux: the system's settings
// folder (/etc) and its library folder (/usr/lib), in Windows form through the drive table
// (Linux form when no drive holds them). No trailing backslash.
QString DossierWindows();
QString DossierSystem();
// The temporary folder with its trailing backslash; empty on failure.
QString GetTempDirectory();

// ---- time texts ----

qint64 GetTickCount();                             // milliseconds since the first call
QString ShowLTime(qint64 startMs, qint64 stopMs);  // "MM:SS Sec."
QString getmod(const QDateTime& fileTime);         // short date, two blanks, time without seconds

// ---- system texts for the log (read from /proc) ----

// "Ram used = %u%% %u / %u. Virtual = %u / %u. Adresses min/max = %u / %u."
QString GetMemoryDetails();
// "%u CPU(s) %u, %s step %s." CR LF "TOTAL RAM  = %u bytes" CR LF "Version de OS : %u.%u.%u%s"
QString GetSysPhysDetails();

namespace detail {
// The text forms built from the given /proc contents (meminfo, self/maps, self/status,
// sys/vm/mmap_min_addr, cpuinfo, sys/kernel/osrelease) and the processor architecture.
QString memoryDetailsText(const QByteArray& meminfo, const QByteArray& maps, const QByteArray& status,
                          const QByteArray& mmapMinAddr);
QString sysPhysDetailsText(const QByteArray& cpuinfo, const QByteArray& meminfo, const QByteArray& osrelease,
                           const QString& architecture);
} // namespace detail

// ---- delay ----

// Returns once the duration has passed, handling the application's events meanwhile (the
// platform's waitPumping); at once when the run has ended.
void delay(double milliseconds);

} // namespace kvr
