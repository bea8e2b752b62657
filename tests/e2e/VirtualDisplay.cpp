#include "tests/e2e/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QStandardPaths>
#include <QThread>

namespace kvr::test {

VirtualDisplay::VirtualDisplay()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_problem = QStringLiteral("Xvfb and xdotool are needed (scripts/bootstrap.sh installs them)");
        return;
    }
    // The server picks a free display number and writes it on its standard output.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-fbdir"), m_frameBuffer.path()});
    while (m_server.waitForReadyRead(10000) || m_server.bytesAvailable() > 0) {
        if (m_server.canReadLine()) {
            m_display = u':' + QString::fromLatin1(m_server.readLine()).trimmed();
            break;
        }
    }
    if (m_display.size() < 2)
        m_problem = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

int VirtualDisplay::xdotool(const QStringList& arguments, QString* output, int ms) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString VirtualDisplay::waitForWindow(qint64 pid, const QString& titlePattern, int ms) const
{
    // --sync waits until a window matches; the time limit ends a wait for nothing. A window that
    // goes while xdotool walks the tree (a password box closing, say) makes it fail with an X
    // error: it searches again then, within the same time.
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible")};
    if (pid > 0)
        arguments << QStringLiteral("--pid") << QString::number(pid);
    arguments << QStringLiteral("--name") << titlePattern;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QString found;
        const int left = ms - int(clock.elapsed());
        if (left <= 0)
            return {};
        const int status = xdotool(arguments, &found, left);
        if (status == 0)
            return found.split(u'\n', Qt::SkipEmptyParts).value(0);
        if (status < 0)
            return {};  // the time ran out
        QThread::msleep(50);
    }
}

bool VirtualDisplay::press(const QString& window, const QStringList& keys) const
{
    // Focusing can fail while another window of the program goes (an X error): tried again for a
    // few seconds.
    QElapsedTimer clock;
    clock.start();
    while (xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, nullptr, 5000) != 0) {
        if (clock.elapsed() > 10000)
            return false;
        QThread::msleep(50);
    }
    for (const QString& key : keys)
        if (xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key}) != 0)
            return false;
    return true;
}

QSize VirtualDisplay::windowSize(const QString& window) const
{
    QString text;
    xdotool({QStringLiteral("getwindowgeometry"), window}, &text);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

QImage VirtualDisplay::screen() const
{
    // The frame buffer is an XWD file: a header of big-endian 32-bit fields, the window name, the
    // colour map, then the pixels, a row of bytes_per_line bytes after another.
    QFile file(m_frameBuffer.path() + QStringLiteral("/Xvfb_screen0"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    const auto field = [&](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
    if (data.size() < 100)
        return {};
    const quint32 headerSize = field(0), depth = field(3), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    if (field(1) != 7 || field(2) != 2 || depth != 24 || bitsPerPixel != 32
        || pixels + qint64(bytesPerLine) * height > data.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const char* row = data.constData() + pixels + qint64(bytesPerLine) * y;
        for (quint32 x = 0; x < width; ++x) {
            const quint32 v = byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x) : qFromBigEndian<quint32>(row + 4 * x);
            image.setPixel(int(x), int(y), 0xFF000000u | (v & 0xFFFFFFu));
        }
    }
    return image;
}

} // namespace kvr::test
