#pragma once
// TFileSearch: walks a folder tree for one or more file specs and reports every folder it enters
// and every entry it finds through its events, processing pending window messages as it goes so
// the window stays usable and a handler may set Stop.

#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kvr::mainprog {

// The search record of an entry: name, size, attributes, write time.
using TSearchRec = platform::FileEntry;
// fullpath: the folder of the entry (or the folder entered), with its trailing backslash.
using TFindFileEvent = std::function<void(const QString& fullpath, const TSearchRec& info)>;
using TChangeFolderEvent = std::function<void(const QString& fullpath, const TSearchRec& info)>;
using TNotifyEvent = std::function<void()>;

class TFileSearch {
public:
    static constexpr int MaxSearchFileLength = 255;

    TFileSearch() = default;

    // Set to true to end the search; cleared when a search starts.
    bool Stop = false;
    bool RecurseSubFolders = true;
    TFindFileEvent OnFileFind;
    TChangeFolderEvent OnChangeFolder;
    TNotifyEvent OnFinish;

    // One spec (folder + mask) or several separated by ";"; a later item is put behind the
    // folder of the spec before it ("C:\Data\*.doc;*.xls"). Kept to 255 characters.
    QString SearchFile() const { return m_searchFile; }
    void setSearchFile(const QString& spec) { m_searchFile = spec.left(MaxSearchFileLength); }

    // Full paths of the entries found; filled only while OnFileFind is assigned.
    const QStringList& FilesFound() const { return m_filesFound; }
    bool searching() const { return m_searching; }

    // Runs one search from start to end on the caller's thread; OnFinish comes in every case.
    void Execute();

    // The specs a SearchFile text stands for, in search order.
    static QStringList splitSpecs(const QString& searchFile);

private:
    void searchSpec(const QString& spec);
    void walk(const QString& folder, const TSearchRec& record, const QString& mask);

    QString m_searchFile;
    QStringList m_filesFound;
    bool m_searching = false;
};

} // namespace kvr::mainprog
