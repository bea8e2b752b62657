/*
 * Reads the companion's command line. dispatch decides what to start from the first argument.
 * archiveOpening turns an archive argument into a page, a picture and a Windows-form path.
 * Relative and native paths go through commandLinePath and longPathForm before their extension is
 * checked.
 */
#include "explorer/ExplCommandLine.h"

#include "package/Lg_Kvr.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace kvr::explorer {

using namespace kvr::platform;

Start dispatch(const QStringList& arguments)
{
    // With no argument the verbs are installed.
    if (arguments.isEmpty())
        return {StartAction::InstallVerbs, {}};
    const QString first = arguments.first();
    // The checks run in this order: "#DEL#!" anywhere wins over "-#" and over an extension, and
    // ".ZIP" or ".EXE" match anywhere in the text, so "C:\A.ZIP.TXT" still opens an archive
    // window.
    if (first.contains(QStringLiteral("#DEL#!"), Qt::CaseInsensitive))
        return {StartAction::RemoveVerbs, first};
    // The folder verb's switch names a folder, whatever its name holds ("Photos.zip.d").
    if (first.startsWith(QStringLiteral("-#")))
        return {StartAction::FolderWindow, first.mid(2)};
    if (first.contains(QStringLiteral(".ZIP"), Qt::CaseInsensitive) || first.contains(QStringLiteral(".EXE"), Qt::CaseInsensitive))
        return {StartAction::ArchiveWindow, first};
    // Any other argument has its first two characters dropped as a switch.
    return {StartAction::FolderWindow, first.mid(2)};
}

QString commandLinePath(const QString& path)
{
    // An empty path, or one already in Windows form (with a drive letter or a leading backslash),
    // is returned unchanged.
    if (path.isEmpty() || !driveLetterOf(path).isNull() || path.startsWith(u'\\'))
        return path;
    // Joined as text: QFileInfo would turn bytes of a name that is not UTF-8 into U+FFFD.
    const QString native = QDir::cleanPath(path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path);
    const QString dos = dosPath(native);
    // When no drive maps the native path, the argument is kept as given.
    return dos.isEmpty() ? path : dos;
}

QString longPathForm(const QString& path)
{
    const QString native = nativePath(path);
    // A path that does not exist is returned as given.
    if (native.isEmpty() || !QFileInfo::exists(native))
        return path;
    const QString dos = dosPath(QFileInfo(native).absoluteFilePath());
    return dos.isEmpty() ? path : dos;
}

ArchiveOpening archiveOpening(const QString& argument)
{
    ArchiveOpening o;
    const QString upper = argument.toUpper();
    const bool extract = upper.startsWith(QStringLiteral("-!"));
    const bool convert = upper.startsWith(QStringLiteral("-&"));
    if (extract) {
        o.page = ArchivePage::Extract;
        o.picture = QStringLiteral("Zip2Files.gif");
    } else if (convert) {
        o.page = ArchivePage::ZipExe;
        o.picture = QStringLiteral("Zip2Exe.gif");
    }
    if (extract || convert) {
        QString path = longPathForm(commandLinePath(argument.mid(2)));
        // With no dot, ".ZIP" is tried first and ".EXE" is used otherwise: "-!C:\DATA" gives
        // "C:\DATA.ZIP" if that file exists, else "C:\DATA.EXE".
        if (!path.contains(u'.')) {
            path += QStringLiteral(".ZIP");
            if (!fileExists(path))
                path = dosChangeExtension(path, QStringLiteral(".EXE"));
        }
        o.archivePath = path;
    } else if (argument.isEmpty()) {
        o.archivePath = QStringLiteral("C:\\") + NameZipFileDefault + QStringLiteral(".ZIP");
    } else {
        // A zip keeps its name as given: a new one is created as written, not as "<name>.ZIP".
        const QString path = longPathForm(commandLinePath(argument));
        const bool zip = dosExtension(path).compare(QStringLiteral(".zip"), Qt::CaseInsensitive) == 0;
        // Any other extension is replaced, so "notes.txt" opens "notes.ZIP".
        o.archivePath = zip ? path : dosChangeExtension(path, QStringLiteral(".ZIP"));
    }
    return o;
}

} // namespace kvr::explorer
