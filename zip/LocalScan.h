#pragma once
// Reading an archive whose central directory libzip refuses (wrong offsets, counts or sizes, a
// missing end record): the entries are found by their local headers, front to back, and read
// from there. Stored and deflated entries, plain or with traditional encryption; anything else
// reads as unsupported. Errors are libzip's codes, so both readers report alike.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

namespace kvr::zip {

struct LocalEntry {
    QByteArray rawName;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 dosDateTime = 0;
    quint32 crc = 0;
    qint64 compressedSize = -1;  // -1: its end could not be found
    qint64 size = 0;
    qint64 dataOffset = 0;
    bool encrypted() const { return flags & 0x0001; }
};

// Lists the entries of the file at `path` by their local headers (empty when none is found).
QList<LocalEntry> scanLocalHeaders(const QString& path);

// Reads one entry's data (decrypted and inflated); check CRC at the end.
class LocalEntryReader {
public:
    LocalEntryReader(const QString& path, const LocalEntry& entry);
    ~LocalEntryReader();
    LocalEntryReader(const LocalEntryReader&) = delete;
    LocalEntryReader& operator=(const LocalEntryReader&) = delete;

    // 0 or a libzip error code (ZIP_ER_NOPASSWD, ZIP_ER_WRONGPASSWD, ZIP_ER_COMPNOTSUPP, ...).
    int open(const QByteArray& password);
    // Bytes read into `out`, 0 at the end, -1 on an error (then error() holds its code).
    qint64 read(char* out, qint64 max);
    int error() const { return m_error; }

private:
    struct State;
    std::unique_ptr<State> d;
    int m_error = 0;
};

} // namespace kvr::zip
