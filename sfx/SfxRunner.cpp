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
using platform::MsgButtons;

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

// What the stub asks through the zip component: the passwords of encrypted entries, and the
// overwrite question unless the settings keep existing files without asking; both under the
// stub's caption. The component's error boxes are not shown one by one: its messages are
// collected and shown together at the end.
class ComponentQuestions final : public platform::Questions {
public:
    ComponentQuestions(platform::Questions& questions, const QString& caption, bool askOverwrite)
        : m_questions(questions), m_caption(caption), m_askOverwrite(askOverwrite)
    {
    }
    platform::MsgResult messageBox(const QString& text, const QString&, platform::MsgType type,
                                   platform::MsgButtons buttons) override
    {
        if (type == platform::MsgType::Error)
            return platform::MsgResult::Ok;
        if (!m_askOverwrite)
            return platform::wayOut(buttons);
        return m_questions.messageBox(text, m_caption, type, buttons);
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                                    bool masked) override
    {
        return m_questions.inputBox(caption, prompt, defaultText, masked);
    }

private:
    platform::Questions& m_questions;
    QString m_caption;
    bool m_askOverwrite;
};

// A box of the stub itself; true for OK or Yes.
bool tell(platform::Questions& questions, const QString& caption, const QString& text, platform::MsgButtons buttons,
          bool error = false)
{
    using platform::MsgType;
    const MsgType type = error ? MsgType::Error
                               : (buttons == platform::MsgButtons::YesNo ? MsgType::Confirmation : MsgType::Information);
    const platform::MsgResult r = questions.messageBox(text, caption, type, buttons);
    return r == platform::MsgResult::Ok || r == platform::MsgResult::Yes;
}

} // namespace

QString expandCommandLine(const QString& commandLine, const QString& dosFolder)
{
    QString out = commandLine;
    return out.replace(kHere, withTrailingBackslash(dosFolder));
}

int runSfx(const QString& self, const std::optional<SfxSettings>& settings, platform::Questions& questions)
{
    const QString selfName = QFileInfo(self).fileName();
    if (!settings) {
        tell(questions, selfName, messageText(msg::NotOurSfx).arg(selfName), MsgButtons::Ok, true);
        return exitcode::NotAnArchive;
    }
    const QString caption = settings->caption.trimmed().isEmpty() ? messageText(msg::SfxDefaultCaption) : settings->caption;
    const bool automatic = settings->options.testFlag(SFXAutoRun) && selfName.startsWith(u'!');

    // The optional message: its first character chooses the buttons.
    if (!automatic && !settings->message.isEmpty()) {
        QString text = settings->message;
        MsgButtons buttons = MsgButtons::Ok;
        if (text.startsWith(QChar(1))) {
            buttons = MsgButtons::OkCancel;
            text.remove(0, 1);
        } else if (text.startsWith(QChar(2))) {
            buttons = MsgButtons::YesNo;
            text.remove(0, 1);
        }
        if (!tell(questions, caption, text, buttons) && buttons != MsgButtons::Ok)
            return exitcode::Cancelled;
    }

    QString folder = defaultFolder(settings->defaultDir);
    if (!automatic && settings->options.testFlag(SFXAskFiles)) {
        const auto answer = questions.inputBox(caption, messageText(msg::SfxExtractTo), folder);
        if (!answer || answer->trimmed().isEmpty())
            return exitcode::Cancelled;
        folder = QDir::cleanPath(platform::nativePath(answer->trimmed()));
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        if (!automatic)
            tell(questions, caption, messageText(msg::CannotCreateFolder).arg(folder), MsgButtons::Ok, true);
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
    const bool askOverwrite = settings->overWriteMode == OvrConfirm && !settings->options.testFlag(SFXHideOverWriteBox);
    ComponentQuestions componentQuestions(questions, caption, askOverwrite);
    zip.questions = &componentQuestions;
    zip.SetFileName(platform::dosPathOrNative(self));
    zip.ExtrBaseDir = dosFolder;
    zip.ExtrOptions = ExtrDirNames;
    if (settings->overWriteMode == OvrAlways)
        zip.ExtrOptions |= ExtrOverWrite;
    zip.Extract();
    const int extracted = zip.SuccessCnt();

    if (!errors.isEmpty() && !automatic)
        tell(questions, caption, errors.join(u'\n'), MsgButtons::Ok, true);

    if (!settings->commandLine.trimmed().isEmpty()) {
        const QString command = expandCommandLine(settings->commandLine, dosFolder);
        const bool run = automatic || !settings->options.testFlag(SFXAskCmdLine)
                         || tell(questions, caption, messageText(msg::SfxRunQuestion).arg(command), MsgButtons::YesNo);
        if (run && !runCommand(command, folder)) {
            errors.append(messageText(msg::SfxCannotRun).arg(command));
            if (!automatic)
                tell(questions, caption, errors.last(), MsgButtons::Ok, true);
        }
    }
    if (!automatic && !settings->options.testFlag(SFXNoSuccessMsg))
        tell(questions, caption, messageText(msg::SfxDone).arg(extracted).arg(folder), MsgButtons::Ok);
    return errors.isEmpty() ? exitcode::Done : exitcode::Errors;
}

} // namespace kvr::sfx
