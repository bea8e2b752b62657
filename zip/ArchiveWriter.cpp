#include "zip/ArchiveWriter.h"

#include "platform/Drives.h"
#include "platform/MediumFile.h"

#include <QFile>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace kvr::zip {

namespace {

// The archive as libzip sees it: read from the file as it is, written through a MediumFile.
struct MediumSource {
    QString native;
    zip_source_t* file = nullptr;  // the archive as it is, for reading
    std::unique_ptr<platform::MediumFile> out;
    zip_error_t error{};
};

zip_int64_t failWith(MediumSource* s, int zipError, int systemError)
{
    zip_error_set(&s->error, zipError, systemError);
    return -1;
}

// A read command answered by the file source; its error becomes ours.
zip_int64_t fromFile(MediumSource* s, zip_int64_t result)
{
    if (result < 0) {
        const zip_error_t* e = zip_source_error(s->file);
        zip_error_set(&s->error, zip_error_code_zip(e), zip_error_code_system(e));
    }
    return result;
}

zip_int64_t writeFailure(MediumSource* s)
{
    // A simulated medium fails for want of room; the real file system has set errno itself.
    return failWith(s, ZIP_ER_WRITE, s->out->room() >= 0 ? ENOSPC : EIO);
}

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<MediumSource*>(state);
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
        s->out = std::make_unique<platform::MediumFile>(s->native);
        if (!s->out->open(QIODevice::WriteOnly)) {
            s->out.reset();
            return failWith(s, ZIP_ER_TMPOPEN, errno);
        }
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!s->out)
            return failWith(s, ZIP_ER_INTERNAL, 0);
        if (s->out->write(static_cast<const char*>(data), qint64(length)) != qint64(length))
            return writeFailure(s);
        return zip_int64_t(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &s->error);
        if (!args || !s->out)
            return -1;
        const qint64 base = args->whence == SEEK_SET ? 0 : args->whence == SEEK_CUR ? s->out->pos() : s->out->size();
        if (base + args->offset < 0 || !s->out->seek(base + args->offset))
            return failWith(s, ZIP_ER_SEEK, EINVAL);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return s->out ? zip_int64_t(s->out->pos()) : failWith(s, ZIP_ER_INTERNAL, 0);
    case ZIP_SOURCE_COMMIT_WRITE: {
        const bool committed = s->out && s->out->commit();
        const bool full = s->out && s->out->failed() && s->out->room() >= 0;
        s->out.reset();
        if (!committed)
            return failWith(s, full ? ZIP_ER_WRITE : ZIP_ER_RENAME, full ? ENOSPC : EIO);
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        s->out.reset();  // the temporary file goes with it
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
    if (platform::drives().simulatedFreeBytes(nativePath) < 0)
        return zip_open(path.constData(), flags, errorCode);

    zip_error_t error;
    zip_error_init(&error);
    auto* state = new MediumSource;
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
