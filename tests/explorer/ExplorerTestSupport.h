#pragma once
// Shared pieces of the file-manager companion's tests: a report that records every box and
// answers from a script, real trees and archives made by the peers, and the peers' listings.

#include "explorer/ArchiveJob.h"
#include "tests/support/FileBytes.h"
#include "tests/zip/ZipTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kvr::test {

// Records the boxes a job shows and answers its questions from a script: "yes", "no", "cancel",
// "pw:<text>", "pw-cancel". A question without an answer left fails the test, as does an answer
// left over at the end.
class RecordingReport : public explorer::ArchiveReport {
public:
    struct Box {
        QString text;
        QString caption;
        bool plain = false;
        platform::MsgType type = platform::MsgType::Information;
        platform::MsgButtons buttons = platform::MsgButtons::Ok;
    };
    QList<Box> boxes;
    QStringList answers;
    int passwordPrompts = 0;
    int highestPosition = 0;
    bool barVisible = false;
    int minimized = 0;

    ~RecordingReport() override
    {
        if (!answers.isEmpty())
            ADD_FAILURE() << "answers left unused: " << answers.join(u',').toStdString();
    }

    platform::MsgResult ask(const QString& text, const QString& caption, platform::MsgType type,
                            platform::MsgButtons buttons) override
    {
        boxes.append({text, caption, false, type, buttons});
        if (buttons == platform::MsgButtons::Ok)
            return platform::MsgResult::Ok;
        if (answers.isEmpty() || answers.first().startsWith(QStringLiteral("pw"))) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return platform::MsgResult::Cancel;
        }
        const QString a = answers.takeFirst();
        if (a == QStringLiteral("cancel"))
            return platform::MsgResult::Cancel;
        return a == QStringLiteral("yes") ? platform::MsgResult::Yes : platform::MsgResult::No;
    }
    void tell(const QString& text, const QString& caption) override { boxes.append({text, caption, true}); }
    std::optional<QString> password(const QString&, const QString& prompt) override
    {
        ++passwordPrompts;
        if (answers.isEmpty() || !answers.first().startsWith(QStringLiteral("pw"))) {
            ADD_FAILURE() << "unexpected password prompt: " << prompt.toStdString();
            return std::nullopt;
        }
        const QString a = answers.takeFirst();
        if (a == QStringLiteral("pw-cancel"))
            return std::nullopt;
        return a.mid(3);
    }
    void progress(bool visible, int position) override
    {
        barVisible = visible;
        highestPosition = std::max(highestPosition, position);
    }
    void minimizeApplication() override { ++minimized; }

    QStringList texts() const
    {
        QStringList out;
        for (const Box& b : boxes)
            out << b.text;
        return out;
    }
    QString last() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
};

inline QString corpusFolder() { return QStringLiteral(KVR_CORPUS_DIR "/zip"); }

// Runs a peer with a UTF-8 locale, so names beyond ASCII are listed as they are.
inline Run peer(const QString& program, const QStringList& args, const QString& workDir = {})
{
    return runTool(program, args, workDir, {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}});
}

