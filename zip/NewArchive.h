#pragma once
// A new archive written front to back, an entry at a time in the order the add gives them: each
// entry's local header with its final figures, its data, and at the end the central directory.
// An add that creates an archive (no entries to keep) writes through it instead of libzip, which
// would hold every entry back until the archive is closed. The archive is laid out as libzip lays
// it out (the same versions, flags, attributes and extended time field; with a password, the
// traditional PKWARE encryption, its check byte taken from the time and the figures repeated in
// a data descriptor), with Zip64 records where sizes, offsets or the number of entries need them.
// It goes onto the drive through a MediumFile: kept as every file is kept, within a simulated
// medium's room.

#include "platform/MediumFile.h"
#include "zip/core/ZipCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace kvr::zip {

// Encrypts an entry's data in place, with `password`, behind the header it begins with (its check
// byte from the entry's MS-DOS time): what an encrypted entry holds. False when the system gave no
// random bytes for the header.
bool encryptEntryData(const QByteArray& password, quint32 dosTime, QByteArray& data);

struct NewEntry {
    QByteArray name;             // stored name: '/' between folders, a folder's ending in '/'
    quint16 method = 8;          // 0 stored, 8 deflated
    quint32 dosTime = 0;         // MS-DOS date and time (date in the high word)
    qint64 mtime = 0;            // seconds since 1970: the extended time field, when it fits
    quint32 externalAttributes = 0;
    bool encrypted = false;      // with the archive's password
};

class NewArchive {
public:
    // `password`: what encrypted entries are encrypted with.
    explicit NewArchive(const QString& nativePath, const QByteArray& password = {});
    ~NewArchive();  // an archive not committed leaves nothing behind
    NewArchive(const NewArchive&) = delete;
    NewArchive& operator=(const NewArchive&) = delete;

    bool open();
    // Whether a file the search finds is this archive growing under its temporary name.
    bool isItself(const struct stat& st) const { return m_device != 0 && st.st_dev == m_device && st.st_ino == m_inode; }
    // A name longer than kMaxNameLength fails the archive (begin and add return false, with
    // ENAMETOOLONG), which then is never committed: no record can hold it.
    // An entry whose data is at hand (compressed as its method says; `alreadyEncrypted`: an
    // encrypted entry's data is so already, by encryptEntryData).
    bool add(const NewEntry& entry, quint32 crc, qint64 size, QByteArrayView data, bool alreadyEncrypted = false);
    // An entry whose data follows in pieces: begin(), write() as often as needed, then finish()
    // with the figures, which go into its header; or drop() to leave it out. `sizeAtMost`: the
    // file's size, which tells whether its header needs room for Zip64 sizes.
    bool begin(const NewEntry& entry, qint64 sizeAtMost);
    bool write(const char* data, qint64 length);
    bool finish(quint32 crc, qint64 size);
    bool drop();
    // The central directory and the end records; then the archive takes its name.
    bool commit();

    int entries() const { return static_cast<int>(m_entries.size()); }
    // What failed, and the system's error number for it.
    enum class Failure { None, Create, Write, Rename };
    Failure failure() const { return m_failure; }
    int systemError() const { return m_error; }

private:
    // An entry as it was given, with what writing it told.
    struct Written : NewEntry {
        quint32 crc = 0;
        qint64 size = 0;
        qint64 packed = 0;
        qint64 offset = 0;
        bool localZip64 = false;
    };

    // A name no record can hold fails the archive (ENAMETOOLONG).
    bool refusesName(const QByteArray& name);
    QByteArray localHeader(const Written& w) const;
    bool put(const char* data, qint64 length);
    // An encrypted entry's data: its header, then the data encrypted as it comes; the figures
    // repeated after it.
    bool putCryptHeader(const Written& w);
    bool putEncrypted(const char* data, qint64 length);
    bool putDescriptor(const Written& w);
    // Where the next byte goes: the file's own position.
    qint64 position() const { return m_out ? m_out->pos() : 0; }
    // The first failure is kept, with `cause` (else the file's own error number, else EIO).
    bool failed(Failure failure, int cause = 0);

    QString m_path;
    QByteArray m_password;
    std::optional<zipcore::ZipCrypto> m_cipher;  // of the encrypted entry being written
    QByteArray m_encrypted;                       // its data, encrypted before it is written
    std::unique_ptr<platform::MediumFile> m_out;
    std::vector<Written> m_entries;
    qint64 m_dataAt = -1;  // the data of the entry begun, while it is written
    Written m_begun;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    Failure m_failure = Failure::None;
    int m_error = 0;
};

} // namespace kvr::zip
