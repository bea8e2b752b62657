// ZipSFX.bin: the stub of the self-extracting programs the zip component writes. The program
// file is stub + settings + zip; see SfxRunner.
#include "zip/SfxLayout.h"
#include "sfx/SfxRunner.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#ifdef KVR_SFX_DIALOG_SERVICE
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#else
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#endif

namespace {

#ifdef KVR_SFX_DIALOG_SERVICE
// Through the system's dialog service, so runs can be scripted (KVR_ANSWERS).
class DialogUi : public kvr::sfx::SfxUi {
public:
    bool message(const QString& caption, const QString& text, Buttons buttons, bool error) override
    {
        using namespace kvr::platform;
        const MsgButtons b = buttons == Buttons::Ok ? MsgButtons::Ok
                             : buttons == Buttons::OkCancel ? MsgButtons::OkCancel
                                                             : MsgButtons::YesNo;
        const MsgType type = error ? MsgType::Error : (buttons == Buttons::YesNo ? MsgType::Confirmation : MsgType::Information);
        const MsgResult r = Dialogs::messageBox(text, caption, type, b);
        return r == MsgResult::Ok || r == MsgResult::Yes;
    }
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text, bool masked) override
    {
        return kvr::platform::Dialogs::inputBox(caption, prompt, text, masked);
    }
};
#else
class DialogUi : public kvr::sfx::SfxUi {
public:
    bool message(const QString& caption, const QString& text, Buttons buttons, bool error) override
    {
        const auto b = buttons == Buttons::Ok ? QMessageBox::Ok
                       : buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                       : QMessageBox::Yes | QMessageBox::No;
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, caption, text, b);
        const int r = box.exec();
        return r == QMessageBox::Ok || r == QMessageBox::Yes;
    }
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text, bool masked) override
    {
        bool ok = false;
        const QString answer = QInputDialog::getText(nullptr, caption, prompt, masked ? QLineEdit::Password : QLineEdit::Normal, text, &ok);
        return ok ? std::optional<QString>(answer) : std::nullopt;
    }
};
#endif

} // namespace

int main(int argc, char** argv)
{
    // Without a display (a "!" program run by a script, say) the run goes on without windows
    // instead of ending at the first one.
#ifdef KVR_SFX_DIALOG_SERVICE
    kvr::platform::chooseGuiPlatform();
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const auto settings = kvr::zip::readSfxSettings(self);
    if (settings && !settings->icon.isEmpty()) {
        QPixmap icon;
        if (icon.loadFromData(settings->icon))
            QApplication::setWindowIcon(QIcon(icon));
    }
    DialogUi ui;
    const int code = kvr::sfx::runSfx(self, settings, ui);
#ifdef KVR_SFX_DIALOG_SERVICE
    // A scripted run that ran out of answers failed, whatever the extraction did.
    if (kvr::platform::Dialogs::unexpectedQuestion())
        return kvr::sfx::exitcode::Errors;
#endif
    return code;
}
