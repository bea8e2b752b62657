#pragma once
// Profile (INI) files with the Windows profile semantics the system relies on:
// case-insensitive sections and keys, the first match wins, a new key is appended at the end of
// its section and a new section at the end of the file, values unquoted.
// Every write reaches the disk at once through a temporary file and a rename, so a crash never
// leaves a torn file; several writes can be made one (Update). Every program keeps the same
// files: a save takes a lock on the file's folder that every save takes, reads the file again
// and makes only this object's changes to it (the keys it set or deleted, the sections it
// erased), so values another program saved meanwhile stay. A file without its owner's write
// permission is read-only, as the read-only attribute is on Windows: writes to it fail, whoever
// runs the program. Lines end in CR LF. A file is written back in the encoding it was read in
// when that is Unicode (UTF-8, with or without its byte order mark, or UTF-16 behind its byte
// order mark, as Windows writes Unicode profile files); a file in Windows-1252 (written by the
// original program) is read as such and written as UTF-8, as are new files. A UTF-8 file with
// lines in Windows-1252 (typed in another editor) is UTF-8 with those lines read in the code
// page, and so written back. A file that is not text (it holds zero bytes) is never written over.
//
// Errors: a write that cannot be made raises IniWriteError, as the Windows profile class raises
// its exception, so that callers written against that class handle it where they always did;
// reads never fail (a missing file or key gives the default).

#include "platform/plain/Text.h"

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace kvr::platform {

class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Windows-1252 and binary files are written as UTF-8; binary ones never written over.
using ProfileEncoding = plain::ProfileEncoding;

struct ProfileText {
    QString text;
    ProfileEncoding encoding = ProfileEncoding::Utf8;
};

// The text of a profile file's bytes and how they hold it (plain::readProfileBytes).
ProfileText readProfileText(const QByteArray& bytes);
QString decodeProfileText(const QByteArray& bytes);
// The bytes of a profile text in an encoding (Windows-1252 and binary give UTF-8).
QByteArray encodeProfileText(const QString& text, ProfileEncoding encoding);

class TIniFile {
public:
    // fileName: a Windows-form path (resolved through the drive table) or a Linux path.
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return m_fileName; }
    QString nativeFileName() const { return m_native; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Writers raise IniWriteError ("Unable to write to <file>: <why>") when the file cannot be
    // written; the file then stays as it was.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    QStringList ReadSection(const QString& section) const;        // key names in file order
    QStringList ReadSections() const;                             // section names in file order
    QStringList ReadSectionValues(const QString& section) const;  // "key=value" lines
    void EraseSection(const QString& section);
    // Empties the file, comments and all: inside an Update, the writes that follow make the whole
    // new file, written as a new file is (UTF-8). A file that is not text is still never written.
    void Clear();
    void DeleteKey(const QString& section, const QString& key);
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Re-reads the file (done by itself when the file changed on disk).
    void Refresh() const;

    // Makes the writes made while it lives one write: the file is written once by commit(), which
    // raises IniWriteError (and forgets the changes) when it cannot be written, so the file holds
    // all of them or none. An update left without commit() forgets its changes. While it lives
    // the file is not read again.
    class Update {
    public:
        explicit Update(TIniFile& ini);
        ~Update();
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;
        void commit();

    private:
        TIniFile& m_ini;
        bool m_done = false;
    };

    struct FileStamp {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    // One change this object made to the file, made again to the file as it is when it is saved.
    struct Change {
        enum class Kind { Set, DeleteKey, EraseSection, Clear };
        Kind kind;
        QString section;
        QString key;
        QString value;
        void applyTo(QStringList& lines) const;
    };
    void load() const;
    void change(Change made);
    void save();

    QString m_fileName;
    QString m_native;
    mutable QStringList m_lines;
    mutable bool m_loaded = false;
    mutable ProfileEncoding m_encoding = ProfileEncoding::Utf8;
    bool m_updating = false;
    bool m_changed = false;  // writes made while updating
    std::vector<Change> m_changes;  // made since the last save
    mutable FileStamp m_stamp;
};

} // namespace kvr::platform