// A real tree: a few hundred files of the machine's documentation (links left out), and names
// and times that trouble archivers: blanks, letters beyond ASCII, an empty file, odd seconds.
// Empty when the documentation folder is missing.
inline QString makeRealTree(const QString& dest, int maxFiles = 250, qint64 maxBytes = 3 * 1024 * 1024)
{
    const QString source = QStringLiteral("/usr/share/doc");
    if (!QFileInfo(source).isDir())
        return {};
    QDir().mkpath(dest);
    int files = 0;
    qint64 bytes = 0;
    QStringList all;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    all.sort();
    for (const QString& path : std::as_const(all)) {
        const QFileInfo fi(path);
        if (fi.isSymLink() || !fi.isReadable() || fi.size() > 512 * 1024)
            continue;
        const QString target = dest + u'/' + QDir(source).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(path, target))
            continue;
        QFile t(target);
        t.open(QIODevice::ReadWrite);
        t.setFileTime(fi.lastModified(), QFileDevice::FileModificationTime);
        bytes += fi.size();
        if (++files >= maxFiles || bytes >= maxBytes)
            break;
    }
    const auto write = [&](const QString& rel, const QByteArray& data, const QDateTime& when) {
        const QString p = dest + u'/' + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        f.flush();
        f.setFileTime(when, QFileDevice::FileModificationTime);
    };
    const QDateTime odd(QDate(2021, 3, 4), QTime(5, 6, 7));
    write(QStringLiteral("with blank/Été ünïcode.txt"), QByteArray("accents\n").repeated(50), odd);
    write(QStringLiteral("with blank/empty.dat"), QByteArray(), odd.addSecs(60));
    write(QStringLiteral("Readme.TXT"), QByteArray("top level\r\n").repeated(300), odd.addDays(10));
    write(QStringLiteral("with blank/readme.txt"), QByteArray("a twin of the top-level one, a folder down\n"), odd);
    return dest;
}

// An entry as a peer lists it: stored name (with '/'), sizes, modification time (local).
struct PeerEntry {
    QString name;
    qint64 size = 0;
    qint64 packed = 0;
    QDateTime modified;
    bool operator==(const PeerEntry&) const = default;
};

inline void PrintTo(const PeerEntry& e, std::ostream* os)
{
    *os << '{' << e.name.toStdString() << ' ' << e.size << ' ' << e.packed << ' '
        << e.modified.toString(Qt::ISODate).toStdString() << '}';
}

// `unzip -Z -l -T`: folders left out.
inline QList<PeerEntry> unzipListing(const QString& archive, bool* ok = nullptr)
{
    const Run r = peer(QStringLiteral("unzip"), {QStringLiteral("-Z"), QStringLiteral("-l"), QStringLiteral("-T"), archive});
    if (ok)
        *ok = r.exitCode == 0 || r.exitCode == 1;  // 1: warnings
    static const QRegularExpression line(
        QStringLiteral("^\\S{10}\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+(\\d+|-)\\s+\\S+\\s+(\\d{8}\\.\\d{6})\\s(.*)$"));
    QList<PeerEntry> out;
    for (const QString& l : r.output.split(u'\n')) {
        const auto m = line.match(l);
        if (!m.hasMatch() || m.captured(4).endsWith(u'/'))
            continue;
        out.append({m.captured(4), static_cast<qint64>(m.captured(1).toULongLong()), static_cast<qint64>(m.captured(2).toULongLong()),
                    QDateTime::fromString(m.captured(3), QStringLiteral("yyyyMMdd.hhmmss"))});
    }
    return out;
}

// `7z l -slt`: folders left out.
inline QList<PeerEntry> sevenZipListing(const QString& archive, bool* ok = nullptr)
{
    const Run r = peer(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    if (ok)
        *ok = r.exitCode == 0 || r.exitCode == 1;  // 1: warnings
    QList<PeerEntry> out;
    const QStringList blocks = r.output.split(QStringLiteral("\n\n"));
    for (const QString& block : blocks) {
        QMap<QString, QString> f;
        for (const QString& l : block.split(u'\n')) {
            const qsizetype eq = l.indexOf(QStringLiteral(" = "));
            if (eq > 0)
                f[l.left(eq)] = l.mid(eq + 3);
        }
        if (!f.contains(QStringLiteral("Packed Size")) || f.value(QStringLiteral("Folder")) == QStringLiteral("+"))
            continue;
        out.append({f.value(QStringLiteral("Path")), static_cast<qint64>(f.value(QStringLiteral("Size")).toULongLong()),
                    static_cast<qint64>(f.value(QStringLiteral("Packed Size")).toULongLong()),
                    QDateTime::fromString(f.value(QStringLiteral("Modified")).left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    }
    return out;
}

} // namespace kvr::test
