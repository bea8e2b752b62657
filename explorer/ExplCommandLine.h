#pragma once
// What one start of kvr_expl does, decided from its first argument alone, and the archive the
// archive window opens for that argument.

#include <QString>
#include <QStringList>

namespace kvr::explorer {

enum class StartAction {
    InstallVerbs,   // no argument: install the verbs and the .zip association, show the about box
    RemoveVerbs,    // "#DEL#!" anywhere, any case
    ArchiveWindow,  // ".ZIP" or ".EXE" anywhere, any case, unless behind the "-#" switch
    FolderWindow,   // the "-#" switch, or anything else: a folder behind its two characters
};

struct Start {
    StartAction action = StartAction::InstallVerbs;
    QString argument;  // the first argument; for the folder window without its switch
};

// `arguments` without the program's own name.
Start dispatch(const QStringList& arguments);

// The archive window's pages, in their order.
enum class ArchivePage { Add, Extract, Delete, ZipExe, Headers };

struct ArchiveOpening {
    ArchivePage page = ArchivePage::Add;  // "-!" Extract, "-&" the conversion page
    QString picture;                      // the animation shown for a switch ("Zip2Files.gif", ...)
    QString archivePath;                  // Windows form
};

// The archive path for the first argument: with a switch the path behind it in its long form
// (".ZIP", else ".EXE", appended to a path holding no "." at all); without one the argument's
// long form with the extension ".ZIP"; a Linux path is taken in its Windows form, a relative one
// from the current folder.
ArchiveOpening archiveOpening(const QString& argument);

// The Windows form of a path given on the command line: a Linux path (absolute, or relative to
// the current folder) through the drive table; a Windows one as it is.
QString commandLinePath(const QString& path);

// The name as the listing shows it where the file or folder exists (Windows form), else as given.
QString longPathForm(const QString& path);

} // namespace kvr::explorer
