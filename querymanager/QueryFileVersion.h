#pragma once
// What a query file was on disk when the window read it: another program (the text editor
// Alt+F12 opens, a second manager) may change it while it is shown, and a save must not write
// the window's older copy over that change without the user saying so.

#include <QByteArray>
#include <QString>

namespace kvr::querymanager {

struct QueryFileVersion {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // The content's digest: an editor that keeps the size and the time stamp is still seen.
    QByteArray digest;

    bool operator==(const QueryFileVersion&) const = default;

    // The file as it is now (a Windows-form path or a Linux one); a missing or unreadable file
    // is a version of its own.
    static QueryFileVersion of(const QString& path);
};

} // namespace kvr::querymanager
