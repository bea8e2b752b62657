/*
 * Holds a PartFile while the device is open and feeds it through a 64 KB gathering buffer. open
 * creates the part file with the room the simulated medium has, writeData reserves room and then
 * gathers or writes straight through, and commit or cancel end the write. Each reports the
 * temporary name to noteCreated or noteRemoved. Afterwards the device is closed but the part file
 * is kept, so failed() and failedStep() still answer.
 */
#include "platform/MediumFile.h"

#include "platform/Drives.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

constexpr std::size_t kGather = 64 * 1024;

} // namespace

MediumFile::MediumFile(const QString& nativeTarget) : m_target(nativeTarget) {}

MediumFile::~MediumFile() { cancel(); }

bool MediumFile::open(OpenMode mode)
{
    // A device is opened once, for writing only; a second open, even after commit, is refused
    // because m_part stays set.
    if (isOpen() || m_part || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("Not opened for writing once"));
        return false;
    }
    m_room = drives().simulatedFreeBytes(m_target);
    auto part = std::make_unique<plain::PartFile>(QFile::encodeName(m_target).toStdString(), m_room);
    if (!part->open()) {
        setErrorString(QString::fromStdString(part->error()));
        return false;
    }
    m_part = std::move(part);
    m_gathered.clear();
    m_gathered.reserve(kGather);
    noteCreated(QFile::decodeName(QByteArray::fromStdString(m_part->temporary())));
    return QIODevice::open(mode | Unbuffered);
}

bool MediumFile::failure()
{
    setErrorString(QString::fromStdString(m_part->error()));
    return false;
}

qint64 MediumFile::readData(char*, qint64) { return -1; }

qint64 MediumFile::writeData(const char* data, qint64 length)
{
    if (!m_part || m_part->failed())
        return -1;
    // The room is reckoned when the bytes are taken, not when they reach the file.
    if (!m_part->reserve(pos() + length)) {
        failure();
        return -1;
    }
    // A write that would overflow the buffer first empties it, so the bytes reach the file in
    // order: e.g. 60 KB gathered plus an 8 KB write flushes the 60 KB, then gathers the 8 KB.
    if (m_gathered.size() + std::size_t(length) > kGather && !flush())
        return -1;
    // A write of 64 KB or more bypasses the buffer, which is empty by this point.
    if (std::size_t(length) >= kGather) {
        if (m_part->write(data, std::size_t(length)))
            return length;
        failure();
        return -1;
    }
    m_gathered.insert(m_gathered.end(), data, data + length);
    return length;
}

bool MediumFile::flush()
{
    if (!m_part)
        return false;
    // With nothing to write, this only reports an earlier failure of the part file, if there was
    // one.
    if (m_gathered.empty())
        return !m_part->failed() || failure();
    const bool written = m_part->write(m_gathered.data(), m_gathered.size());
    m_gathered.clear();
    return written || failure();
}

bool MediumFile::seek(qint64 position)
{
    if (!m_part || !flush())
        return false;
    if (!m_part->seek(position))
        return failure();
    return QIODevice::seek(position);
}

bool MediumFile::truncate(qint64 length)
{
    if (!m_part || !flush())
        return false;
    return m_part->truncate(length) || failure();
}

qint64 MediumFile::copyFrom(int fd, qint64 length)
{
    // Only without a simulated capacity (room -1): the kernel's copy would bypass the reservation
    // that counts each byte.
    if (!m_part || m_room >= 0)
        return 0;
    if (!flush())
        return -1;
    const ssize_t n = ::copy_file_range(fd, nullptr, m_part->descriptor(), nullptr, std::size_t(length), 0);
    if (n <= 0)
        return 0;  // the ordinary way then says what fails
    m_part->moved(n);
    // Moves the device's position past the bytes the kernel wrote, so later writes follow them.
    QIODevice::seek(pos() + n);
    return n;
}

bool MediumFile::commit()
{
    if (!m_part || m_part->temporary().empty())
        return false;
    const QString temporary = QFile::decodeName(QByteArray::fromStdString(m_part->temporary()));
    const bool kept = flush() && m_part->commit();
    if (!kept) {
        failure();
        m_part->cancel();
    }
    noteRemoved(temporary);
    // The target is reported as created once the rename took place, which includes a failure at
    // SyncFolder, the step that comes after the rename.
    if (m_part->committed() || m_part->step() == plain::PartFile::Step::SyncFolder)
        noteCreated(m_target);
    forget();
    return kept;
}

void MediumFile::cancel()
{
    if (m_part && !m_part->temporary().empty()) {
        const QString temporary = QFile::decodeName(QByteArray::fromStdString(m_part->temporary()));
        m_part->cancel();
        noteRemoved(temporary);
    }
    forget();
}

void MediumFile::close() { cancel(); }

void MediumFile::forget()
{
    m_gathered.clear();
    if (isOpen())
        QIODevice::close();
}

} // namespace kvr::platform
