#include "platform/MediumFile.h"

#include "platform/Drives.h"
#include "platform/PartName.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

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
    const QFileInfo target(m_target);
    // Hidden, so that listings and masks of the folder pass over it while it grows.
    const QByteArray folder = QFile::encodeName(target.absolutePath()) + '/';
    const std::string fileName = QFile::encodeName(target.fileName()).toStdString();
    int fd = -1;
    QString name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = QFile::decodeName(folder + QByteArray::fromStdString(partFileName(fileName, QRandomGenerator::global()->generate())));
        fd = ::open(QFile::encodeName(name).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setErrorString(errnoText(errno));
        return false;
    }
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
        m_failed = true;
    return written;
}

bool MediumFile::commit()
{
    if (m_temporary.isEmpty())
        return false;
    bool ok = isOpen() && !m_failed && flush();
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
