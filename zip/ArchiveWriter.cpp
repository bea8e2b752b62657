#include "zip/ArchiveWriter.h"

#include "platform/MediumFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace kvr::zip {

namespace {

// What libzip writes, held back in memory a stretch at a time. libzip goes back to every entry's
// local header once the entry's data is written: straight on the file, each of those returns
// would cost a flush and two seeks, which for an archive of many small files is a large part of
// the write. Here a return into the stretch still held is a copy in memory.
class WriteBehind {
public:
    // The file underneath: a write at its position, a move of its position.
    std::function<bool(const char* data, qint64 length)> write;
    std::function<bool(qint64 position)> seek;

    void start()
    {
        m_held.clear();
        m_heldAt = m_position = m_end = m_filePosition = 0;
    }

    bool put(const char* data, qint64 length)
    {
        const qint64 heldEnd = m_heldAt + static_cast<qint64>(m_held.size());
        if (m_position < m_heldAt || m_position > heldEnd) {
            // Before what is held (an entry longer than the stretch): straight on the file.
            if (!flush() || !moveFileTo(m_position) || !write(data, length))
                return false;
            m_filePosition += length;
            m_position += length;
            m_end = std::max(m_end, m_position);
            m_heldAt = m_end;
            return true;
        }
        const auto offset = static_cast<size_t>(m_position - m_heldAt);
        const size_t over = std::min(m_held.size() - offset, static_cast<size_t>(length));
        std::memcpy(m_held.data() + offset, data, over);
        m_held.insert(m_held.end(), data + over, data + length);
        m_position += length;
        m_end = std::max(m_end, m_position);
        return m_position < m_heldAt + kStretch || flush();
    }

    // A position from libzip's (offset, whence); false when it would fall before the start.
    bool moveTo(qint64 offset, int whence)
    {
        const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m_position : m_end;
        if (base + offset < 0)
            return false;
        m_position = base + offset;
        return true;
    }

    qint64 position() const { return m_position; }

    // Writes out what is held.
    bool flush()
    {
        if (m_held.empty())
            return true;
        if (!moveFileTo(m_heldAt) || !write(m_held.data(), static_cast<qint64>(m_held.size())))
            return false;
        m_filePosition = m_heldAt + static_cast<qint64>(m_held.size());
        m_heldAt = m_end;
        m_held.clear();
        return true;
    }

private:
    static constexpr qint64 kStretch = 1024 * 1024;

    bool moveFileTo(qint64 position)
    {
        if (position == m_filePosition)
            return true;
        if (!seek(position))
            return false;
        m_filePosition = position;
        return true;
    }

