#pragma once
// The files an add found, kept compactly: a tree of a few hundred thousand files must not cost a
// few hundred bytes of strings per file for the whole of the write. Each file holds its folder's
// number and its name's place in one byte pool; its paths are built when they are needed.

#include "zip/NativeTree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <unordered_set>
#include <vector>

namespace kvr::zip {

class FoundFiles {
public:
    FoundFiles() = default;
    FoundFiles(const FoundFiles&) = delete;  // its look-ups point back at it
    FoundFiles& operator=(const FoundFiles&) = delete;

    struct Folder {
        QString dos;              // Windows form: masks, exclusions and messages
        QByteArray native;        // the Linux path as the file system spells it
        QByteArray storedPrefix;  // the stored name of what it holds: empty or ending in '/'
        quint32 nativeId = 0;     // the first folder of the same Linux path
        quint32 prefixId = 0;     // the first folder of the same stored prefix
        NodeId id;                // the folder the search listed
    };
    struct File {
        quint32 folder = 0;
        quint32 nameAt = 0;        // in the pool; a link's target follows the name
        quint16 nameLength = 0;    // a Linux name has at most 255 bytes
        quint16 mode = 0;          // permission bits of a regular file
        quint32 targetLength = 0;  // a link's
        qint64 size = 0;
        qint64 mtime = 0;
        quint32 dosTime = 0;
        bool link = false;         // stored as a link: its target is the entry's data
        bool folderEntry = false;  // the entry of the folder itself (no name of its own)
        bool superseded = false;   // a later file of its stored name takes its place: not written
        bool appended = false;     // appended to by the caller during the add (TZipMaster::IsAppendedTo)
    };

    // Folders are numbered in the order they are added.
    quint32 addFolder(const QString& dos, const QByteArray& native, const QByteArray& storedPrefix, NodeId id);
    // Appends a file named `name` (and, for a link, its target) in `folder`; its number.
    quint32 add(quint32 folder, QByteArrayView name, File file, QByteArrayView target = {});
    // Appends the entry of `folder` itself (File::folderEntry): its stored name is the folder's prefix.
    quint32 addFolderEntry(quint32 folder, File file);
    const Folder& folderAt(quint32 folder) const { return m_folders.at(folder); }
    // Takes the last file back (it was refused).
    void dropLast();

    // Whether the last file is one kept before: its Linux path under the same stored name (the
    // same file under another stored name is another entry).
    bool seenBefore() const;
    bool storedBefore() const { return storedAs() >= 0; }
    // The file kept before under the last file's stored name, or -1.
    qint64 storedAs() const;
    // The file kept before under the last file's stored name gives it its place (File::superseded).
    void supersede();
    // The last file is taken: later ones are compared with it.
    void keepLast();

    qsizetype size() const { return static_cast<qsizetype>(m_files.size()); }
    bool isEmpty() const { return m_files.empty(); }
    const File& at(quint32 i) const { return m_files[i]; }

    QByteArrayView name(quint32 i) const;
    QByteArray native(quint32 i) const;
    QString dos(quint32 i) const;
    QByteArray stored(quint32 i) const;
    // The length of stored(i), without making it.
    qsizetype storedLength(quint32 i) const;
    QByteArray linkTarget(quint32 i) const;
    // The file to open, its folder opened for it alone.
    FileAt fileAt(quint32 i) const;

    // Whether stored names hold the folders (else only the file's own name).
    bool storedNames = true;
    // Whether a file's path or stored name may repeat one found before. One spec walked with its
    // folders' names finds every path and name once: the look-ups are then not kept.
    bool mayRepeat = true;

    // The look-ups of the walk go once it is over.
    void endWalk();

private:
    size_t hashNative(quint32 i) const;
    bool sameNative(quint32 a, quint32 b) const;
    size_t hashStored(quint32 i) const;
    bool sameStored(quint32 a, quint32 b) const;

    // A set of file numbers compared through one of the pairs above.
    struct Hash {
        const FoundFiles* f;
        size_t (FoundFiles::*of)(quint32) const;
        size_t operator()(quint32 i) const { return (f->*of)(i); }
    };
    struct Equal {
        const FoundFiles* f;
        bool (FoundFiles::*same)(quint32, quint32) const;
        bool operator()(quint32 a, quint32 b) const { return (f->*same)(a, b); }
    };
    using Lookup = std::unordered_set<quint32, Hash, Equal>;

    QList<Folder> m_folders;
    std::vector<File> m_files;
    QByteArray m_pool;
    QHash<QByteArray, quint32> m_nativeIds;
    QHash<QByteArray, quint32> m_prefixIds;
    Lookup m_seen{0, Hash{this, &FoundFiles::hashNative}, Equal{this, &FoundFiles::sameNative}};
    Lookup m_stored{0, Hash{this, &FoundFiles::hashStored}, Equal{this, &FoundFiles::sameStored}};
};

// The files found, opened one after another: each relative to its folder, held open while the
// next files are of that folder too (the system walks its path once per folder, not per file).
class HeldFolder {
public:
    explicit HeldFolder(const FoundFiles& found) : m_found(found) {}
    FileAt fileAt(quint32 number);

private:
    const FoundFiles& m_found;
    quint32 m_folder = 0;
    std::shared_ptr<const OpenFolder> m_handle;
};

} // namespace kvr::zip
