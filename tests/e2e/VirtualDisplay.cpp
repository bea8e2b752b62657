#include "tests/e2e/VirtualDisplay.h"

#include "tests/support/Patience.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QStandardPaths>

namespace kvr::test {

VirtualDisplay::VirtualDisplay()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_problem = QStringLiteral("Xvfb and xdotool are needed (scripts/bootstrap.sh installs them)");
        return;
    }
    // The server picks a free display number and writes it on its standard output. It must not
    // reset when its last client goes (after each of xdotool's searches, say): a program that
    // connects while it resets is refused ("Can't open display") and shows no window at all.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-fbdir"), m_frameBuffer.path()});
    // It writes the number once it takes connections, which on a loaded machine takes a while.
    const QDeadlineTimer deadline(patient(60000));
    while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_server.waitForReadyRead(100);
    if (m_server.canReadLine())
        m_display = u':' + QString::fromLatin1(m_server.readLine()).trimmed();
    if (m_display.size() < 2)
        m_problem = QStringLiteral("Xvfb did not start (") + waitedInVain(QStringLiteral("its display number"), 60000)
                    + QStringLiteral("): ") + QString::fromLocal8Bit(m_server.readAllStandardError());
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
    if (!p.waitForFinished(patient(ms))) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString VirtualDisplay::waitForWindow(qint64 pid, const QString& titlePattern, int ms, const QString& shown) const
{
    // Searched again and again until one comes: xdotool's own --sync would keep returning the
    // window before it while that one goes. A window that goes while xdotool walks the tree (a
    // password box closing, say) makes a search fail with an X error; the next one sees past it.
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
    // --all: by default xdotool takes a window meeting any one condition, so that any window of
    // the process would do whatever its title.
    if (pid > 0)
        arguments << QStringLiteral("--all") << QStringLiteral("--pid") << QString::number(pid);
    arguments << QStringLiteral("--name") << titlePattern;
    QString window;
    waitUntil(
        [&] {
            QString found;
            xdotool(arguments, &found, 20000);
            for (const QString& id : found.split(u'\n', Qt::SkipEmptyParts))
                if (id != shown) {
                    window = id;
                    return true;
                }
            return false;
        },
        ms);
    return window;
}

QString VirtualDisplay::shownWindows() const
{
    QString ids;
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".*")}, &ids);
    QStringList shown;
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        QString name;
        xdotool({QStringLiteral("getwindowname"), id}, &name);
        shown << QStringLiteral("%1 \"%2\"").arg(id, name.trimmed());
    }
    return shown.isEmpty() ? QStringLiteral("no window") : shown.join(QStringLiteral(", "));
}

bool VirtualDisplay::press(const QString& window, const QStringList& keys) const
{
    // Focusing can fail while another window of the program goes (an X error): tried again.
    if (!waitUntil([&] { return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, nullptr, 20000) == 0; },
                   60000))
        return false;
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
