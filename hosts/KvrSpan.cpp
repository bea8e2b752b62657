#include "hosts/KvrSpan.h"

#include "package/FonctionsUtiles.h"
#include "package/cut/FormCut.h"

#include "platform/AtomicWrite.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/gui/Dialogs.h"

#include <QLineEdit>
#include <QComboBox>

#include <cstdio>
#include <stdexcept>

namespace kvr::span {

using platform::Dialogs;

namespace {

const QString kSeparator = QStringLiteral("<>");

// The cut window's log lines and error list: kvr_span has no log view of its own, so they go to
// standard error, and the errors also into the failure marker.
class SpanOwner : public CutOwner {
public:
    QStringList errors;
    void Log(const QString& line) override { say(line); }
    void addError(const QString& line) override
    {
        errors << line;
        say(line);
    }
    bool jobRunning() const override { return true; }

private:
    static void say(const QString& line)
    {
        std::fprintf(stderr, "kvr_span: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

// A Linux path is taken in its Windows form, as the cut window works with those.
QString windowsForm(const QString& path)
{
    if (!path.startsWith(u'/'))
        return path;
    const QString dos = platform::dosPath(path);
    return dos.isEmpty() ? path : dos;
}

// Without the marker the folder window would take a failed spread for a done one: a marker that
// cannot be written is an error of its own.
void writeMarker(const QStringList& lines)
{
    QString why;
    if (!platform::writeFileAtomically(platform::nativePath(failureMarker()),
                                       (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), &why))
        throw std::runtime_error(QStringLiteral("%1 could not be written: %2").arg(failureMarker(), why).toStdString());
}

} // namespace

SpanRequest spanRequest(const QStringList& arguments)
{
    const QString line = arguments.join(u' ');
    const qsizetype at = line.lastIndexOf(kSeparator);
    SpanRequest r;
    if (at < 0)
        return r;
    r.archive = windowsForm(line.left(at).trimmed());
    r.destination = windowsForm(line.mid(at + kSeparator.size()).trimmed());
    r.valid = !r.archive.isEmpty() && !r.destination.isEmpty();
    return r;
}

QString failureMarker() { return CheminProg() + QStringLiteral("SpanFileError.txt"); }

int runSpan(const SpanRequest& request, const std::function<void(TFormCut&)>& prepare)
{
    if (platform::fileExists(failureMarker()))
        platform::removeFile(failureMarker());
    if (!request.valid) {
        const QString text = QStringLiteral("Usage : kvr_span <archive><><destination folder>");
        Dialogs::messageBox(text, QString(), platform::MsgType::Error, platform::MsgButtons::Ok);
        writeMarker({text});
        return SpanBadCommandLine;
    }
    SpanOwner owner;
    TFormCut::ResetUnitState();
    TFormCut window(&owner);
    window.EdSourceFile->setText(request.archive);
    window.ComboDestCut->setEditText(request.destination);
    if (prepare)
        prepare(window);
    Dialogs::execModal(&window);
    if (!TFormCut::Result() || !owner.errors.isEmpty()) {
        writeMarker(owner.errors.isEmpty() ? QStringList{QStringLiteral("Split rejection or cancel by user.")} : owner.errors);
        return SpanFailed;
    }
    return SpanDone;
}

} // namespace kvr::span
