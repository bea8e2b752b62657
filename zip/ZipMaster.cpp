#include "zip/ZipMaster.h"

#include "zip/ArchiveWriter.h"
#include "zip/DeflateAhead.h"
#include "zip/FoundFiles.h"
#include "zip/NewArchive.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/NameBytes.h"
#include "platform/plain/DosTime.h"
#include "platform/plain/Text.h"
#include "zip/NativeTree.h"
#include "zip/SfxLayout.h"
#include "zip/ZipMessages.h"
#include "zip/core/Extractor.h"
#include "zip/core/ZipFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kvr::zip {

using namespace kvr::platform;

namespace {

QByteArray passwordBytes(const QString& password) { return password.toUtf8(); }

QString archiveErrorText(zip_t* za) { return QString::fromUtf8(zip_strerror(za)); }

// The archive's entries by their names' bytes as stored (the first of a name that repeats).
// libzip looks names up in the UTF-8 it makes of them: one stored without the UTF-8 flag whose
// bytes are not UTF-8 (a Latin-1 name) it has turned into UTF-8 as if it were CP437, so it never
// finds it by the bytes it was stored under, however it is asked.
QHash<QByteArray, zip_uint64_t> entriesByRawName(zip_t* za)
{
    QHash<QByteArray, zip_uint64_t> byName;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    byName.reserve(count);
    for (zip_int64_t i = count - 1; i >= 0; --i)  // from the last: an earlier entry replaces a later one
        if (const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            byName.insert(QByteArray(name), static_cast<zip_uint64_t>(i));
    return byName;
}

zip_int64_t entryOfRawName(const QHash<QByteArray, zip_uint64_t>& byName, const QByteArray& name)
{
    const auto at = byName.constFind(name);
    return at == byName.cend() ? -1 : static_cast<zip_int64_t>(*at);
}

bool isExe(const QString& dosPath) { return dosExtension(dosPath).compare(QStringLiteral(".exe"), Qt::CaseInsensitive) == 0; }

// Spec matching against stored names (backslash form): a spec without a folder part matches on
// the file-name part as well as the whole name.
bool specMatches(const QString& spec, const ZipDirEntry& entry)
{
    QString s = toBackslashes(spec.trimmed());
    if (s.isEmpty())
        return false;
    const bool hasFolder = s.contains(u'\\');
    const QString& storedName = entry.FileName;
    const QString namePart = entry.Name().toString();
    if (hasWildcards(s))
        return dosMaskMatch(s, storedName) || (!hasFolder && dosMaskMatch(s, namePart));
    return dosNamesEqual(s, storedName) || (!hasFolder && dosNamesEqual(s, namePart));
}

QStringList nonBlank(const QStringList& specs)
{
    QStringList out;
    for (const QString& s : specs)
        if (!s.trimmed().isEmpty())
            out.append(s);
    return out;
}

bool storeSuffix(AddStoreExts set, QByteArrayView name)
{
    static const struct {
        AddStoreExt flag;
        const char* ext;
    } kExts[] = {{assGIF, ".gif"}, {assPNG, ".png"}, {assZ, ".z"},     {assZIP, ".zip"}, {assZOO, ".zoo"}, {assARC, ".arc"},
                 {assLZH, ".lzh"}, {assARJ, ".arj"}, {assTAZ, ".taz"}, {assTGZ, ".tgz"}, {assLHA, ".lha"}};
    // The extension as Windows sees it: from the last dot of the name's last part.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || dot < name.lastIndexOf('\\'))
        return false;
    const QByteArrayView ext = name.sliced(dot);
    for (const auto& e : kExts)
        if (set.testFlag(e.flag) && ext.compare(QByteArrayView(e.ext), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An entry's name as the component shows it.
QString entryName(const zipcore::Entry& e) { return QString::fromUtf8(e.shownName()); }

// libzip's text for one of its error codes: with the system's cause given, or as libzip gives
// it (from errno, for the codes that have one).
QString zipErrorText(int code, std::optional<int> systemError = std::nullopt)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    if (systemError)
        zip_error_set(&e, code, *systemError);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// An entry holds the file as it is now: the same size and the same time, to the second where the
// entry has an extended time, else the same DOS time (an odd second dropped, as libzip writes it,
// or rounded up, as Info-ZIP's zip does).
// Whether a file read for the add changed under it: for one the caller appends to, only when it
// came out shorter than the search found it (it only grows while the add runs, its first bytes
// staying as they were).
bool changedUnder(const FoundFiles::File& f, bool changed, bool shortened) { return changed && (!f.appended || shortened); }

bool sameAsEntry(const FoundFiles::File& f, const zipcore::Entry& e)
{
    if (static_cast<qint64>(e.size) != f.size)
        return false;
    if (e.extraTime != 0)
        return e.extraTime == f.mtime;
    return e.dosTime == f.dosTime || ((f.mtime & 1) && e.dosTime == dosDateTimeOf(f.mtime + 1));
}

// The modification time to the second as Info-ZIP's extended timestamp field holds it (the DOS
// time has two seconds): what an update compares. `replaced`: the entry had fields of its own.
void setExtendedTime(zip_t* za, zip_uint64_t index, qint64 mtime, bool replaced)
{
    constexpr zip_uint16_t kExtendedTime = zipcore::format::kExtendedTimeField;
    if (replaced)
        zip_file_extra_field_delete_by_id(za, index, kExtendedTime, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    if (mtime <= 0 || mtime > 0x7FFFFFFF)
        return;  // out of the field's range: the DOS time stands alone
    const auto t = static_cast<quint32>(mtime);
    const zip_uint8_t field[5] = {1, zip_uint8_t(t), zip_uint8_t(t >> 8), zip_uint8_t(t >> 16), zip_uint8_t(t >> 24)};
    zip_file_extra_field_set(za, index, kExtendedTime, ZIP_EXTRA_FIELD_NEW, field, sizeof field, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

// What the sources of one add share.
struct AddContext {
    TZipMaster* owner = nullptr;
    const FoundFiles* found = nullptr;
    DeflateAhead* ahead = nullptr;
    // The files another program holds open (IsHeldOpen), by number: few, unlike the files.
    QHash<quint32, TZipMaster::FileId> held;
    bool closing = false;
    int level = 6;
};

// One file handed to libzip: read at close time through the callback below. Kept small: an
// add of many files holds one per file.
struct AddSource {
    // What only an open source needs.
    struct Reading {
        QString display;              // the file's Windows-form path
        std::unique_ptr<QFile> file;  // a file libzip compresses itself
        qint64 remaining = 0;
        std::unique_ptr<DeflateStream> stream;  // a large file, deflated in chunks as libzip reads
        qint64 served = 0;                      // of the data deflated ahead
    };

    AddContext* add = nullptr;
    quint32 number = 0;  // the file's in add->found
    zip_int64_t index = -1;
    std::unique_ptr<Reading> reading;
    bool replaced = false;
    int openFailure = 0;  // why it could not be opened (errno, or NotRegularFile); 0 opened
    int readFailure = 0;  // why it could not be read
    bool changed = false;
    bool shortened = false;                    // it ended before the size the search found
    bool unstable = false;                     // changed between its CRC pass and its compression
    zip_error_t error{};
    // Compressed ahead by the workers (while libzip writes), or -1: libzip compresses it.
    int job = -1;
    std::shared_ptr<const Deflated> deflated;  // its data, until libzip has read it
    bool packed = false;                       // libzip was told the entry comes compressed
    qint64 packedSize = 0;
    qint64 packedCompSize = 0;
    quint32 packedCrc = 0;

    qint64 size() const { return add->found->at(number).size; }
};

} // namespace

// Bridge from the libzip callbacks to the component's events.
class TZipMaster::Impl {
public:
    // A new archive written as the search finds its files: each file goes to the compressors when
    // it is taken, and its entry is written as soon as it and every file before it are done, so
    // that the compressors work while the search goes on and each file is opened once, by the
    // read that compresses it (a file that vanished or cannot be read is named then). Entries keep
    // the order of the files found, as an add through libzip writes them.
    class NewWrite {
    public:
        // With a password, files and links are encrypted (folders never are).
        NewWrite(TZipMaster* z, const FoundFiles& found, const QHash<quint32, FileId>& held, int level, const QString& native,
                 const QByteArray& password)
            : m_z(z)
            , m_found(found)
            , m_held(held)
            , m_level(level)
            , m_encrypt(!password.isEmpty())
            , m_archive(native, password)
            , m_folders(found)
            , m_ahead([this](quint32 number) { return fileAt(number); })
        {
            // The workers encrypt what they deflate: the writer only writes it.
            if (m_encrypt)
                m_ahead.encryptWith(password);
        }

        // The archive's own temporary file, which the search must not take.
        bool isArchive(const struct stat& st) const { return m_archive.isItself(st); }

        // The files found up to `end` join the write (those a later file took the place of never).
        void handUpTo(qsizetype end)
        {
            for (; m_handed < end; ++m_handed) {
                const auto number = static_cast<quint32>(m_handed);
                const FoundFiles::File& f = m_found.at(number);
                if (f.superseded)
                    continue;
                const bool talking = (m_z->Verbose || m_z->Trace) && m_handed >= m_saidUpTo;
                if (std::binary_search(m_namedBefore.cbegin(), m_namedBefore.cend(), number)) {
                    // Named by the write given up: left out again, without a word.
                    ++m_files;
                    ++m_failed;
                    m_totalSize += f.size;
                    continue;
                }
                Item item{number, -1, false};
                if (!f.folderEntry && !f.link) {
                    item.store = m_level == 0 || storeSuffix(m_z->AddStoreSuffixes, m_found.name(number));
                    if (f.size <= DeflateAhead::kStreamedAbove)
                        item.job = m_ahead.add(number, f.size, item.store ? 0 : m_level, f.dosTime);
                    else if (!item.store)
                        m_largeAhead.push_back(m_items.size());
                    ++m_files;
                    m_totalSize += f.size;
                    if (item.store && talking)
                        m_z->info(msg::StoredOnly, m_z->InfoTexts ? m_found.dos(number) : QString());
                    if (m_encrypt && talking)
                        m_z->info(msg::Encrypting, m_z->InfoTexts ? m_found.dos(number) : QString());
                }
                if (talking)
                    m_z->info(msg::Adding, m_z->InfoTexts ? m_found.dos(number) : QString());
                m_items.push_back(item);
            }
        }

        // A later spec's file takes the place of file `number`: its entry is left out, unless it
        // is written already (false).
        bool giveUp(quint32 number)
        {
            if (number >= m_handed)
                return true;  // never handed over
            const auto item = std::lower_bound(m_items.begin() + qsizetype(m_next), m_items.end(), number,
                                               [](const Item& i, quint32 n) { return i.number < n; });
            if (item == m_items.end() || item->number != number || (item == m_items.begin() + qsizetype(m_next) && m_large))
                return false;
            const FoundFiles::File& f = m_found.at(number);
            if (!f.folderEntry && !f.link) {
                --m_files;
                m_totalSize -= f.size;
            }
            return true;
        }

        // What a write given up (see giveUp) has said: a write begun again after it says it once.
        struct Said {
            qsizetype upTo = 0;           // the files it announced
            std::vector<quint32> named;   // those it named as left out, in order
        };
        Said said() const { return {m_handed, m_leftOut}; }
        void saidBefore(Said said)
        {
            m_saidUpTo = said.upTo;
            m_namedBefore = std::move(said.named);
        }

        // The search is over: the totals are known. The files written meanwhile are reported now,
        // against them, so that every file's event still comes after the totals.
        void announce()
        {
            m_z->progress(TotalFiles2Process, QString(), m_files - m_failed);
            m_z->progress(TotalSize2Process, QString(), m_totalSize);
            m_z->info(msg::Compressing, QString::number(m_files - m_failed), QString::number(m_totalSize));
            m_announced = true;
            for (const quint32 number : m_writtenBeforeTotals)
                newFile(number);
            m_writtenBeforeTotals = {};
            if (m_doneBeforeTotals > 0)
                m_z->progress(ProgressUpdate, QString(), m_doneBeforeTotals);
        }

        // Writes the entries whose files are done, in order; with `all`, every one, waiting for
        // them. False once the archive cannot be written or the user stopped the add.
        bool drain(bool all)
        {
            primeAhead();
            while (m_stopped == Stop::No && m_next < m_items.size()) {
                if (m_z->Cancel) {
                    m_stopped = Stop::Cancelled;
                    break;
                }
                const Item& item = m_items[m_next];
                if (m_found.at(item.number).superseded) {
                    // A later spec's file took its place before it was written.
                    if (item.job >= 0)
                        m_ahead.release(item.job);
                    if (!m_largeAhead.empty() && m_largeAhead.front() == m_next)
                        m_largeAhead.pop_front();
                    m_primed.erase(m_next);
                    ++m_next;
                    continue;
                }
                if (isLarge(item)) {
                    // Written as its chunks come: while the search goes on, only what is done.
                    bool finished = false;
                    if (!opened() || !writeLarge(item, all, finished))
                        m_stopped = Stop::Failed;
                    else if (!finished)
                        break;
                    ++m_next;
                    continue;
                }
                std::shared_ptr<const Deflated> d;
                if (item.job >= 0) {
                    d = m_ahead.poll(item.job);
                    if (!d && !all)
                        break;
                    if (!d) {
                        pumpEvents();
                        primeAhead();
                        d = m_ahead.take(item.job);
                    }
                }
                if (!opened() || !write(item, d.get()))
                    m_stopped = Stop::Failed;
                if (item.job >= 0)
                    m_ahead.release(item.job);
                ++m_next;
                if (m_next % 64 == 0) {
                    primeAhead();
                    pumpEvents();
                }
            }
            return m_stopped == Stop::No;
        }

        // Writes what is left and keeps the archive; the add's result.
        int finish(bool& closed)
        {
            drain(true);
            closed = false;
            if (m_stopped == Stop::Cancelled || (m_stopped == Stop::No && m_z->Cancel)) {
                m_z->error(msg::AddCancelled);
                return msg::AddCancelled;
            }
            if (m_stopped == Stop::No && m_open && m_archive.entries() > 0 && !m_archive.commit())
                m_stopped = Stop::Failed;
            if (m_stopped == Stop::Failed) {
                m_z->error(msg::CannotWriteArchive, m_z->m_zipFileName, failureText());
                return msg::CannotWriteArchive;
            }
            // An archive of no entry is not made, as libzip makes none.
            closed = true;
            for (const quint32 number : m_changed)
                m_z->error(msg::ChangedWhileZipping, m_found.dos(number));
            return 0;
        }

        int written() const { return m_written; }
        int links() const { return m_links; }

    private:
        struct Item {
            quint32 number;
            int job;     // compressed ahead, or -1: a link, a folder or a large file, written here
            bool store;  // kept as it is
        };
        enum class Stop { No, Cancelled, Failed };

        // A file the compressors open relative to its folder, held open while its files are started.
        FileAt fileAt(quint32 number) { return m_folders.fileAt(number); }

        bool opened()
        {
            if (!m_open)
                m_open = m_archive.open();
            return m_open;
        }

        QString failureText() const
        {
            const int code = m_archive.failure() == NewArchive::Failure::Create   ? ZIP_ER_TMPOPEN
                             : m_archive.failure() == NewArchive::Failure::Rename ? ZIP_ER_RENAME
                                                                                   : ZIP_ER_WRITE;
            return zipErrorText(code, m_archive.systemError());
        }

        NewEntry entryOf(quint32 number, quint16 method, quint32 attributes) const
        {
            const FoundFiles::File& f = m_found.at(number);
            return {m_found.stored(number), method, f.dosTime, f.mtime, attributes, m_encrypt && !f.folderEntry};
        }

        // A file's entry begins: its event, or once the totals are known.
        void begun(quint32 number)
        {
            if (m_announced)
                newFile(number);
            else
                m_writtenBeforeTotals.push_back(number);
        }

        void newFile(quint32 number)
        {
            m_z->m_newFileId = m_held.value(number);
            m_shown = m_found.dos(number);
            m_z->progress(NewFile, m_shown, m_found.at(number).size);
        }

        // Progress on the file begun last.
        void done(qint64 bytes)
        {
            if (m_announced)
                m_z->progress(ProgressUpdate, m_shown, bytes);
            else
                m_doneBeforeTotals += bytes;
        }

        // A file that could not be taken after all: named, and left out.
        void leftOut(quint32 number, bool reading, int cause)
        {
            ++m_failed;
            m_leftOut.push_back(number);
            if (reading)
                m_z->error(msg::ReadError, m_found.dos(number), zip::failureText(cause != 0 ? cause : EIO));
            else
                notTaken(m_z, m_found.dos(number), cause != 0 ? cause : EIO);
        }

        // False when the archive could not be written.
        bool write(const Item& item, const Deflated* d)
        {
            const quint32 number = item.number;
            const FoundFiles::File& f = m_found.at(number);
            if (f.folderEntry) {
                // No data, a name ending in '/', the folder's bits and the MS-DOS folder attribute,
                // as Info-ZIP writes it.
                return m_archive.add(entryOf(number, 0, ((S_IFDIR | f.mode) << 16) | 0x10), 0, 0, {});
            }
            if (f.link) {
                const QByteArray target = m_found.linkTarget(number);
                const auto crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(target.constData()), static_cast<uInt>(target.size())));
                ++m_links;
                return m_archive.add(entryOf(number, 0, (S_IFLNK | 0777u) << 16), crc, target.size(), target);
            }
            const quint16 method = item.store ? 0 : 8;
            const quint32 attributes = (S_IFREG | f.mode) << 16;
            if (!d->opened || d->readError) {
                leftOut(number, d->opened, d->failure);
                return true;
            }
            begun(number);
            if (!m_archive.add(entryOf(number, method, attributes), d->crc, d->size, d->data, d->encrypted))
                return false;
            done(d->size);
            counted(number, changedUnder(f, d->changed, d->size < f.size));
            return true;
        }

        // While a large file is written here, the workers go on with the files after it.
        void keepAhead()
        {
            primeAhead();
            for (size_t i = m_next + 1; i < m_items.size(); ++i)
                if (m_items[i].job >= 0) {
                    m_ahead.poll(m_items[i].job);
                    return;
                }
        }

        // The next large files are started once the one being written has read all it holds,
        // and while the writer is on small files: the workers do not wait, at the end of one,
        // for the writer to reach the next. A few chunks a core in all.
        void primeAhead()
        {
            // How far ahead, in entries, a large file is started.
            constexpr size_t kReach = 2048;
            if (m_largeAhead.empty())
                return;
            int budget = std::max(2, m_ahead.pool()->maxThreadCount() * 2);
            if (m_large && m_large->stream) {
                if (!m_large->stream->allStarted())
                    return;
                budget -= m_large->stream->inFlight();
            }
            for (const size_t index : m_largeAhead) {
                if (budget <= 0 || index > m_next + kReach)
                    return;
                const auto [at, fresh] = m_primed.try_emplace(index);
                if (fresh) {
                    const quint32 number = m_items[index].number;
                    at->second = std::make_unique<DeflateStream>(m_ahead.pool(), m_found.fileAt(number), m_found.at(number).size, m_level);
                    if (!at->second->open())
                        at->second.reset();  // opened again, and named, in its turn
                }
                if (!at->second)
                    return;
                budget -= at->second->keepStarted(budget);
                if (!at->second->allStarted())
                    return;
            }
        }

        void counted(quint32 number, bool changed)
        {
            if (changed)
                m_changed.push_back(number);
            else
                ++m_written;
        }

        // A file the compressors do not take whole: read here, deflated in chunks on the workers.
        bool isLarge(const Item& item) const
        {
            const FoundFiles::File& f = m_found.at(item.number);
            return item.job < 0 && !f.folderEntry && !f.link;
        }

        // The large file being written, between two calls of drain.
        struct Large {
            std::unique_ptr<DeflateStream> stream;  // deflated
            QFile file;                             // stored
            quint16 method = 8;
            uLong crc = crc32(0, nullptr, 0);
            qint64 read = 0;
            qint64 reported = 0;  // read and told as progress
            bool changed = false;
        };

        // Writes a large file's data as it comes: all of it with `wait`, else what is ready (the
        // search goes on meanwhile, and the workers with the files after it), `finished` telling
        // whether the entry is done. False when the archive could not be written.
        bool writeLarge(const Item& item, bool wait, bool& finished)
        {
            // Stored data is read here without waiting for anyone: a few chunks at a time.
            constexpr int kStoredChunksAtOnce = 4;
            const quint32 number = item.number;
            const FoundFiles::File& f = m_found.at(number);
            finished = false;
            keepAhead();
            if (!m_large) {
                auto large = std::make_unique<Large>();
                large->method = item.store ? 0 : 8;
                const FileAt file = m_found.fileAt(number);
                errno = 0;
                bool opened = false;
                if (large->method == 0) {
                    opened = openNative(large->file, file);
                } else {
                    if (!m_largeAhead.empty() && m_largeAhead.front() == m_next)
                        m_largeAhead.pop_front();
                    if (const auto primed = m_primed.find(m_next); primed != m_primed.end()) {
                        large->stream = std::move(primed->second);
                        m_primed.erase(primed);
                    }
                    opened = large->stream != nullptr;
                    if (!opened) {
                        large->stream = std::make_unique<DeflateStream>(m_ahead.pool(), file, f.size, m_level);
                        opened = large->stream->open();
                    }
                }
                if (!opened) {
                    leftOut(number, false, errno);
                    finished = true;
                    return true;
                }
                begun(number);
                if (!m_archive.begin(entryOf(number, large->method, (S_IFREG | f.mode) << 16), f.size))
                    return false;
                m_large = std::move(large);
            }
            Large& l = *m_large;
            const bool stored = l.method == 0;
            for (int chunks = 0;; ++chunks) {
                if (m_z->Cancel) {
                    m_stopped = Stop::Cancelled;
                    m_large.reset();
                    finished = true;
                    m_archive.drop();  // the archive goes anyway
                    return true;
                }
                if (!wait && (stored ? chunks >= kStoredChunksAtOnce : !l.stream->ready()))
                    return true;
                qint64 n = 0;
                if (stored) {
                    n = f.size - l.read > 0 ? l.file.read(m_buffer.data(), std::min<qint64>(m_buffer.size(), f.size - l.read)) : 0;
                    if (n > 0) {
                        l.crc = crc32(l.crc, reinterpret_cast<const Bytef*>(m_buffer.constData()), static_cast<uInt>(n));
                        l.read += n;
                    } else if (n == 0 && l.read < f.size) {
                        l.changed = true;  // shorter than it was
                    }
                } else {
                    n = l.stream->read(m_buffer.data(), m_buffer.size());
                }
                if (n < 0) {
                    const int cause = stored ? (l.file.error() != QFileDevice::NoError ? EIO : 0) : EIO;
                    m_large.reset();
                    finished = true;
                    if (!m_archive.drop())
                        return false;
                    leftOut(number, true, cause);
                    return true;
                }
                if (n == 0)
                    break;
                if (!m_archive.write(m_buffer.constData(), n))
                    return false;
                if (wait)
                    keepAhead();
                const qint64 now = stored ? l.read : l.stream->bytesRead();
                if (now > l.reported)
                    done(now - l.reported);
                l.reported = now;
                pumpEvents();
            }
            if (stored) {
                char more = 0;
                if (!l.changed && l.file.read(&more, 1) > 0)
                    l.changed = true;  // it grew
            } else {
                l.crc = l.stream->crc();
                l.read = l.stream->bytesRead();
                l.changed = l.stream->grew() || l.stream->shortened();
            }
            const std::unique_ptr<Large> ended = std::move(m_large);
            finished = true;
            if (!m_archive.finish(static_cast<quint32>(ended->crc), ended->read))
                return false;
            counted(number, changedUnder(f, ended->changed, ended->read < f.size));
            return true;
        }

        TZipMaster* m_z;
        const FoundFiles& m_found;
        const QHash<quint32, FileId>& m_held;
        int m_level;
        bool m_encrypt;
        NewArchive m_archive;
        bool m_open = false;
        HeldFolder m_folders;
        DeflateAhead m_ahead;  // after the archive and the folder: its workers end first
        std::vector<Item> m_items;
        size_t m_next = 0;
        std::unique_ptr<Large> m_large;  // begun, not yet whole
        std::deque<size_t> m_largeAhead;   // the large files to deflate not yet begun, by entry
        // Their streams started ahead; none when one could not be opened then.
        std::unordered_map<size_t, std::unique_ptr<DeflateStream>> m_primed;
        QByteArray m_buffer{1024 * 1024, Qt::Uninitialized};
        qsizetype m_handed = 0;
        qsizetype m_saidUpTo = 0;            // files a write given up announced already
        std::vector<quint32> m_namedBefore;  // and named as left out
        std::vector<quint32> m_leftOut;      // named here as left out, in order
        int m_files = 0;
        int m_failed = 0;
        qint64 m_totalSize = 0;
        qint64 m_doneBeforeTotals = 0;
        std::vector<quint32> m_writtenBeforeTotals;
        QString m_shown;  // the Windows-form path of the file whose events are being sent
        bool m_announced = false;
        Stop m_stopped = Stop::No;
        int m_written = 0;
        int m_links = 0;
        std::vector<quint32> m_changed;
    };

    static zip_int64_t source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* s = static_cast<AddSource*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN: {
            if (s->add->owner->Cancel) {
                zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            s->changed = false;
            s->shortened = false;
            s->reading = std::make_unique<AddSource::Reading>();
            AddSource::Reading& r = *s->reading;
            r.display = s->add->found->dos(s->number);
            s->add->owner->m_newFileId = s->add->held.value(s->number);
            if (s->deflated && s->deflated->streamed) {
                r.stream = std::make_unique<DeflateStream>(s->add->ahead->pool(), s->add->found->fileAt(s->number), s->packedSize, s->add->level);
                if (!r.stream->open())
                    return openFailed(s);
                s->changed = s->deflated->changed;
                s->shortened = s->deflated->size < s->size();
                s->add->owner->progress(NewFile, r.display, s->size());
                return 0;
            }
            if (s->deflated) {
                s->changed = s->deflated->changed;
                s->shortened = s->deflated->size < s->size();
                s->add->owner->progress(NewFile, r.display, s->size());
                return 0;
            }
            r.file = std::make_unique<QFile>();
            if (!openNative(*r.file, s->add->found->fileAt(s->number)))
                return openFailed(s);
            r.remaining = s->size();
            s->add->owner->progress(NewFile, r.display, s->size());
            return 0;
        }
        case ZIP_SOURCE_READ: {
            if (s->add->owner->Cancel) {
                zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            if (!s->reading) {
                zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            AddSource::Reading& r = *s->reading;
            if (r.stream) {
                const qint64 before = r.stream->bytesRead();
                const qint64 n = r.stream->read(static_cast<char*>(data), static_cast<qint64>(len));
                // The CRC libzip was given no longer holds, or the file ends short or cannot be
                // read: libzip reads it itself the next time, and tells which.
                if (n < 0 || (n == 0 && (r.stream->crc() != s->packedCrc || r.stream->bytesRead() != s->packedSize)))
                    s->unstable = true;
                if (s->unstable) {
                    zip_error_set(&s->error, ZIP_ER_READ, EIO);
                    return -1;
                }
                if (n == 0 && r.stream->grew())
                    s->changed = true;
                if (r.stream->bytesRead() > before)
                    s->add->owner->progress(ProgressUpdate, r.display, r.stream->bytesRead() - before);
                return n;
            }
            if (s->deflated) {
                const QByteArray& d = s->deflated->data;
                const qint64 n = std::min<qint64>(static_cast<qint64>(len), d.size() - r.served);
                memcpy(data, d.constData() + r.served, static_cast<size_t>(n));
                r.served += n;
                if (n > 0 && r.served == d.size())
                    s->add->owner->progress(ProgressUpdate, r.display, s->deflated->size);
                return n;
            }
            // The file is read up to the size announced; growing or shrinking is noted and reported.
            const qint64 want = std::min<qint64>(static_cast<qint64>(len), r.remaining);
            if (want <= 0) {
                if (r.remaining == 0 && !r.file->atEnd() && !r.file->read(1).isEmpty())
                    s->changed = true;
                return 0;
            }
            errno = 0;
            const qint64 got = r.file->read(static_cast<char*>(data), want);
            if (got < 0) {
                s->readFailure = errno ? errno : EIO;
                zip_error_set(&s->error, ZIP_ER_READ, s->readFailure);
                return -1;
            }
            if (got == 0)
                s->changed = s->shortened = true;
            r.remaining -= got;
            s->add->owner->progress(ProgressUpdate, r.display, got);
            return got;
        }
        case ZIP_SOURCE_CLOSE:
            s->reading.reset();
            if (s->deflated) {
                // libzip may still ask for the entry's figures, which stay; the data goes.
                s->deflated.reset();
                s->add->ahead->release(s->job);
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            // After a failed read: libzip's traditional encryption takes the failure for the end
            // of the data, its last look at the entry's figures fails the write.
            if (s->unstable || s->readFailure) {
                zip_error_set(&s->error, ZIP_ER_READ, s->readFailure ? s->readFailure : EIO);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // While libzip writes, the entry comes compressed from the workers when they could read it.
            if (s->add->closing && s->job >= 0 && !s->packed) {
                auto d = s->add->ahead->take(s->job);
                if (d && d->opened && !d->readError) {
                    s->packed = true;
                    s->packedSize = d->size;
                    s->packedCompSize = d->streamed ? -1 : d->data.size();
                    s->packedCrc = d->crc;
                    s->deflated = std::move(d);
                } else {
                    s->add->ahead->release(s->job);
                }
            }
            if (s->packed) {
                st->size = static_cast<zip_uint64_t>(s->packedSize);
                st->crc = s->packedCrc;
                st->comp_method = ZIP_CM_DEFLATE;
                st->encryption_method = ZIP_EM_NONE;
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
                if (s->packedCompSize >= 0) {
                    st->comp_size = static_cast<zip_uint64_t>(s->packedCompSize);
                    st->valid |= ZIP_STAT_COMP_SIZE;
                }
            } else {
                st->size = static_cast<zip_uint64_t>(s->size());
            }
            // A known modification time is what keeps traditional encryption readable in libzip 1.7.
            st->mtime = s->add->found->at(s->number).mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // A source that did not open: the reading goes, and libzip's close fails with the cause.
    static zip_int64_t openFailed(AddSource* s)
    {
        s->openFailure = errno ? errno : EIO;
        s->reading.reset();
        zip_error_set(&s->error, ZIP_ER_OPEN, s->openFailure > 0 ? s->openFailure : 0);
        return -1;
    }

    // What cannot be taken: gone since the file search (or replaced by a link, which is never
    // followed), or unreadable, with the cause.
    static void notTaken(TZipMaster* z, const QString& dos, int cause)
    {
        if (cause == ENOENT || cause == ENOTDIR || cause == ReplacedSinceSearch)
            z->error(msg::FileVanished, dos);
        else
            z->error(msg::CannotOpenFile, dos, failureText(cause));
    }

    static int cancel(zip_t*, void* state)
    {
        pumpEvents();
        return static_cast<TZipMaster*>(state)->Cancel ? 1 : 0;
    }

    static void closeProgress(zip_t*, double, void*) { pumpEvents(); }

    // Why each file does not open (0 when it does), tried on every core once a write failed on
    // one: the others that went meanwhile are left out with it, so that the archive is written
    // again once rather than once per file gone. Links and folder entries are not opened.
    static std::vector<int> openFailures(const FoundFiles& found, const std::vector<quint32>& files)
    {
        std::vector<int> failures(files.size(), 0);
        const size_t n = files.size();
        const size_t workers = std::clamp<size_t>(n / 256, 1, static_cast<size_t>(std::max(1, QThread::idealThreadCount())));
        std::vector<std::future<void>> parts;
        const size_t share = (n + workers - 1) / workers;
        for (size_t from = 0; from < n; from += share) {
            parts.push_back(std::async(std::launch::async, [&, from] {
                for (size_t i = from; i < std::min(n, from + share); ++i)
                    if (!found.at(files[i]).link && !found.at(files[i]).folderEntry)
                        failures[i] = openFailure(found.fileAt(files[i]));
            }));
        }
        // The window answers meanwhile: on many files this takes a while.
        for (auto& part : parts)
            while (part.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                pumpEvents();
        return failures;
    }

    // The entries picked (FSpecEntries) or else those any of the specs names, in directory
    // order; a pick or spec matching none is reported with the message `unmatched`.
    static QList<ZipDirEntry> chosenEntries(TZipMaster* z, const QStringList& specs, int unmatched)
    {
        const QList<ZipDirEntry>& entries = z->m_entries;
        QList<ZipDirEntry> chosen;
        if (!z->FSpecEntries.isEmpty()) {
            QHash<quint64, QString> picked;
            for (const ZipDirEntry& p : std::as_const(z->FSpecEntries))
                picked.insert(p.Index, p.FileName);
            QSet<quint64> found;
            for (const ZipDirEntry& e : entries) {
                const auto at = picked.constFind(e.Index);
                if (at != picked.cend() && *at == e.FileName) {
                    chosen.append(e);
                    found.insert(e.Index);
                }
            }
            for (const ZipDirEntry& p : std::as_const(z->FSpecEntries))
                if (!found.contains(p.Index))
                    z->info(unmatched, p.FileName);
            return chosen;
        }
        for (const ZipDirEntry& e : entries)
            if (std::any_of(specs.cbegin(), specs.cend(), [&](const QString& s) { return specMatches(s, e); }))
                chosen.append(e);
        for (const QString& s : specs)
            if (std::none_of(entries.cbegin(), entries.cend(),
                             [&](const ZipDirEntry& e) { return specMatches(s, e); }))
                z->info(unmatched, s);
        return chosen;
    }

    // A write that did not close: reports it as cancelled or failed, drops the changes and
    // returns the message reported.
    static int abandon(TZipMaster* z, zip_t* za, int cancelled, int failed)
    {
        if (z->Cancel)
            z->error(cancelled);
        else
            z->error(failed, z->m_zipFileName, archiveErrorText(za));
        zip_discard(za);
        return z->Cancel ? cancelled : failed;
    }

    // libzip, which writes, reads the entry where our reading of the directory has it.
    static bool libzipSees(zip_t* za, const zipcore::Entry& e)
    {
        const char* name = zip_get_name(za, e.index, ZIP_FL_ENC_RAW);
        return name && e.rawName.substr(0, e.rawName.find('\0')) == name;
    }

    // The check of the entries an update keeps, their data read against their CRC, on threads of
    // its own: begun with the add, it reads while the search goes on; the entries the search
    // finds changed are dropped from it, being written again anyway. Records what it finds wrong
    // with an entry; asks nothing.
    class KeptCheck final : public zipcore::ExtractEvents {
    public:
        KeptCheck(std::shared_ptr<const zipcore::Directory> directory, const QString& native, const QString& password)
            : m_directory(std::move(directory))
            , m_dropped(std::make_unique<std::atomic<bool>[]>(m_directory->entries.size()))
        {
            std::vector<uint32_t> chosen;
            for (const zipcore::Entry& e : m_directory->entries)
                if (!e.isDirectory())
                    chosen.push_back(e.index);
            // One entry is read by one thread: the large ones go first, so that the last of them
            // does not keep one core reading while the others are done.
            const auto large = [&](uint32_t i) { return m_directory->entries[i].size >= kReadFirstFrom; };
            const auto small = std::stable_partition(chosen.begin(), chosen.end(), large);
            std::sort(chosen.begin(), small, [&](uint32_t a, uint32_t b) { return m_directory->entries[a].size > m_directory->entries[b].size; });
            m_options.test = true;
            m_options.password = password.toStdString();
            m_options.threads = std::clamp(QThread::idealThreadCount(), 1, 8);
            m_options.dropped = [this](uint32_t index) { return m_dropped[index].load(std::memory_order_relaxed); };
            m_thread = std::thread([this, chosen = std::move(chosen), path = QFile::encodeName(native)] {
                const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    zipcore::extract(fd, *m_directory, chosen, m_options, *this);
                    ::close(fd);
                    m_read = true;
                }
                m_done = true;
            });
        }
        ~KeptCheck()
        {
            m_stop = true;
            if (m_thread.joinable())
                m_thread.join();
        }
        KeptCheck(const KeptCheck&) = delete;
        KeptCheck& operator=(const KeptCheck&) = delete;

        void drop(uint32_t index) { m_dropped[index] = true; }
        // Waits for the check, the user's stop passed on; what it found wrong, in the entries'
        // order, or nullopt when it could not read the archive.
        std::optional<QList<DamagedEntry>> finish(TZipMaster* z)
        {
            while (!m_done) {
                pumpEvents();
                if (z->Cancel)
                    m_stop = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_thread.join();
            if (!m_read)
                return std::nullopt;
            std::sort(m_found.begin(), m_found.end(), [](const Found& a, const Found& b) { return a.index < b.index; });
            QList<DamagedEntry> damaged;
            for (const Found& f : m_found) {
                const zipcore::Entry& e = m_directory->entries.at(f.index);
                const std::string name = entryName(e).toStdString();
                const FailureText ft = entryFailureText(zipcore::Failure{f.problem, e, f.path, f.detail}, name, name);
                damaged.append({entryName(e), messageOf(ft.id, QString::fromStdString(ft.a1), QString::fromStdString(ft.a2)),
                                QByteArray::fromStdString(e.rawName)});
            }
            return damaged;
        }

        bool failed(const zipcore::Failure& f) override
        {
            using zipcore::Problem;
            // Without the entry's password, or with a method not read here, nothing can be told
            // of its data: it is kept as it is.
            if (f.problem == Problem::NeedPassword || f.problem == Problem::WrongPassword
                || f.problem == Problem::UnsupportedMethod || f.problem == Problem::UnsupportedEncryption)
                return true;
            m_found.push_back({f.problem, f.entry.index, f.path, f.detail});
            return true;
        }
        bool cancelled() override { return m_stop; }

    private:
        static constexpr uint64_t kReadFirstFrom = 4 * 1024 * 1024;
        struct Found {
            zipcore::Problem problem;
            uint32_t index;
            std::string path;
            std::string detail;
        };

        std::shared_ptr<const zipcore::Directory> m_directory;
        std::unique_ptr<std::atomic<bool>[]> m_dropped;
        zipcore::ExtractOptions m_options;
        std::vector<Found> m_found;  // by the check's thread until it is done
        std::atomic<bool> m_stop{false};
        std::atomic<bool> m_done{false};
        bool m_read = false;
        std::thread m_thread;
    };

    // The entries an update keeps, their data read against their CRC (by `check`, begun with the
    // add; none for an archive checked by the last update add and unchanged since, which is
    // known): the damaged ones whose files were found (`keptFor`, by entry) join `toWrite` and
    // StoredAgain(), the others stay in DamagedEntries().
    static void checkKept(TZipMaster* z, const QHash<QByteArray, zip_uint64_t>& byName, const zipcore::Directory& directory,
                          KeptCheck* check, const std::unordered_map<zip_uint64_t, quint32>& keptFor,
                          std::vector<std::pair<quint32, zip_int64_t>>& toWrite)
    {
        // Entries written again anyway (their files changed) need no check.
        std::vector<bool> written(directory.entries.size(), false);
        for (const auto& [number, existing] : toWrite)
            if (existing >= 0)
                written[static_cast<size_t>(existing)] = true;
        QList<DamagedEntry> damaged;
        if (!check) {
            damaged = z->m_checked.damaged;
        } else {
            for (size_t i = 0; i < written.size(); ++i)
                if (written[i])
                    check->drop(static_cast<uint32_t>(i));
            std::optional<QList<DamagedEntry>> found = check->finish(z);
            if (!found)
                return;  // it could not be opened for the check: libzip, which did, reads it
            damaged = std::move(*found);
        }
        z->m_checked.damaged.clear();
        for (const DamagedEntry& d : std::as_const(damaged)) {
            const zip_int64_t index = entryOfRawName(byName, d.rawName);
            if (index >= 0 && written[static_cast<size_t>(index)])
                continue;
            const auto file = index >= 0 ? keptFor.find(static_cast<zip_uint64_t>(index)) : keptFor.end();
            if (file != keptFor.end()) {
                toWrite.emplace_back(file->second, index);
                z->m_storedAgain.append(d);
            } else {
                z->m_checked.damaged.append(d);
            }
        }
    }

    // One operation: refused while another runs, and (when it needs one) without an archive name.
    struct Operation {
        TZipMaster* z;
        int refused = 0;
        Operation(TZipMaster* zm, bool needName)
            : z(zm)
        {
            if (!z->begin()) {
                refused = msg::Busy;
                return;
            }
            if (needName && z->m_zipFileName.isEmpty()) {
                z->error(msg::NoArchiveName);
                refused = msg::NoArchiveName;
            }
        }
        ~Operation()
        {
            if (refused != msg::Busy)
                z->end();
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
    };
};

TZipMaster::TZipMaster() { AddStoreSuffixes = defaultStoreSuffixes(); }

TZipMaster::~TZipMaster() = default;

AddStoreExts TZipMaster::defaultStoreSuffixes()
{
    return AddStoreExts(assGIF) | assPNG | assZ | assZIP | assZOO | assARC | assLZH | assARJ | assTAZ | assTGZ | assLHA;
}

QString TZipMaster::messageOf(int id, const QString& a1, const QString& a2)
{
    QString text = messageText(id);
    if (text.contains(QStringLiteral("%2")))
        return text.arg(a1, a2);
    if (text.contains(QStringLiteral("%1")))
        return text.arg(a1);
    return text;
}

QString TZipMaster::announce(int code, int id, const QString& a1, const QString& a2)
{
    const QString text = messageOf(id, a1, a2);
    if (code != code::Info)
        m_errCode = code;
    if (OnMessage)
        OnMessage(code, text);
    return text;
}

void TZipMaster::message(int code, int id, const QString& a1, const QString& a2)
{
    const QString text = announce(code, id, a1, a2);
    if (code != code::Info && !Unattended)
        ask().messageBox(text, QString(), MsgType::Error, MsgButtons::Ok);
}

void TZipMaster::info(int id, const QString& a1, const QString& a2)
{
    if (!Verbose && !Trace)
        return;
    if (InfoTexts)
        message(code::Info, id, a1, a2);
    else if (OnMessage)
        OnMessage(code::Info, QString());
}

void TZipMaster::error(int id, const QString& a1, const QString& a2) { message(id, id, a1, a2); }

void TZipMaster::progress(TProgressType type, const QString& name, qint64 size)
{
    if (OnProgress)
        OnProgress(type, name, size);
    pumpEvents();
}

bool TZipMaster::begin()
{
    if (m_busy) {
        message(msg::Busy, msg::Busy);
        return false;
    }
    m_busy = true;
    Cancel = false;
    m_successCnt = 0;
    m_errCode = 0;
    return true;
}

void TZipMaster::end() { m_busy = false; }

int TZipMaster::Load_Zip_Dll()
{
    info(msg::ZipDllLoaded, QString::fromLatin1(zip_libzip_version()));
    return 100;
}

int TZipMaster::Load_Unz_Dll()
{
    info(msg::UnzDllLoaded, QString::fromLatin1(zip_libzip_version()));
    return 100;
}

void TZipMaster::Unload_Zip_Dll() { info(msg::ZipDllUnloaded); }

void TZipMaster::Unload_Unz_Dll() { info(msg::UnzDllUnloaded); }

// ---------------------------------------------------------------------------------------------
// Directory

void TZipMaster::SetFileName(const QString& dosPath)
{
    forgetChecks(dosPath);
    m_zipFileName = dosPath;
    ReadDirectory();
}

void TZipMaster::ReadDirectory() { readDirectory(true); }

QString TZipMaster::DirectoryProblem() const
{
    return m_directory ? QString::fromUtf8(m_directory->problem) : QString();
}

void TZipMaster::forgetChecks(const QString& dosPath)
{
    if (dosPath == m_zipFileName)
        return;  // the adds of one job to one archive go on from each other's checks
    m_checked = {};
    m_storedAgain.clear();
}

// Operations read the directory again quietly: an unreadable one was reported when it was opened.
std::optional<TZipMaster::FileStamp> TZipMaster::stampOf(const QString& native)
{
    struct stat st {};
    if (native.isEmpty() || ::stat(QFile::encodeName(native).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FileStamp{native, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

void TZipMaster::readDirectory(bool report)
{
    const QString native = m_zipFileName.isEmpty() ? QString() : nativePath(m_zipFileName);
    const std::optional<FileStamp> stamp = stampOf(native);
    if (stamp && stamp == m_readStamp)
        return;
    adoptDirectory(ReadDirectoryOf(m_zipFileName, native), report);
}

void TZipMaster::SetFileName(const QString& dosPath, DirectoryRead read)
{
    forgetChecks(dosPath);
    m_zipFileName = dosPath;
    if (read.zipFileName != dosPath || stampOf(read.stamp ? read.stamp->native : nativePath(dosPath)) != read.stamp)
        ReadDirectory();
    else
        adoptDirectory(std::move(read), true);
}

void TZipMaster::adoptDirectory(DirectoryRead read, bool report)
{
    m_entries = std::move(read.entries);
    m_comment = std::move(read.comment);
    m_directory = std::move(read.directory);
    m_readStamp = read.problem.isEmpty() ? read.stamp : std::nullopt;
    if (!read.problem.isEmpty() && report)
        error(msg::CannotReadArchive, m_zipFileName, read.problem);
}

TZipMaster::DirectoryRead TZipMaster::ReadDirectoryOf(const QString& dosPath, const QString& native)
{
    DirectoryRead read;
    read.zipFileName = dosPath;
    read.stamp = stampOf(native);
    if (!read.stamp)
        return read;
    const int fd = ::open(QFile::encodeName(native).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        read.problem = QString::fromLocal8Bit(std::strerror(errno));
        return read;
    }
    auto directory = std::make_shared<zipcore::Directory>(zipcore::readDirectory(fd));
    ::close(fd);
    read.problem = QString::fromUtf8(directory->problem);
    const std::string& comment = directory->comment;
    read.comment = plain::isValidUtf8(comment) ? QString::fromUtf8(comment) : QString::fromUtf8(zipcore::fromCp437(comment));
    read.entries.reserve(static_cast<qsizetype>(directory->entries.size()));
    // Files written together share their time: each different one is turned into local time once.
    std::optional<uint32_t> lastDosTime;
    std::optional<int64_t> lastSeconds;
    quint32 lastDateTime = 0;
    for (const zipcore::Entry& z : directory->entries) {
        if (z.isDirectory())
            continue;  // folders are implied by the files' names, and made by Extract
        ZipDirEntry e;
        // The core's '/' separates folders; a backslash left in the name is a character of it.
        const QString shown = QString::fromUtf8(z.displayName());
        e.NameStart = static_cast<int>(shown.lastIndexOf(u'/') + 1);
        e.FileName = toBackslashes(shown);
        if (lastDosTime != z.dosTime) {
            lastDosTime = z.dosTime;
            lastSeconds = plain::secondsOfDosTime(z.dosTime);
            lastDateTime = lastSeconds ? dosDateTimeOf(*lastSeconds) : 0;
        }
        e.DateTime = lastDateTime;
        e.ModTime = z.extraTime ? z.extraTime : lastSeconds.value_or(0);
        e.CompressedSize = static_cast<qint64>(z.compressedSize);
        e.UncompressedSize = static_cast<qint64>(z.size);
        e.Encrypted = z.encrypted();
        e.CRC32 = z.crc;
        e.Index = z.index;
        read.entries.append(e);
    }
    read.directory = std::move(directory);
    return read;
}

int TZipMaster::SetZipComment(const QString& comment)
{
    if (m_zipFileName.isEmpty()) {
        error(msg::NoArchiveName);
        return msg::NoArchiveName;
    }
    const QString native = nativePath(m_zipFileName);
    const bool exists = QFileInfo(native).isFile();
    if (exists)
        readDirectory(false);
    // Rewriting a whole archive for the comment it already has (or none, for no archive) is skipped.
    if (comment == m_comment && (exists || comment.isEmpty()))
        return 0;
    if (isExe(m_zipFileName) || !exists) {
        error(msg::CommentNotChanged, m_zipFileName);
        return msg::CommentNotChanged;
    }
    int ze = 0;
    zip_t* za = openArchiveForWriting(native, 0, &ze);
    if (!za) {
        error(msg::CommentNotChanged, zipErrorText(ze));
        return msg::CommentNotChanged;
    }
    const QByteArray text = comment.toUtf8().left(65535);
    if (zip_set_archive_comment(za, text.constData(), static_cast<zip_uint16_t>(text.size())) != 0 || zip_close(za) != 0) {
        error(msg::CommentNotChanged, archiveErrorText(za));
        zip_discard(za);
        return msg::CommentNotChanged;
    }
    info(msg::CommentChanged);
    readDirectory(false);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Add

namespace {

struct ExclRule {
    QString folder;  // empty: the mask applies everywhere
    QString mask;
};

// The folder relative specs count from: RootDir, or the process's current folder without one.
QString baseDosFolder(const QString& rootDir) { return rootDir.isEmpty() ? dosPath(QDir::currentPath()) : rootDir; }

QString withoutTrailingBackslash(const QString& folder) { return folder.endsWith(u'\\') ? folder.chopped(1) : folder; }

bool isFolder(const QByteArray& native)
{
    struct stat st {};
    return statNative(native, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isAbsoluteDos(const QString& s) { return !driveLetterOf(s).isNull() || s.startsWith(u'\\'); }

QString absoluteDos(const QString& s, const QString& base)
{
    if (!driveLetterOf(s).isNull())
        return s;
    if (s.startsWith(u'\\'))
        return QString(driveLetterOf(base)) + u':' + s;
    return dosJoin(base, s);
}

bool insideFolder(const QString& path, const QString& folder)
{
    const QString f = withoutTrailingBackslash(folder);
    return path.size() > f.size() && path.at(f.size()) == u'\\' && dosNamesEqual(path.left(f.size()), f);
}

QList<ExclRule> exclusionRules(const QStringList& specs, const QString& base)
{
    QList<ExclRule> rules;
    for (const QString& raw : specs) {
        QString s = toBackslashes(raw.trimmed());
        if (s.isEmpty())
            continue;
        if (!s.contains(u'\\') && driveLetterOf(s).isNull()) {
            rules.append({QString(), s});
            continue;
        }
        s = absoluteDos(s, base);
        if (!hasWildcards(s) && directoryExists(s))
            rules.append({s, QStringLiteral("*")});
        else
            rules.append({dosParent(s), dosFileName(s)});
    }
    return rules;
}

// `name`: the last part of the path; `dos` makes the whole path, which only a rule with a folder
// whose mask matches needs.
template<typename Path>
bool excludedName(const QList<ExclRule>& rules, const QString& name, const Path& dos)
{
    for (const ExclRule& r : rules) {
        if (!dosMaskMatch(r.mask, name))
            continue;
        if (r.folder.isEmpty() || insideFolder(dos(), r.folder))
            return true;
    }
    return false;
}

bool excluded(const QList<ExclRule>& rules, const QString& dos)
{
    return excludedName(rules, dosFileName(dos), [&] { return dos; });
}

// A mask that takes every name: its walk stores the folders that give no file, as zip -r does;
// a mask that picks files (*.doc) stores none, as zip -r -i '*.doc' stores none.
bool takesEveryName(const QString& mask) { return mask == QStringLiteral("*") || mask == QStringLiteral("*.*"); }

// A folder the exclusions leave out: one whose name an exclusion mask matches, one inside an
// excluded folder, or an excluded folder itself.
bool excludedFolder(const QList<ExclRule>& rules, const QString& dos)
{
    const QString folder = withoutTrailingBackslash(dos);
    return excluded(rules, folder) || std::any_of(rules.cbegin(), rules.cend(), [&](const ExclRule& r) {
               return !r.folder.isEmpty() && takesEveryName(r.mask) && dosNamesEqual(withoutTrailingBackslash(r.folder), folder);
           });
}

// A file found again under the stored name of one found by an earlier spec of the list is what
// its entry holds already: the same size and time, as an update compares them with an entry.
bool sameAsWritten(const FoundFiles::File& written, const FoundFiles::File& f)
{
    if (written.size != f.size || written.link != f.link)
        return false;
    if (written.mtime > 0 && written.mtime <= 0x7FFFFFFF)
        return written.mtime == f.mtime;  // the entry's extended time
    return written.dosTime == f.dosTime || ((f.mtime & 1) && written.dosTime == dosDateTimeOf(f.mtime + 1));
}

// A folder's entries; a listing kept for the specs of a list has its names by their case-folded
// form too, and the entries a walk may enter (folders, links), so that a spec naming one file
// looks at those alone.
struct Listing {
    NodeId id;  // the folder listed
    QList<TreeEntry> entries;
    bool indexed = false;
    QHash<QString, QList<qsizetype>> byName;
    QList<qsizetype> enterable;
};

// A name as masks compare it: each character case-folded.
QString foldedName(QStringView name)
{
    QString folded;
    folded.reserve(name.size());
    for (const QChar c : name)
        folded.append(c.toCaseFolded());
    return folded;
}

void index(Listing& listing)
{
    for (qsizetype i = 0; i < listing.entries.size(); ++i) {
        const TreeEntry& te = listing.entries.at(i);
        if (S_ISDIR(te.st.st_mode) || S_ISLNK(te.st.st_mode))
            listing.enterable.append(i);
        listing.byName[foldedName(te.display)].append(i);
    }
    listing.indexed = true;
}

// The entries of an indexed listing a mask without wildcards can match (as dosMaskMatch reads
// it: the name in any case, or the name with a dot added when it has none) and those a walk may
// enter, in listing order.
std::vector<qsizetype> entriesFor(const Listing& listing, const QString& mask)
{
    std::vector<qsizetype> picked(listing.enterable.cbegin(), listing.enterable.cend());
    const auto add = [&](const QString& name) {
        const auto at = listing.byName.constFind(foldedName(name));
        if (at != listing.byName.cend())
            picked.insert(picked.end(), at->cbegin(), at->cend());
    };
    add(mask);
    if (mask.endsWith(u'.'))
        add(mask.chopped(1));
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return picked;
}

// What an entry keeps of a file's (or folder's) status.
FoundFiles::File foundFile(const struct stat& st)
{
    FoundFiles::File f;
    f.mtime = st.st_mtim.tv_sec;
    f.dosTime = dosDateTimeOf(static_cast<qint64>(st.st_mtim.tv_sec));
    f.size = static_cast<qint64>(st.st_size);
    f.mode = static_cast<quint16>(st.st_mode & 07777);  // as zip stores it: extraction gives it back
    return f;
}

} // namespace

int TZipMaster::Add()
{
    const Impl::Operation op(this, true);
    if (op.refused)
        return op.refused;
    if (isExe(m_zipFileName)) {
        // Writing into a self-extracting program would strip its stub.
        error(msg::CannotWriteArchive, m_zipFileName, messageText(msg::NotAZip).arg(m_zipFileName));
        return msg::CannotWriteArchive;
    }
    const QString archiveNative = nativePath(m_zipFileName);
    const bool existed = QFileInfo(archiveNative).isFile();
    const bool update = AddOptions.testFlag(AddUpdate);
    m_storedAgain.clear();
    if (existed)
        readDirectory(false);  // what the update compares with and checks
    if (!existed || !update)
        m_checked = {};

    if (AddOptions.testFlag(AddEncrypt) && Password.isEmpty() && !Unattended)
        GetAddPassword();
    const bool encrypt = AddOptions.testFlag(AddEncrypt) && !Password.isEmpty();
    // The entries an update keeps are checked while the search goes on, unless the last update
    // add checked this archive as it is.
    std::unique_ptr<Impl::KeptCheck> keptCheck;
    if (existed && update && m_directory && m_directory->readable() && !(m_checked.stamp && m_checked.stamp == m_readStamp))
        keptCheck = std::make_unique<Impl::KeptCheck>(m_directory, archiveNative, Password);

    // Gather the files. Folders are walked by their byte names, so every name the file system
    // holds can be stored; a symbolic link is stored as a link, never followed.
    // The specs in order, each with the folder it counts from and whether it enters sub-folders.
    struct Spec {
        QString text;
        QString base;
        bool recurse = true;
    };
    QList<Spec> specs;
    if (FSpecList.isEmpty()) {
        for (const QString& s : FSpecArgs)
            specs.append({s, baseDosFolder(RootDir), AddOptions.testFlag(AddRecurseDirs)});
    } else {
        for (const AddSpec& s : FSpecList)
            specs.append({s.spec, baseDosFolder(s.rootDir), s.recurseDirs});
    }
    // The exclusions of the spec being searched: relative ones count from its folder.
    QHash<QString, QList<ExclRule>> rulesFrom;
    const QList<ExclRule>* rulesOfSpec = nullptr;
    bool recurse = true;
    // The first file of the spec being searched: one of an earlier spec under the same stored
    // name is a file of an earlier add, as it were.
    qint64 specStart = 0;
    int superseded = 0;
    const bool hidden = AddOptions.testFlag(AddHiddenFiles);
    struct stat archiveStat {};
    const bool archiveKnown = ::stat(QFile::encodeName(archiveNative).constData(), &archiveStat) == 0;
    const bool dirNames = AddOptions.testFlag(AddDirNames);
    QHash<quint32, FileId> held;
    FoundFiles found;
    found.storedNames = dirNames;
    found.mayRepeat = specs.size() > 1 || !dirNames;
    // A new archive is written while the search goes on.
    const bool writeNew = !existed;
    std::optional<Impl::NewWrite> fresh;
    const auto newWrite = [&] {
        fresh.emplace(this, found, held, std::clamp(AddCompLevel, 0, 9), archiveNative, encrypt ? passwordBytes(Password) : QByteArray());
    };
    if (writeNew)
        newWrite();
    bool streaming = writeNew;
    // A later spec's file took the place of one whose entry was written: the archive is written
    // again once the search is over.
    bool writeAgain = false;

    // Whether the file is taken (a file seen before through another path counts as taken).
    // The file's paths are made only when they are needed: most files need neither.
    auto take = [&](const QString& folderDos, quint32 folder, const TreeEntry& te) {
        const auto dos = [&] { return dosJoin(folderDos, te.display); };
        const struct stat& st = te.st;
        const QList<ExclRule>& rules = *rulesOfSpec;
        // A Linux name may hold a backslash, which the Windows form takes for a folder's end.
        if (!rules.isEmpty() && excludedName(rules, te.display.contains(u'\\') ? dosFileName(dos()) : te.display, dos)) {
            info(msg::Excluded, dos());
            return false;
        }
        FoundFiles::File f = foundFile(st);
        f.appended = IsAppendedTo && S_ISREG(st.st_mode) && IsAppendedTo(st.st_dev, st.st_ino);
        found.add(folder, te.name, f);  // on trial: the look-ups compare it with those kept
        if (found.seenBefore()) {
            found.dropLast();
            return true;
        }
        if (found.storedLength(static_cast<quint32>(found.size() - 1)) > qsizetype(zipcore::format::kMaxNameLength)) {
            found.dropLast();
            error(msg::NameTooLong, dos());  // no entry can hold its name
            return false;
        }
        if (archiveKnown && st.st_dev == archiveStat.st_dev && st.st_ino == archiveStat.st_ino) {
            found.dropLast();
            return false;  // never the archive into itself
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            found.dropLast();
            error(msg::CannotOpenFile, dos(), failureText(NotRegularFile));  // nothing to keep, and reading could hang
            return false;
        }
        bool supersedes = false;
        if (const qint64 before = found.storedAs(); before >= specStart) {
            found.dropLast();
            error(msg::DuplicateName, dos());
            return false;
        } else if (before >= 0) {
            // As an add of its own would update the entry the earlier spec's file made.
            FoundFiles::File now = f;
            now.link = S_ISLNK(st.st_mode);
            if (sameAsWritten(found.at(static_cast<quint32>(before)), now)) {
                found.dropLast();
                return true;
            }
            supersedes = true;
            if (streaming && !fresh->giveUp(static_cast<quint32>(before))) {
                streaming = false;
                writeAgain = true;
            }
        }
        if (S_ISLNK(st.st_mode)) {
            found.dropLast();
            const FoundFiles::Folder& in = found.folderAt(folder);
            const std::optional<QByteArray> target = readLink(FileAt{nullptr, in.native, in.id, te.name});
            if (!target) {
                Impl::notTaken(this, dos(), errno);
                return false;
            }
            f.link = true;
            f.mode = 0;
            f.size = target->size();
            found.add(folder, te.name, f, *target);
        }
        if (supersedes) {
            found.supersede();
            ++superseded;
        }
        found.keepLast();
        if (IsHeldOpen && IsHeldOpen(st.st_dev, st.st_ino))
            held.insert(static_cast<quint32>(found.size() - 1), {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)});
        if (streaming)
            fresh->handUpTo(found.size());
        return true;
    };

    // The folders walked, in the order they were entered: a folder that gives no file to the
    // archive (an empty one, or one whose files the masks all leave out) gets an entry of its own
    // once the walks are done, with its permission bits and time, so that a restore makes it.
    struct Walked {
        quint32 folder = 0;
        bool gave = false;   // a file of it or of a folder below it is taken
        bool entry = false;  // it may get an entry: below the spec's folder, not excluded
        FoundFiles::File file;
    };
    std::vector<Walked> walked;

    // The specs of a list often name files of one folder: its listing is kept for the next spec
    // instead of being read (a stat per name) again, up to a bounded number of names.
    QHash<QByteArray, std::shared_ptr<const Listing>> listings;
    qsizetype namesKept = 0;
    constexpr qsizetype kNamesKept = 50000;
    // Folders are listed ahead of the walk, on other threads.
    auto listerOwned = std::make_unique<FolderLister>();
    FolderLister& lister = *listerOwned;
    // Null when the folder cannot be read (errno says why).
    const auto listed = [&](const QByteArray& native) -> std::shared_ptr<const Listing> {
        if (const auto kept = listings.constFind(native); kept != listings.cend())
            return *kept;
        std::optional<FolderListing> entries = lister.take(native);
        if (!entries)
            return nullptr;
        auto listing = std::make_shared<Listing>();
        listing->id = entries->id;
        listing->entries = std::move(entries->entries);
        const qsizetype names = listing->entries.size();
        if (FSpecList.size() > 1 && names <= kNamesKept) {
            if (namesKept + names > kNamesKept) {
                listings.clear();
                namesKept = 0;
            }
            index(*listing);
            listings.insert(native, listing);
            namesKept += names;
        }
        return listing;
    };

    // folder: its Windows form (for masks, exclusions and messages), its bytes, and the stored
    // name of what it holds (empty or ending in '/'; unused without folder names); entry: the
    // folder as its parent's listing has it, null for the spec's own folder. Whether it gave a file.
    std::function<bool(const QString&, const QByteArray&, const QByteArray&, const QString&, const TreeEntry*, QSet<QPair<dev_t, ino_t>>&)>
        walk;
    quint64 looked = 0;
    // A spec naming one file counts the files of that name it meets, taken or not.
    bool countMatches = false;
    int filesMatched = 0;
    // Never skipped in silence: a folder that went since its parent was listed is named.
    const auto folderGone = [&](const QString& folder, int cause) {
        if (cause == ENOENT || cause == ENOTDIR || cause == ReplacedSinceSearch)
            error(msg::FileVanished, folder);
        else
            error(msg::FolderNotFound, folder);
        return false;
    };
    walk = [&](const QString& folder, const QByteArray& native, const QByteArray& storedPrefix, const QString& mask,
               const TreeEntry* entry, QSet<QPair<dev_t, ino_t>>& visited) {
        const bool top = entry == nullptr;
        // The spec's own folder may be reached through links. A folder below it is entered only
        // while it is the folder its parent's listing has: one replaced since by a link (to /etc,
        // say) or by another folder is not, and is named as gone, as is the folder a listing
        // made ahead found under its path.
        struct stat fst {};
        const bool there = statNative(native, &fst, top) == 0;
        if (!there || (!top && (nodeIdOf(fst) != nodeIdOf(entry->st) || !S_ISDIR(fst.st_mode)))) {
            const int cause = there ? ReplacedSinceSearch : errno;
            lister.forget(native);
            return folderGone(folder, cause);
        }
        if (visited.contains({fst.st_dev, fst.st_ino})) {
            lister.forget(native);
            return false;  // a bind mount back up the tree
        }
        visited.insert({fst.st_dev, fst.st_ino});
        const std::shared_ptr<const Listing> listing = listed(native);
        if (!listing)
            return folderGone(folder, errno);
        if (listing->id != nodeIdOf(fst))
            return folderGone(folder, ReplacedSinceSearch);
        const quint32 folderNumber = found.addFolder(folder, native, storedPrefix, listing->id);
        const size_t self = walked.size();
        walked.push_back({folderNumber, false,
                          !top && dirNames && recurse && takesEveryName(mask) && !excludedFolder(*rulesOfSpec, folder), foundFile(fst)});
        bool gave = false;
        const QList<TreeEntry>& entries = listing->entries;
        // The folders this walk enters next are listed meanwhile.
        if (recurse) {
            QList<QByteArray> next;
            for (const TreeEntry& te : entries)
                if (S_ISDIR(te.st.st_mode) && (hidden || !te.name.startsWith('.'))) {
                    QByteArray child = joinNative(native, te.name);
                    if (!listings.contains(child))
                        next.append(std::move(child));
                }
            lister.ahead(next);
        }
        // In a kept listing a name without wildcards looks only at the entries of its name and
        // those it may enter; else at every entry.
        const bool narrowed = listing->indexed && !hasWildcards(mask);
        const std::vector<qsizetype> picked = narrowed ? entriesFor(*listing, mask) : std::vector<qsizetype>();
        const qsizetype count = narrowed ? static_cast<qsizetype>(picked.size()) : entries.size();
        const auto entryAt = [&](qsizetype i) -> const TreeEntry& { return entries.at(narrowed ? picked[static_cast<size_t>(i)] : i); };
        // A name without wildcards finds the file of exactly that name when there is one, so that
        // of Index.html and index.html only the one named is taken.
        bool exactName = false;
        if (!hasWildcards(mask))
            for (qsizetype i = 0; i < count && !exactName; ++i)
                exactName = entryAt(i).display == mask;
        const auto matches = [&](const TreeEntry& te) { return exactName ? te.display == mask : dosMaskMatch(mask, te.display); };
        // Paths are made only for the entries taken or entered, and the window is kept alive
        // every few names.
        // The user's stop is looked at for every name: a stop at the start of a search of many
        // files ends it there, not once it is over.
        for (qsizetype i = 0; i < count && !Cancel; ++i) {
            const TreeEntry& te = entryAt(i);
            if (fresh && fresh->isArchive(te.st))
                continue;
            const bool isDir = S_ISDIR(te.st.st_mode);
            if (countMatches && !isDir && matches(te))
                ++filesMatched;
            if (te.name.startsWith('.') && !hidden) {
                if (!isDir && matches(te))
                    info(msg::HiddenSkipped, dosJoin(folder, te.display));
                continue;
            }
            if (isDir) {
                if (recurse && dirNames && storedPrefix.size() + te.name.size() + 1 > qsizetype(zipcore::format::kMaxNameLength)) {
                    // Nothing below it could be stored: the folder is named once.
                    error(msg::NameTooLong, dosJoin(folder, te.display));
                } else if (recurse) {
                    const QString full = dosJoin(folder, te.display);
                    info(msg::EnteringFolder, full);
                    gave = walk(full, joinNative(native, te.name), storedPrefix + te.name + '/', mask, &te, visited) || gave;
                }
            } else if (matches(te)) {
                gave = take(folder, folderNumber, te) || gave;
            } else if (recurse && S_ISLNK(te.st.st_mode)) {
                // A link to a folder is kept wherever the folder itself would have been entered.
                if (isFolder(joinNative(native, te.name)))
                    gave = take(folder, folderNumber, te) || gave;
            }
            if (++looked % 64 == 0) {
                // The compressors take the files found in batches of a few hundred: handing
                // over fewer at a time would cost more in waking them than they save.
                if (streaming && looked % 512 == 0)
                    fresh->drain(false);
                pumpEvents();
            }
        }
        walked[self].gave = gave;
        return gave;
    };

    // One entry per stored folder name, and none for a folder that gave files under another
    // folder of the same stored name. The specs of a list are taken one at a time, as adds of
    // their own would take them.
    QSet<quint32> entered;
    const auto addFolderEntries = [&](size_t from) {
        QSet<quint32> gavePrefixes;
        for (size_t i = from; i < walked.size(); ++i)
            if (walked[i].gave)
                gavePrefixes.insert(found.folderAt(walked[i].folder).prefixId);
        for (size_t i = from; i < walked.size(); ++i) {
            const Walked& w = walked[i];
            const quint32 prefix = found.folderAt(w.folder).prefixId;
            if (w.entry && !w.gave && !gavePrefixes.contains(prefix) && !entered.contains(prefix)) {
                gavePrefixes.insert(prefix);
                entered.insert(prefix);
                found.addFolderEntry(w.folder, w.file);
            }
        }
    };
    // The Linux path of a spec's folder, looked up in the drive table once for the specs of one
    // folder; empty when it has none.
    QHash<QString, QByteArray> nativeFolders;
    const auto nativeFolder = [&](const QString& folder) {
        auto at = nativeFolders.constFind(folder);
        if (at == nativeFolders.cend()) {
            const QString native = nativePath(folder);
            at = nativeFolders.insert(folder, native.isEmpty() ? QByteArray() : nameBytes(native));
        }
        return *at;
    };
    for (const Spec& each : std::as_const(specs)) {
        QString spec = toBackslashes(each.text.trimmed());
        if (Cancel)
            break;
        if (spec.isEmpty())
            continue;
        const QString& base = each.base;
        recurse = each.recurse;
        auto rules = rulesFrom.find(base);
        if (rules == rulesFrom.end())
            rules = rulesFrom.insert(base, exclusionRules(FSpecArgsExcl, base));
        rulesOfSpec = &*rules;
        if (!FSpecList.isEmpty())
            specStart = found.size();
        const size_t walkedStart = walked.size();
        const bool relative = !isAbsoluteDos(spec);
        const QString relRoot = relative ? base : QString();
        const QString full = absoluteDos(spec, base);
        QString folder;
        QString mask;
        if (!hasWildcards(full) && directoryExists(full)) {
            folder = full;
            mask = QStringLiteral("*.*");
        } else {
            folder = dosParent(full);
            mask = dosFileName(full);
        }
        if (mask.isEmpty())
            mask = QStringLiteral("*.*");
        const QByteArray folderNative = nativeFolder(folder);
        const auto namedExists = [&] {
            struct stat lst {};
            return ::lstat(nameBytes(nativePath(dosJoin(folder, mask))).constData(), &lst) == 0;
        };
        if (folderNative.isEmpty() || !isFolder(folderNative) || (!hasWildcards(mask) && !recurse && !namedExists())) {
            message(code::FileNotFound, msg::FileNotFound, full);
            continue;
        }
        QString rel;
        if (!relRoot.isEmpty() && dosNamesEqual(withoutTrailingBackslash(folder), withoutTrailingBackslash(relRoot)))
            rel = QString();
        else if (!relRoot.isEmpty() && insideFolder(folder, relRoot))
            rel = folder.mid(relRoot.size() + (relRoot.endsWith(u'\\') ? 0 : 1));
        else
            rel = dosComponents(folder).join(u'\\');
        // A folder whose name is not UTF-8 (named through its escapes) is stored by its bytes too.
        const QByteArray storedPrefix = rel.isEmpty() ? QByteArray() : nameBytes(rel.replace(u'\\', u'/')) + '/';
        QSet<QPair<dev_t, ino_t>> visited;
        countMatches = recurse && !hasWildcards(mask);
        filesMatched = 0;
        walk(folder, folderNative, storedPrefix, mask, nullptr, visited);
        // A file named without wildcards that is in none of the sub-folders either is missing,
        // as it is when they are not searched.
        if (countMatches && filesMatched == 0)
            message(code::FileNotFound, msg::FileNotFound, full);
        if (!FSpecList.isEmpty())
            addFolderEntries(walkedStart);
    }
    if (FSpecList.isEmpty())
        addFolderEntries(0);
    walked = {};
    listings = {};
    listerOwned.reset();
    found.endWalk();
#ifdef __GLIBC__
    // The listings made on other threads were freed into those threads' heaps, where the write
    // cannot reuse them: they go back to the system.
    malloc_trim(0);
#endif

    // The end of the add, whichever writes the archive: the count of files added, a new archive
    // that is not there said to be not made, the listing read again, and what the checks of an
    // update know kept only for the archive it wrote.
    const auto reportWritten = [&] {
        info(msg::FilesAdded, QString::number(m_successCnt));
        info(msg::ArchiveWritten, m_zipFileName);
    };
    const auto ended = [&](int result, bool checksHold) {
        if (!existed && !QFileInfo(archiveNative).isFile()) {
            message(code::NoArchiveCreated, msg::NoArchiveCreated, m_zipFileName);
            result = code::NoArchiveCreated;
        }
        progress(EndOfBatch, QString(), 0);
        readDirectory(false);
        if (checksHold) {
            m_checked.stamp = m_readStamp;
        } else {
            m_checked = {};
            m_storedAgain.clear();
        }
        return result;
    };

    if (Cancel) {
        // Stopped during the search: nothing more is read or written. An archive that was there
        // stays as it was; a new one begun meanwhile goes with its temporary file.
        fresh.reset();
        error(msg::AddCancelled);
        return ended(msg::AddCancelled, false);
    }
    if (found.isEmpty()) {
        info(msg::NothingToAdd);
        if (!existed)
            message(code::NoArchiveCreated, msg::NoArchiveCreated, m_zipFileName);
        readDirectory(false);
        return existed ? 0 : code::NoArchiveCreated;
    }

    if (writeNew) {
        if (writeAgain) {
            Impl::NewWrite::Said said = fresh->said();
            fresh.reset();  // its archive goes
            newWrite();
            fresh->saidBefore(std::move(said));
        }
        fresh->handUpTo(found.size());
        fresh->announce();
        bool closed = false;
        const int result = fresh->finish(closed);
        if (closed) {
            // A file a later spec's file took the place of counts as an add of its own would count it.
            m_successCnt = fresh->links() + superseded + fresh->written();
            reportWritten();
        }
        fresh.reset();
        return ended(result, false);
    }

    int ze = 0;
    zip_t* za = openArchiveForWriting(archiveNative, existed ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &ze);
    if (!za) {
        error(msg::CannotReadArchive, m_zipFileName, zipErrorText(ze));
        if (!existed)
            message(code::NoArchiveCreated, msg::NoArchiveCreated, m_zipFileName);
        return msg::CannotReadArchive;
    }

    std::deque<AddSource> sources;
    AddContext context;
    context.owner = this;
    context.found = &found;
    context.level = std::clamp(AddCompLevel, 0, 9);
    context.held = std::move(held);
    // After the sources: its workers end before they go.
    HeldFolder folders(found);
    const auto pathOf = [&folders](quint32 number) { return folders.fileAt(number); };
    auto ahead = std::make_unique<DeflateAhead>(pathOf);
    // A large file deflated by one worker would hold libzip, and the memory held ahead, up while
    // the other cores idle: it is deflated in chunks on every core as libzip writes it.
    ahead->streamAbove(DeflateAhead::kStreamedAbove);
    context.ahead = ahead.get();
    qint64 totalSize = 0;
    int links = 0;
    const QByteArray pw = passwordBytes(Password);
    // Messages naming each file cost a path apiece: they are made only when they are shown.
    const bool talking = Verbose || Trace;
    const auto say = [&](int id, quint32 number) {
        if (talking)
            info(id, InfoTexts ? found.dos(number) : QString());
    };
    // A file the archive could not take is named with the cause.
    const auto cannotWrite = [&](quint32 number) {
        error(msg::CannotWriteArchive, m_zipFileName, found.dos(number) + QStringLiteral(": ") + archiveErrorText(za));
    };
    // Puts a source under the file's stored name (replacing its entry, when it has one); the index or -1.
    auto place = [&](zip_source_t* src, quint32 number, zip_int64_t existing) -> zip_int64_t {
        if (!src) {
            cannotWrite(number);
            return -1;
        }
        zip_int64_t idx = existing;
        if (existing >= 0) {
            if (zip_file_replace(za, static_cast<zip_uint64_t>(existing), src, 0) != 0)
                idx = -1;
        } else {
            // Names that are not UTF-8 keep their bytes, without the UTF-8 flag, as Info-ZIP stores them.
            const QByteArray stored = found.stored(number);
            idx = zip_file_add(za, stored.constData(), src, isValidUtf8(stored) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS);
        }
        if (idx < 0) {
            zip_source_free(src);
            cannotWrite(number);
        }
        return idx;
    };
    // The files to write, with the entry each one replaces (or -1).
    std::vector<std::pair<quint32, zip_int64_t>> toWrite;
    toWrite.reserve(static_cast<size_t>(found.size()));
    // The archive's entries as our reading of its directory has them, when libzip reads the same.
    const zipcore::Directory* directory =
        existed && m_directory && m_directory->readable()
                && zip_get_num_entries(za, 0) == static_cast<zip_int64_t>(m_directory->entries.size())
            ? m_directory.get()
            : nullptr;
    std::unordered_map<zip_uint64_t, quint32> keptFor;  // entries kept as they are, with their file
    // A file's entry is the one stored under the very bytes of its stored name.
    const QHash<QByteArray, zip_uint64_t> byName = existed ? entriesByRawName(za) : QHash<QByteArray, zip_uint64_t>();
    for (quint32 number = 0; number < static_cast<quint32>(found.size()); ++number) {
        pumpEvents();
        if (found.at(number).superseded)
            continue;
        // Names that differ only in case are different files here; a new archive has none yet.
        const zip_int64_t existing = existed ? entryOfRawName(byName, found.stored(number)) : -1;
        if (existing >= 0 && update && directory) {
            const zipcore::Entry& e = directory->entries.at(static_cast<size_t>(existing));
            if (Impl::libzipSees(za, e) && sameAsEntry(found.at(number), e)) {
                say(msg::Unchanged, number);
                keptFor.emplace(static_cast<zip_uint64_t>(existing), number);
                continue;
            }
        }
        toWrite.emplace_back(number, existing);
    }
    const bool checked = update && directory;
    if (checked)
        Impl::checkKept(this, byName, *directory, keptCheck.get(), keptFor, toWrite);
    keptCheck.reset();
    keptFor = {};
    // The damaged entries to store again, until their files are written.
    QSet<QByteArray> again;
    for (const DamagedEntry& d : std::as_const(m_storedAgain))
        again.insert(d.rawName);
    QSet<QByteArray> writtenAgain;
    // Each file is opened once, by the read that compresses it: one that cannot be opened stops
    // the write, which then leaves it out (below).
    ahead->reserve(toWrite.size());
    // libzip writes the entries in the order of their index (those an update replaces where they
    // stand, the new ones after them): the compressors take the files in that order, so that
    // what they hold ahead is what is written next.
    std::vector<AddSource*> toDeflate;
    const auto deflateInWritingOrder = [&] {
        std::stable_sort(toDeflate.begin(), toDeflate.end(), [](const AddSource* a, const AddSource* b) { return a->index < b->index; });
        for (AddSource* d : toDeflate)
            d->job = ahead->add(d->number, d->size(), context.level);
        toDeflate.clear();
    };
    for (size_t i = 0; i < toWrite.size(); ++i) {
        const quint32 number = toWrite[i].first;
        const FoundFiles::File& c = found.at(number);
        const zip_int64_t existing = toWrite[i].second;
        if (c.folderEntry) {
            // An entry without data whose name ends in '/', with the folder's bits and the MS-DOS
            // folder attribute, as Info-ZIP writes it.
            const zip_int64_t idx = place(zip_source_buffer(za, nullptr, 0, 0), number, existing);
            if (idx < 0)
                continue;
            const auto uidx = static_cast<zip_uint64_t>(idx);
            zip_set_file_compression(za, uidx, ZIP_CM_STORE, 0);
            zip_file_set_external_attributes(za, uidx, 0, ZIP_OPSYS_UNIX, ((S_IFDIR | c.mode) << 16) | 0x10);
            zip_file_set_mtime(za, uidx, static_cast<time_t>(c.mtime), 0);
            setExtendedTime(za, uidx, c.mtime, existing >= 0);
            say(existing >= 0 ? msg::Updating : msg::Adding, number);
            continue;
        }
        if (c.link) {
            // libzip owns a copy of the target.
            const QByteArray linkTarget = found.linkTarget(number);
            const auto size = static_cast<size_t>(linkTarget.size());
            void* target = ::malloc(size);
            zip_source_t* src = target ? zip_source_buffer(za, ::memcpy(target, linkTarget.constData(), size), size, 1) : nullptr;
            if (!src)
                ::free(target);
            const zip_int64_t idx = place(src, number, existing);
            if (idx < 0)
                continue;
            const auto uidx = static_cast<zip_uint64_t>(idx);
            zip_set_file_compression(za, uidx, ZIP_CM_STORE, 0);
            zip_file_set_external_attributes(za, uidx, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
            zip_file_set_mtime(za, uidx, static_cast<time_t>(c.mtime), 0);
            setExtendedTime(za, uidx, c.mtime, existing >= 0);
            if (encrypt)
                zip_file_set_encryption(za, uidx, ZIP_EM_TRAD_PKWARE, pw.constData());
            say(existing >= 0 ? msg::Updating : msg::Adding, number);
            ++links;
            if (!again.isEmpty() && again.contains(found.stored(number)))
                writtenAgain.insert(found.stored(number));
            continue;
        }
        sources.emplace_back();
        AddSource& s = sources.back();
        s.add = &context;
        s.number = number;
        zip_error_init(&s.error);
        const zip_int64_t idx = place(zip_source_function(za, &Impl::source, &s), number, existing);
        if (idx < 0) {
            sources.pop_back();
            continue;
        }
        s.replaced = existing >= 0;
        s.index = idx;
        const auto uidx = static_cast<zip_uint64_t>(idx);
        if (context.level == 0 || storeSuffix(AddStoreSuffixes, found.name(number))) {
            zip_set_file_compression(za, uidx, ZIP_CM_STORE, 0);
            say(msg::StoredOnly, number);
        } else {
            zip_set_file_compression(za, uidx, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(context.level));
            toDeflate.push_back(&s);
        }
        zip_file_set_external_attributes(za, uidx, 0, ZIP_OPSYS_UNIX, (S_IFREG | c.mode) << 16);
        setExtendedTime(za, uidx, c.mtime, existing >= 0);
        if (encrypt) {
            zip_file_set_encryption(za, uidx, ZIP_EM_TRAD_PKWARE, pw.constData());
            say(msg::Encrypting, number);
        }
        say(existing >= 0 ? msg::Updating : msg::Adding, number);
        totalSize += c.size;
        pumpEvents();
    }
    deflateInWritingOrder();

    const int count = static_cast<int>(sources.size());
    progress(TotalFiles2Process, QString(), count);
    progress(TotalSize2Process, QString(), totalSize);
    info(msg::Compressing, QString::number(count), QString::number(totalSize));

    zip_register_cancel_callback_with_state(za, &Impl::cancel, nullptr, this);
    zip_register_progress_callback_with_state(za, 0.01, &Impl::closeProgress, nullptr, this);

    // Files that vanished or became unreadable between the file search and the write are left
    // out, and the archive is written again without them: libzip writes every entry or none.
    toWrite = {};
    context.closing = true;
    // A file left out: an entry it was to replace stays as it was.
    const auto leaveOut = [&](AddSource& s) {
        if (s.replaced)
            zip_unchange(za, static_cast<zip_uint64_t>(s.index));
        else
            zip_delete(za, static_cast<zip_uint64_t>(s.index));
        s.index = -1;
        s.job = -1;
    };
    bool closed = false;
    while (!Cancel) {
        if (zip_close(za) == 0) {
            closed = true;
            break;
        }
        // The file that stopped the write, and every other one that no longer opens, go at once:
        // one write per file gone would rewrite the archive as often.
        std::vector<AddSource*> left;
        std::vector<quint32> numbers;
        bool retry = false;
        for (AddSource& s : sources) {
            if (s.index < 0)
                continue;
            if (s.unstable) {
                // It changed under the CRC pass: libzip reads and checks it itself this time.
                s.unstable = false;
                s.packed = false;
                s.deflated.reset();
                ahead->release(s.job);
                s.job = -1;
                retry = true;
            }
            if (s.openFailure || s.readFailure) {
                if (s.readFailure)
                    error(msg::ReadError, found.dos(s.number), failureText(s.readFailure));
                else
                    Impl::notTaken(this, found.dos(s.number), s.openFailure);
                leaveOut(s);
                retry = true;
                continue;
            }
            left.push_back(&s);
            numbers.push_back(s.number);
        }
        if (!retry || Cancel)
            break;  // the archive itself could not be written, or the user stopped the add
        const std::vector<int> gone = Impl::openFailures(found, numbers);
        numbers = {};
        // What the workers compressed for the write that failed is gone with it: they start again.
        ahead.reset();
        ahead = std::make_unique<DeflateAhead>(pathOf);
        context.ahead = ahead.get();
        ahead->reserve(left.size());
        for (size_t i = 0; i < left.size(); ++i) {
            AddSource& s = *left[i];
            s.packed = false;
            s.deflated.reset();
            if (gone[i]) {
                Impl::notTaken(this, found.dos(s.number), gone[i]);
                leaveOut(s);
            } else if (s.job >= 0) {
                toDeflate.push_back(&s);
            }
        }
        deflateInWritingOrder();
    }
    int result = 0;
    if (!closed) {
        result = Impl::abandon(this, za, msg::AddCancelled, msg::CannotWriteArchive);
    } else {
        // A file a later spec's file took the place of counts as an add of its own would count it.
        m_successCnt = links + superseded;
        for (const AddSource& s : sources) {
            if (s.index < 0)
                continue;
            if (changedUnder(found.at(s.number), s.changed, s.shortened))
                error(msg::ChangedWhileZipping, found.dos(s.number));
            else
                ++m_successCnt;
            if (!again.isEmpty() && again.contains(found.stored(s.number)))
                writtenAgain.insert(found.stored(s.number));
        }
        reportWritten();
        // A damaged entry whose file could not be read after all stays damaged.
        for (qsizetype i = m_storedAgain.size() - 1; i >= 0; --i) {
            if (!writtenAgain.contains(m_storedAgain.at(i).rawName))
                m_checked.damaged.append(m_storedAgain.takeAt(i));
        }
    }
    // What the add kept per file goes before the archive's listing is read. The archive as
    // written now is what the checks know, unless it was not written.
    sources.clear();
    return ended(result, checked && closed);
}

// ---------------------------------------------------------------------------------------------
// Extract and test

namespace {

// How the user goes on after an entry failed, asked with each failure while entries remain.
const QString kGoOnQuestion = QStringLiteral(
    "\r\n\r\nGo on with the other files ?\r\n"
    "- and show the next errors           --> [ Yes ]\r\n"
    "- without showing the next errors    --> [ No ]\r\n"
    "- Stop here                          --> [ Cancel ]");

QString shownPath(const std::string& native) { return dosPathOrNative(QFile::decodeName(QByteArray::fromStdString(native))); }

} // namespace

// The component's side of an extraction run by the plain zip core: its events, messages and
// questions.
class TZipMaster::ExtractReport final : public zipcore::ExtractEvents {
public:
    ExtractReport(TZipMaster& z, bool test, const std::vector<uint32_t>& chosen, const zipcore::Directory* directory)
        : m_z(z), m_test(test)
    {
        for (size_t i = 0; i < chosen.size(); ++i) {
            m_position.emplace(chosen[i], i);
            if (directory && chosen[i] < directory->entries.size() && !directory->entries[chosen[i]].isDirectory())
                m_filesEnd = i + 1;
        }
    }

    void starting(const zipcore::Entry& e) override
    {
        const QString name = entryName(e);
        m_z.progress(NewFile, name, static_cast<qint64>(e.size));
        m_z.info(m_test ? msg::Testing : msg::Extracting, name);
    }

    Answer askOverwrite(const zipcore::Entry&, const std::string& target) override
    {
        if (m_z.Unattended)
            return Answer::No;
        const MsgResult r = m_z.ask().messageBox(messageText(msg::AskOverwrite).arg(shownPath(target)), QString(),
                                                  MsgType::Confirmation, MsgButtons::YesNo);
        return r == MsgResult::Yes ? Answer::Yes : Answer::No;
    }

    std::optional<std::string> askPassword(const zipcore::Entry& e, bool) override
    {
        if (m_z.Unattended)
            return std::nullopt;
        const auto answer = m_z.ask().inputBox(messageText(msg::PasswordCaption),
                                               messageText(msg::PasswordEnterFor).arg(entryName(e)), QString(), true);
        if (!answer || answer->isEmpty())
            return std::nullopt;
        return answer->toStdString();
    }

    void finished(const zipcore::Entry& e, const std::string& target, bool timeSet) override
    {
        ++m_z.m_successCnt;
        if (m_test)
            m_z.info(msg::EntryOk, entryName(e));
        else if (!timeSet)
            m_z.info(msg::DateNotSet, shownPath(target));
    }

    void keptExisting(const zipcore::Entry&, const std::string& target) override
    {
        m_z.info(msg::NotOverwritten, shownPath(target));
    }

    bool failed(const zipcore::Failure& f) override
    {
        ++m_errors;
        const QString name = entryName(f.entry);
        const QString path = shownPath(f.path);
        const FailureText ft = entryFailureText(f, name.toStdString(), path.toStdString());
        const QString text = m_z.announce(ft.code, ft.id, QString::fromStdString(ft.a1), QString::fromStdString(ft.a2));
        // After a stop, the failures of entries other threads had already handled are only
        // reported: the user said to ask nothing more.
        if (m_z.Cancel)
            return false;
        if (m_z.Unattended || m_quiet)
            return true;
        // Going on is asked while other files follow (folders alone do not count).
        const auto at = m_position.find(f.entry.index);
        if (at == m_position.end() || at->second + 1 >= m_filesEnd) {
            m_z.ask().messageBox(text, QString(), MsgType::Error, MsgButtons::Ok);
            return true;
        }
        switch (m_z.ask().messageBox(text + kGoOnQuestion, QString(), MsgType::Error, MsgButtons::YesNoCancel)) {
        case MsgResult::Cancel:
            m_z.Cancel = true;
            return false;
        case MsgResult::No:
            m_quiet = true;
            return true;
        default:
            return true;
        }
    }

    void progress(int64_t bytes) override { m_z.progress(ProgressUpdate, QString(), static_cast<qint64>(bytes)); }
    bool cancelled() override { return m_z.Cancel; }
    void waiting() override { pumpEvents(); }

    int errors() const { return m_errors; }

private:
    TZipMaster& m_z;
    bool m_test;
    std::unordered_map<uint32_t, size_t> m_position;  // the order of the entries chosen
    size_t m_filesEnd = 0;                            // the position after the last file chosen
    bool m_quiet = false;                             // the user wants no more error boxes in this run
    int m_errors = 0;
};

int TZipMaster::Test()
{
    const ExtrOpts saved = ExtrOptions;
    ExtrOptions |= ExtrTest;
    const int r = Extract();
    ExtrOptions = saved;
    return r;
}

int TZipMaster::Extract()
{
    const Impl::Operation op(this, true);
    if (op.refused)
        return op.refused;

    const bool test = ExtrOptions.testFlag(ExtrTest);
    const QString archiveNative = nativePath(m_zipFileName);
    if (!QFileInfo(archiveNative).isFile()) {
        error(msg::ArchiveNotFound, m_zipFileName);
        return msg::ArchiveNotFound;
    }
    QString baseCanon;
    if (!test) {
        const QString baseNative = nativePath(ExtrBaseDir);
        baseCanon = QFileInfo(baseNative).canonicalFilePath();
        if (ExtrBaseDir.isEmpty() || baseCanon.isEmpty() || !QFileInfo(baseNative).isDir()) {
            error(msg::BaseFolderNotFound, ExtrBaseDir);
            return msg::BaseFolderNotFound;
        }
    }
    readDirectory(false);
    const std::shared_ptr<const zipcore::Directory> directory = m_directory;
    const int fd = ::open(QFile::encodeName(archiveNative).constData(), O_RDONLY | O_CLOEXEC);
    const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) {
        if (*f >= 0)
            ::close(*f);
    });
    if (fd < 0 || (directory && directory->entries.empty() && !directory->readable())) {
        const QString why = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromUtf8(directory->problem);
        error(msg::CannotReadArchive, m_zipFileName, why);
        return msg::CannotReadArchive;
    }

    // Without specs or picks every entry, folders included; else the files they name.
    std::vector<uint32_t> chosen;
    qint64 total = 0;
    int files = 0;
    const QStringList specs = nonBlank(FSpecArgs);
    if (directory && specs.isEmpty() && FSpecEntries.isEmpty()) {
        chosen.reserve(directory->entries.size());
        for (const zipcore::Entry& e : directory->entries) {
            chosen.push_back(e.index);
            if (!e.isDirectory()) {
                ++files;
                total += static_cast<qint64>(e.size);
            }
        }
    } else if (directory) {
        for (const ZipDirEntry& e : Impl::chosenEntries(this, specs, msg::NoEntryMatches)) {
            chosen.push_back(static_cast<uint32_t>(e.Index));
            ++files;
            total += e.UncompressedSize;
        }
    }
    progress(TotalFiles2Process, QString(), files);
    progress(TotalSize2Process, QString(), total);

    zipcore::ExtractOptions options;
    options.test = test;
    options.baseFolder = QFile::encodeName(baseCanon).toStdString();
    options.folderNames = ExtrOptions.testFlag(ExtrDirNames);
    // Unattended, nobody answers: existing files are kept unless overwriting was asked for.
    options.overwrite = ExtrOptions.testFlag(ExtrOverWrite) ? zipcore::Overwrite::Always
                        : Unattended                       ? zipcore::Overwrite::Never
                                                           : zipcore::Overwrite::Ask;
    options.password = Password.toStdString();
    options.threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    // A simulated medium takes no more than its free space.
    if (!test && drives().simulatedFreeBytes(baseCanon) >= 0)
        options.room = [](const std::string& target) {
            return static_cast<int64_t>(drives().simulatedFreeBytes(QFile::decodeName(QByteArray::fromStdString(target))));
        };
    ExtractReport report(*this, test, chosen, directory.get());
    zipcore::ExtractResult result;
    if (directory)
        result = zipcore::extract(fd, *directory, chosen, options, report);
    // The next entries most likely share the password that opened these.
    if (!result.password.empty())
        Password = QString::fromStdString(result.password);
    if (result.stopped)
        Cancel = true;
    if (Cancel)
        error(msg::Cancelled);
    if (test)
        info(msg::FilesTested, QString::number(files), QString::number(report.errors()));
    else
        info(msg::FilesExtracted, QString::number(m_successCnt));
    progress(EndOfBatch, QString(), 0);
    return Cancel ? msg::Cancelled : (report.errors() ? m_errCode : 0);
}

// ---------------------------------------------------------------------------------------------
// Delete

int TZipMaster::Delete()
{
    const Impl::Operation op(this, true);
    if (op.refused)
        return op.refused;
    const QString native = nativePath(m_zipFileName);
    if (!QFileInfo(native).isFile()) {
        error(msg::ArchiveNotFound, m_zipFileName);
        return msg::ArchiveNotFound;
    }
    if (isExe(m_zipFileName)) {
        error(msg::CannotDelete, m_zipFileName, messageText(msg::NotAZip).arg(m_zipFileName));
        return msg::CannotDelete;
    }
    const QStringList specs = nonBlank(FSpecArgs);
    if (specs.isEmpty() && FSpecEntries.isEmpty()) {
        error(msg::EmptySpecs);
        return msg::EmptySpecs;
    }
    readDirectory(false);
    int ze = 0;
    zip_t* za = openArchiveForWriting(native, 0, &ze);
    if (!za) {
        error(msg::CannotDelete, m_zipFileName, zipErrorText(ze));
        return msg::CannotDelete;
    }
    const QList<ZipDirEntry> chosen = Impl::chosenEntries(this, specs, msg::NoEntryToDelete);
    // The entries were chosen in our reading of the directory and go by their place in it:
    // libzip, which writes, must read the same one.
    const auto sameEntry = [&](const ZipDirEntry& e) { return Impl::libzipSees(za, m_directory->entries.at(e.Index)); };
    if (!m_directory || !m_directory->readable()
        || zip_get_num_entries(za, 0) != static_cast<zip_int64_t>(m_directory->entries.size())
        || !std::all_of(chosen.cbegin(), chosen.cend(), sameEntry)) {
        zip_discard(za);
        error(msg::CannotDelete, m_zipFileName, QStringLiteral("its directory is damaged"));
        return msg::CannotDelete;
    }
    progress(TotalFiles2Process, QString(), chosen.size());
    progress(TotalSize2Process, QString(), 0);
    int deleted = 0;
    for (const ZipDirEntry& e : std::as_const(chosen)) {
        progress(NewFile, e.FileName, e.UncompressedSize);
        info(msg::Deleting, e.FileName);
        if (zip_delete(za, e.Index) == 0)
            ++deleted;
    }
    zip_register_cancel_callback_with_state(za, &Impl::cancel, nullptr, this);
    int result = 0;
    if (deleted == 0) {
        zip_discard(za);
    } else if (zip_close(za) != 0) {
        result = Impl::abandon(this, za, msg::DeleteCancelled, msg::CannotDelete);
    } else {
        m_successCnt = deleted;
        info(msg::EntriesDeleted, QString::number(deleted));
        if (!QFileInfo(native).exists())
            info(msg::ArchiveRemoved, m_zipFileName);
    }
    progress(EndOfBatch, QString(), 0);
    readDirectory(false);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Self-extracting programs

namespace {

// The program folder, as the launcher defines it (KVR_PROGRAM_DIR wins, for tests).
QString programFolderPath()
{
    const QString env = qEnvironmentVariable("KVR_PROGRAM_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QString findStub(const QString& sfxPath)
{
    if (sfxPath.contains(u'\\') || sfxPath.contains(u'/') || !driveLetterOf(sfxPath).isNull())
        return nativePath(sfxPath);
    const QDir dir(programFolderPath());
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString& n : names)
        if (n.compare(sfxPath, Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return dir.filePath(sfxPath);
}

} // namespace

int TZipMaster::ConvertSFX(const QString& exeTarget)
{
    const Impl::Operation op(this, false);
    if (op.refused)
        return op.refused;

    if (dosExtension(m_zipFileName).compare(QStringLiteral(".zip"), Qt::CaseInsensitive) != 0) {
        error(msg::NotAZip, m_zipFileName);
        return msg::NotAZip;
    }
    const QString zipNative = nativePath(m_zipFileName);
    if (!QFileInfo(zipNative).isFile()) {
        error(msg::ArchiveNotFound, m_zipFileName);
        return msg::ArchiveNotFound;
    }
    const QString stub = findStub(SFXPath.isEmpty() ? QStringLiteral("ZipSFX.bin") : SFXPath);
    if (!QFileInfo(stub).isFile()) {
        error(msg::StubNotFound, SFXPath);
        return msg::StubNotFound;
    }
    for (const QString* s : {&SFXCaption, &SFXDefaultDir, &SFXCommandLine, &SFXMessage})
        if (s->size() > 255) {
            error(msg::SfxStringTooLong, s->left(40));
            return msg::SfxStringTooLong;
        }
    const QString exeDos = exeTarget.isEmpty() ? dosChangeExtension(m_zipFileName, QStringLiteral(".exe")) : exeTarget;
    const QString exeNative = nativePath(exeDos);
    info(msg::ConvertingSfx, exeDos);
    SfxSettings settings;
    settings.options = SFXOptions;
    settings.overWriteMode = SFXOverWriteMode;
    settings.caption = SFXCaption;
    settings.defaultDir = SFXDefaultDir;
    settings.commandLine = SFXCommandLine;
    settings.message = SFXMessage;
    settings.icon = SFXIcon;
    const SfxResult r = writeSfx(stub, zipNative, settings, exeNative);
    if (!r.ok) {
        error(msg::CannotWrite, exeDos + QStringLiteral(": ") + r.error);
        return msg::CannotWrite;
    }
    // The zip becomes the program.
    QFile::remove(zipNative);
    info(msg::SfxWritten, exeDos);
    SetFileName(exeDos);
    return 0;
}

int TZipMaster::ConvertZIP(const QString& zipTarget)
{
    const Impl::Operation op(this, false);
    if (op.refused)
        return op.refused;

    if (!isExe(m_zipFileName)) {
        error(msg::NotAnExe, m_zipFileName);
        return msg::NotAnExe;
    }
    const QString exeNative = nativePath(m_zipFileName);
    if (!QFileInfo(exeNative).isFile()) {
        error(msg::ArchiveNotFound, m_zipFileName);
        return msg::ArchiveNotFound;
    }
    const QString zipDos = zipTarget.isEmpty() ? dosChangeExtension(m_zipFileName, QStringLiteral(".zip")) : zipTarget;
    SfxSettings settings;
    const SfxResult r = unwrapSfx(exeNative, nativePath(zipDos), &settings);
    if (!r.ok) {
        error(msg::NotOurSfx, m_zipFileName + QStringLiteral(": ") + r.error);
        return msg::NotOurSfx;
    }
    SFXOptions = settings.options;
    SFXOverWriteMode = settings.overWriteMode;
    SFXCaption = settings.caption;
    SFXDefaultDir = settings.defaultDir;
    SFXCommandLine = settings.commandLine;
    SFXMessage = settings.message;
    SFXIcon = settings.icon;
    info(msg::SfxSettingsLoaded, m_zipFileName);
    if (zipTarget.isEmpty())
        QFile::remove(exeNative);
    info(msg::ZipWritten, zipDos);
    SetFileName(zipDos);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Copy and password

int TZipMaster::CopyFile(const QString& source, const QString& destination)
{
    info(msg::Copying, source, destination);
    const CopyResult copied = copyFile(source, destination);
    const int code = CopyFileCode(copied.status);
    if (code != 0) {
        const bool atSource = copied.status == CopyStatus::SourceMissing || copied.status == CopyStatus::ReadFailed;
        error(msg::CopyFailed, QString::number(code), atSource ? source : destination);
        return code;
    }
    info(msg::Copied, destination);
    return 0;
}

int TZipMaster::CopyFileCode(CopyStatus status)
{
    switch (status) {
    case CopyStatus::Copied: return 0;
    case CopyStatus::SourceMissing: return -3;
    case CopyStatus::TargetExists:
    case CopyStatus::TargetNotCreated: return -1;
    case CopyStatus::ReadFailed:
    case CopyStatus::WriteFailed:
    case CopyStatus::Cancelled: return -2;
    case CopyStatus::SizeDiffers: return -9;
    case CopyStatus::DateNotSet: return -4;
    }
    return -9;
}

QString TZipMaster::GetAddPassword()
{
    const QString caption = messageText(msg::PasswordCaption);
    const auto first = ask().inputBox(caption, messageText(msg::PasswordEnter), QString(), true);
    if (!first || first->isEmpty())
        return {};
    const auto second = ask().inputBox(caption, messageText(msg::PasswordConfirm), QString(), true);
    if (!second || *second != *first) {
        error(msg::PasswordMismatch);
        return {};
    }
    Password = first->left(255);
    return Password;
}

} // namespace kvr::zip
