#include "platform/MediumFile.h"

#include "platform/Drives.h"
#include "platform/ErrnoText.h"
#include "platform/plain/PartFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kvr::platform {

MediumFile::MediumFile(const QString& nativeTarget) : m_target(nativeTarget) {}

MediumFile::~MediumFile()
{
    if (!m_temporary.isEmpty())
        cancel();
}

bool MediumFile::open(OpenMode mode)
{
    if (isOpen() || !m_temporary.isEmpty() || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("Not opened for writing once"));
        return false;
    }
    std::string temporary;
    const int fd = plain::createPartFile(QFile::encodeName(m_target).toStdString(), temporary);
    if (fd < 0) {
        setErrorString(errnoText(errno));
        return false;
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(temporary));
    setFileName(name);
    if (!QFile::open(fd, mode, AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(name).constData());
        return false;
    }
    m_temporary = name;
    noteCreated(name);
    m_failed = false;
    m_room = drives().simulatedFreeBytes(m_target);
    return true;
}

qint64 MediumFile::writeData(const char* data, qint64 length)
{
    if (m_failed)
        return -1;
    if (m_room >= 0 && pos() + length > m_room) {
        m_failed = true;
        setErrorString(errnoText(ENOSPC));
        return -1;
    }
    const qint64 written = QFile::writeData(data, length);
    if (written != length)
        failWithCause();
    return written;
}

void MediumFile::failWithCause()
{
    m_failed = true;
    // A write the file system cut short names no cause (Qt then says "Unknown error"): one byte
    // more, straight to the descriptor of the file that is dropped anyway, makes the system say
    // it (no space left on the medium, above all).
    const char byte = 0;
    if (handle() >= 0 && ::write(handle(), &byte, 1) < 0)
        setErrorString(errnoText(errno));
}

bool MediumFile::commit()
{
    if (m_temporary.isEmpty())
        return false;
    bool ok = isOpen() && !m_failed && flush();
    if (!ok && isOpen() && !m_failed)
        failWithCause();
    QString why = m_failed || !ok ? errorString() : QString();
    // Renamed while still open: another run's clean-up removes temporary files no process holds,
    // and this one must never be seen unheld under its temporary name.
    if (ok && std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        ok = false;
        why = errnoText(errno);
    }
    QFile::close();
    if (!ok) {
        setErrorString(why);
        removeTemporary();
        return false;
    }
    noteRemoved(m_temporary);
    noteCreated(m_target);
    m_temporary.clear();
    return true;
}

void MediumFile::cancel()
{
    QFile::close();
    removeTemporary();
}

void MediumFile::removeTemporary()
{
    if (!m_temporary.isEmpty() && ::unlink(QFile::encodeName(m_temporary).constData()) == 0)
        noteRemoved(m_temporary);
    m_temporary.clear();
}

} // namespace kvr::platform