    std::vector<char> m_held;  // the file's bytes from m_heldAt
    qint64 m_heldAt = 0;
    qint64 m_position = 0;      // where libzip writes next
    qint64 m_end = 0;           // the file's length as libzip wrote it
    qint64 m_filePosition = 0;  // the position of the file underneath
};

// The archive as libzip sees it: read from the file as it is, written through the write-behind
// into a MediumFile, which keeps it as every file is kept (flushed to the disk before it takes
// the archive's name) and within a simulated medium's capacity.
struct ArchiveSource {
    QString native;
    zip_source_t* file = nullptr;  // the archive as it is, read
    std::unique_ptr<platform::MediumFile> out;
    bool writing = false;
    WriteBehind behind;
    zip_error_t error{};
};

zip_int64_t failWith(ArchiveSource* s, int zipError, int systemError)
{
    zip_error_set(&s->error, zipError, systemError);
    return -1;
}

// A command answered by the file source; its error becomes ours.
zip_int64_t fromFile(ArchiveSource* s, zip_int64_t result)
{
    if (result < 0) {
        const zip_error_t* e = zip_source_error(s->file);
        zip_error_set(&s->error, zip_error_code_zip(e), zip_error_code_system(e));
    }
    return result;
}

zip_int64_t writeFailure(ArchiveSource* s)
{
    const int error = s->out->systemError();
    return failWith(s, ZIP_ER_WRITE, error != 0 ? error : EIO);
}

bool beginWrite(ArchiveSource* s)
{
    s->behind.start();
    s->out = std::make_unique<platform::MediumFile>(s->native);
    if (!s->out->open(QIODevice::WriteOnly)) {
        s->out.reset();
        failWith(s, ZIP_ER_TMPOPEN, errno);
        return false;
    }
    s->writing = true;
    s->behind.write = [s](const char* data, qint64 length) { return s->out->write(data, length) == length; };
    s->behind.seek = [s](qint64 position) { return s->out->seek(position); };
    return true;
}

zip_int64_t commitWrite(ArchiveSource* s)
{
    if (!s->writing)
        return failWith(s, ZIP_ER_INTERNAL, 0);
    s->writing = false;
    const bool committed = s->behind.flush() && s->out->commit();
    const plain::PartFile::Step step = s->out->failedStep();
    const int error = s->out->systemError();
    s->out.reset();
    if (!committed)
        return failWith(s, step == plain::PartFile::Step::Rename ? ZIP_ER_RENAME : ZIP_ER_WRITE, error != 0 ? error : EIO);
    return 0;
}

void rollbackWrite(ArchiveSource* s)
{
    s->writing = false;
    s->out.reset();  // the temporary file goes with it
}

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<ArchiveSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return fromFile(s, zip_source_open(s->file));
    case ZIP_SOURCE_READ:
        return fromFile(s, zip_source_read(s->file, data, length));
    case ZIP_SOURCE_CLOSE:
        return fromFile(s, zip_source_close(s->file));
    case ZIP_SOURCE_STAT:
        if (fromFile(s, zip_source_stat(s->file, static_cast<zip_stat_t*>(data))) < 0)
            return -1;
        return sizeof(zip_stat_t);
    case ZIP_SOURCE_SEEK: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &s->error);
        if (!args)
            return -1;
        return fromFile(s, zip_source_seek(s->file, args->offset, args->whence));
    }
    case ZIP_SOURCE_TELL:
        return fromFile(s, zip_source_tell(s->file));
    case ZIP_SOURCE_BEGIN_WRITE:
        return beginWrite(s) ? 0 : -1;
    case ZIP_SOURCE_WRITE:
        if (!s->writing)
            return failWith(s, ZIP_ER_INTERNAL, 0);
        if (!s->behind.put(static_cast<const char*>(data), qint64(length)))
            return writeFailure(s);
        return zip_int64_t(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &s->error);
        if (!args || !s->writing)
            return -1;
        if (!s->behind.moveTo(args->offset, args->whence))
            return failWith(s, ZIP_ER_SEEK, EINVAL);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return s->writing ? zip_int64_t(s->behind.position()) : failWith(s, ZIP_ER_INTERNAL, 0);
    case ZIP_SOURCE_COMMIT_WRITE:
        return commitWrite(s);
    case ZIP_SOURCE_ROLLBACK_WRITE:
        rollbackWrite(s);
        return 0;
    case ZIP_SOURCE_REMOVE:
        if (::unlink(QFile::encodeName(s->native).constData()) != 0 && errno != ENOENT)
            return failWith(s, ZIP_ER_REMOVE, errno);
        return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;  // an empty file is no archive, as for libzip's own file source
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        rollbackWrite(s);
        zip_source_free(s->file);
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY,
            ZIP_SOURCE_SUPPORTS, -1);
    default:
        return failWith(s, ZIP_ER_OPNOTSUPP, 0);
    }
}

} // namespace

zip_t* openArchiveForWriting(const QString& nativePath, int flags, int* errorCode)
{
    const QByteArray path = QFile::encodeName(nativePath);
    zip_error_t error;
    zip_error_init(&error);
    auto* state = new ArchiveSource;
    state->native = nativePath;
    zip_error_init(&state->error);
    state->file = zip_source_file_create(path.constData(), 0, -1, &error);
    zip_source_t* source = state->file ? zip_source_function_create(&callback, state, &error) : nullptr;
    if (!source) {
        zip_source_free(state->file);
        zip_error_fini(&state->error);
        delete state;
    }
    zip_t* archive = source ? zip_open_from_source(source, flags, &error) : nullptr;
    if (!archive && source)
        zip_source_free(source);  // frees the state with it
    if (errorCode)
        *errorCode = archive ? ZIP_ER_OK : zip_error_code_zip(&error);
    zip_error_fini(&error);
    return archive;
}

} // namespace kvr::zip
