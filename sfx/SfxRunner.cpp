#include "sfx/SfxRunner.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "zip/ZipMaster.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kvr::sfx {

using namespace kvr::zip;

namespace {

constexpr QLatin1String kHere("><");

QString withTrailingBackslash(const QString& s) { return s.endsWith(u'\\') ? s : s + u'\\'; }

// The default folder as the user's machine sees it: "><" is the temporary folder.
QString defaultFolder(const QString& stored)
{
    if (stored.trimmed().isEmpty() || stored.contains(kHere))
        return QDir::tempPath();
    return QDir::cleanPath(platform::nativePath(stored));
}

bool runCommand(const QString& commandLine, const QString& workDir)
{
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        return false;
    QString program = parts.takeFirst();
    if (!platform::driveLetterOf(program).isNull() || program.contains(u'\\'))
        program = platform::nativePath(program);
    return QProcess::startDetached(program, parts, workDir);
}

} // namespace

QString expandCommandLine(const QString& commandLine, const QString& dosFolder)
{
    QString out = commandLine;
    return out.replace(kHere, withTrailingBackslash(dosFolder));
}

int runSfx(const QString& self, const std::optional<SfxSettings>& settings, SfxUi& ui)
{
    const QString selfName = QFileInfo(self).fileName();
    if (!settings) {
        ui.message(selfName, messageText(msg::NotOurSfx).arg(selfName), SfxUi::Buttons::Ok, true);
        return exitcode::NotAnArchive;
    }
    const QString caption = settings->caption.trimmed().isEmpty() ? messageText(msg::SfxDefaultCaption) : settings->caption;
    const bool automatic = settings->options.testFlag(SFXAutoRun) && selfName.startsWith(u'!');

    // The optional message: its first character chooses the buttons.
    if (!automatic && !settings->message.isEmpty()) {
        QString text = settings->message;
        SfxUi::Buttons buttons = SfxUi::Buttons::Ok;
        if (text.startsWith(QChar(1))) {
            buttons = SfxUi::Buttons::OkCancel;
            text.remove(0, 1);
        } else if (text.startsWith(QChar(2))) {
            buttons = SfxUi::Buttons::YesNo;
            text.remove(0, 1);
        }
        if (!ui.message(caption, text, buttons) && buttons != SfxUi::Buttons::Ok)
            return exitcode::Cancelled;
    }

    QString folder = defaultFolder(settings->defaultDir);
    if (!automatic && settings->options.testFlag(SFXAskFiles)) {
        const auto answer = ui.input(caption, messageText(msg::SfxExtractTo), folder);
        if (!answer || answer->trimmed().isEmpty())
            return exitcode::Cancelled;
        folder = QDir::cleanPath(platform::nativePath(answer->trimmed()));
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        if (!automatic)
            ui.message(caption, messageText(msg::CannotCreateFolder).arg(folder), SfxUi::Buttons::Ok, true);
        return exitcode::Errors;
    }
    const QString dosFolder = platform::dosPathOrNative(QFileInfo(folder).absoluteFilePath());

    TZipMaster zip;
    QStringList errors;
    zip.OnMessage = [&](int code, const QString& text) {
        if (code != code::Info)
            errors.append(text);
    };
    zip.Unattended = automatic;
    zip.prompts.password = [&](const QString& c, const QString& p) { return ui.input(c, p, QString(), true); };
    const bool askOverwrite = settings->overWriteMode == OvrConfirm && !settings->options.testFlag(SFXHideOverWriteBox);
    if (askOverwrite)
        zip.prompts.confirm = [&](const QString& q) { return ui.message(caption, q, SfxUi::Buttons::YesNo); };
    zip.SetFileName(platform::dosPathOrNative(self));
    zip.ExtrBaseDir = dosFolder;
    zip.ExtrOptions = ExtrDirNames;
    if (settings->overWriteMode == OvrAlways)
        zip.ExtrOptions |= ExtrOverWrite;
    zip.Extract();
    const int extracted = zip.SuccessCnt();

    if (!errors.isEmpty() && !automatic)
        ui.message(caption, errors.join(u'\n'), SfxUi::Buttons::Ok, true);

    if (!settings->commandLine.trimmed().isEmpty()) {
        const QString command = expandCommandLine(settings->commandLine, dosFolder);
        const bool run = automatic || !settings->options.testFlag(SFXAskCmdLine)
                         || ui.message(caption, messageText(msg::SfxRunQuestion).arg(command), SfxUi::Buttons::YesNo);
        if (run && !runCommand(command, folder)) {
            errors.append(messageText(msg::SfxCannotRun).arg(command));
            if (!automatic)
                ui.message(caption, errors.last(), SfxUi::Buttons::Ok, true);
        }
    }
    if (!automatic && !settings->options.testFlag(SFXNoSuccessMsg))
        ui.message(caption, messageText(msg::SfxDone).arg(extracted).arg(folder), SfxUi::Buttons::Ok);
    return errors.isEmpty() ? exitcode::Done : exitcode::Errors;
}

} // namespace kvr::sfx
