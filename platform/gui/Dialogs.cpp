/*
 * Shows each modal question the program asks, either to a person or, when answers are scripted or
 * nobody can answer, by taking the next answer from the queue and acting it out. Message boxes and
 * input boxes still run modally under a script: runModal queues an action that actWhenOnTop holds
 * back until the dialog is the top modal widget, and the action then clicks the chosen button. The
 * program's own windows are driven by driveWindow, which applies ok, cancel, set:, check: and
 * click: answers until the window closes. File and folder choosers skip the dialog under a script
 * and return a text: answer in DOS form.
 */
#include "platform/gui/Dialogs.h"

#include "platform/gui/Screen.h"
#include "platform/Drives.h"

#include "ui_InputBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace kvr::platform {

namespace {

// Nobody can answer: under tests, or on a platform without a screen.
bool unattended()
{
    // KVR_TESTING must be exactly "1"; any other value, such as "true", does not count.
    return qEnvironmentVariable("KVR_TESTING") == QLatin1String("1") || noScreen();
}


using answers::ModalScope;
using answers::reportMismatch;
using answers::reportUnexpected;

// Labels a question for the reports: caption "Save" and text "Overwrite?" give "[Save]
// Overwrite?".
QString describe(const QString& caption, const QString& text) { return QStringLiteral("[%1] %2").arg(caption, text); }

// Holds the title set through setApplicationTitle; it stays null until then, which
// applicationTitle tells apart from a title set to an empty string, used as it is.
QString& titleSet()
{
    static QString title;
    return title;
}

QString applicationTitle() { return titleSet().isNull() ? QCoreApplication::applicationName() : titleSet(); }

// Maps each button set to Qt's flags; the final return covers a value outside the enumerators and
// gives a lone OK.
QMessageBox::StandardButtons standardButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::YesCancelAbortRetry:
        return QMessageBox::Yes | QMessageBox::Cancel | QMessageBox::Abort | QMessageBox::Retry;
    }
    return QMessageBox::Ok;
}

// Ties the word of a scripted answer to the result it stands for and the Qt button that gives it;
// buttonByWord and resultOf both read the one table below.
struct ButtonName {
    const char* word;
    MsgResult result;
    QMessageBox::StandardButton button;
};
constexpr ButtonName kButtonNames[] = {
    {"ok", MsgResult::Ok, QMessageBox::Ok},          {"cancel", MsgResult::Cancel, QMessageBox::Cancel},
    {"abort", MsgResult::Abort, QMessageBox::Abort}, {"retry", MsgResult::Retry, QMessageBox::Retry},
    {"ignore", MsgResult::Ignore, QMessageBox::Ignore}, {"yes", MsgResult::Yes, QMessageBox::Yes},
    {"no", MsgResult::No, QMessageBox::No},
};

// Compares without case, so "Yes" and "YES" both pick the yes entry; any other word, a text:
// answer among them, gives nullptr.
const ButtonName* buttonByWord(const QString& word)
{
    for (const ButtonName& b : kButtonNames)
        if (word.compare(QLatin1String(b.word), Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// A button outside the table, such as NoButton when nothing listed was clicked, yields the
// caller's fallback.
MsgResult resultOf(QMessageBox::StandardButton button, MsgResult fallback)
{
    for (const ButtonName& b : kButtonNames)
        if (b.button == button)
            return b.result;
    return fallback;
}

// Error is shown with Qt's Critical icon and Confirmation with Question; a value outside the
// enumerators gets no icon.
QMessageBox::Icon iconOf(MsgType type)
{
    switch (type) {
    case MsgType::Information: return QMessageBox::Information;
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Carries out the action once the dialog is the modal window on top: a window that asks a
// question of its own while it opens answers that one first.
void actWhenOnTop(const QPointer<QDialog>& dialog, const std::function<void(QDialog*)>& action)
{
    // A dialog already closed or destroyed (the QPointer is null) drops the action.
    if (!dialog || !dialog->isVisible())
        return;
    // While another modal window is on top, such as one the dialog opened itself, this polls again
    // every millisecond; the timer belongs to the dialog, so it dies with it.
    if (QApplication::activeModalWidget() != dialog) {
        QTimer::singleShot(1, dialog, [dialog, action] { actWhenOnTop(dialog, action); });
        return;
    }
    action(dialog.data());
}

// Runs a dialog modally; with an action, that action is carried out inside its event loop once
// the dialog is shown, the way a person would answer it.
int runModal(QDialog* dialog, const std::function<void(QDialog*)>& action = {})
{
    ModalScope scope;
    if (action) {
        // The guard lets the queued call notice a dialog deleted before the event loop reaches it.
        QPointer<QDialog> guard(dialog);
        // Queued, so the call runs only once exec has started its loop and shown the dialog; a
        // direct call would find it not yet visible and drop the action.
        QMetaObject::invokeMethod(
            dialog, [guard, action] { actWhenOnTop(guard, action); }, Qt::QueuedConnection);
    }
    return dialog->exec();
}

// A message box whose Esc key and close button answer what they answer on Windows
// (plain::escapeAnswer), and do nothing on a box without such an answer: Qt would take No for
// them, and a stray key would drop what the question was about.
class QuestionBox final : public QMessageBox {
public:
    // Plain text, so markup in a message shows as written; the escape button is the standard
    // button whose result equals escapeAnswer, and none is set when there is no such answer.
    QuestionBox(QMessageBox::Icon icon, const QString& title, const QString& text, MsgButtons buttons, QWidget* parent)
        : QMessageBox(icon, title, text, platform::standardButtons(buttons), parent), m_escapable(plain::escapeAnswer(buttons))
    {
        setTextFormat(Qt::PlainText);
        for (const ButtonName& b : kButtonNames)
            if (m_escapable && b.result == *m_escapable)
                setEscapeButton(b.button);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // On a box without an escape answer, Esc (QKeySequence::Cancel) is accepted here and never
        // reaches QMessageBox, so it neither closes the box nor picks a button.
        if (!m_escapable && event->matches(QKeySequence::Cancel))
            return event->accept();
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps the box open when its title-bar close is pressed.
        if (!m_escapable)
            return event->ignore();
        QMessageBox::closeEvent(event);
    }

private:
    // The result Esc and close give, or empty when the box offers none.
    std::optional<MsgResult> m_escapable;
};

MsgResult showBox(QMessageBox::Icon icon, const QString& text, const QString& caption, MsgButtons buttons,
                  QWidget* parent)
{
    const QString title = caption.isEmpty() ? applicationTitle() : caption;
    QuestionBox box(icon, title, withLineFeeds(text), buttons, parent);
    // The result used when the script has no answer left or one that fits, and when the box ends
    // without a button of the table.
    const MsgResult fallback = wayOut(buttons);

    if (Dialogs::interactive()) {
        runModal(&box);
        return resultOf(box.standardButton(box.clickedButton()), fallback);
    }
    // Under a script the box is built first, so the answer can be checked against its real buttons
    // before anything is shown.
    const auto answer = answers::take();
    if (!answer) {
        reportUnexpected(describe(title, text));
        return fallback;
    }
    // An answer naming a button the box lacks, "retry" on a Yes/No box say, leaves button null and
    // counts as a mismatch; the box is then never shown.
    const ButtonName* name = buttonByWord(*answer);
    QAbstractButton* button = name ? box.button(name->button) : nullptr;
    if (!button) {
        reportMismatch(*answer, describe(title, text));
        return fallback;
    }
    // The box really runs and the click happens inside its loop, so handlers connected to the
    // button run as they would for a person.
    runModal(&box, [button](QDialog*) { button->click(); });
    return resultOf(box.standardButton(box.clickedButton()), fallback);
}

// Text to a control as a person would type it, so handlers bound to user edits run.
void typeInto(QLineEdit* edit, const QString& text)
{
    // Selecting all first makes del remove the whole old text, so the inserted text replaces it
    // rather than joining it.
    edit->selectAll();
    edit->del();
    edit->insert(text);
}

// Tries the supported control kinds in turn and tells whether the value was taken; a missing or
// disabled control refuses it.
bool setControl(QWidget* dialog, const QString& name, const QString& value)
{
    QWidget* w = dialog->findChild<QWidget*>(name);
    if (!w || !w->isEnabled())
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        typeInto(edit, value);
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // An editable combo gets the text typed; a fixed one must hold an item of exactly that
        // text, with the same case.
        if (combo->isEditable() && combo->lineEdit()) {
            typeInto(combo->lineEdit(), value);
            return true;
        }
        const int index = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            return false;
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends for a user's pick, so both
        // activated signals are emitted by hand.
        Q_EMIT combo->activated(index);
        Q_EMIT combo->textActivated(value);
        return true;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        bool ok = false;
        // Blanks around the number are allowed: " 12 " sets 12, while "12a" refuses; the spin box
        // keeps the value within its range.
        const int v = value.trimmed().toInt(&ok);
        if (!ok)
            return false;
        spin->setValue(v);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(value);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->setPlainText(value);
        return true;
    }
    if (auto* pages = qobject_cast<QTabWidget*>(w)) {
        // A page matches by its widget's object name or by its tab label; the first match wins.
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->objectName() == value || pages->tabText(i) == value) {
                pages->setCurrentIndex(i);
                return true;
            }
        return false;
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        const QList<QListWidgetItem*> found = list->findItems(value, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        list->setCurrentItem(found.first());
        // itemClicked is emitted by hand, so handlers of a user's click on the item run.
        Q_EMIT list->itemClicked(found.first());
        return true;
    }
    // A control of our own that keeps its value in its user property (a folder tree, say). The
    // value may come back in the control's own form: another letter case, a closing backslash.
    const QMetaProperty user = w->metaObject()->userProperty();
    // The property must be a writable QString and the write must succeed; the control may rewrite
    // the value, so it is read back and compared.
    if (user.isValid() && user.isWritable() && user.metaType().id() == QMetaType::QString && user.write(w, value)) {
        // Drops one closing backslash, so "C:\Data\" read back matches "c:\data" as scripted.
        const auto plain = [](QString s) { return s.endsWith(u'\\') ? s.chopped(1) : s; };
        return plain(user.read(w).toString()).compare(plain(value), Qt::CaseInsensitive) == 0;
    }
    return false;
}

bool checkControl(QWidget* dialog, const QString& name, const QString& value)
{
    // Only "0" or "1"; "true" or " 1" refuse.
    if (value != QLatin1String("0") && value != QLatin1String("1"))
        return false;
    const bool want = value == QLatin1String("1");
    // A checkable group box is tried before buttons; clicked is emitted by hand only when its
    // state changes, as for a user's click.
    if (auto* group = dialog->findChild<QGroupBox*>(name); group && group->isCheckable()) {
        if (group->isChecked() != want) {
            group->setChecked(want);
            Q_EMIT group->clicked(want);
        }
        return true;
    }
    auto* button = dialog->findChild<QAbstractButton*>(name);
    if (!button || !button->isCheckable() || !button->isEnabled())
        return false;
    // Already in the wanted state: nothing is clicked, so no toggle handler runs.
    if (button->isChecked() == want)
        return true;
    // Checking, or unchecking a box that is not exclusive, goes through click() so toggled and
    // clicked handlers run.
    if (want || !button->autoExclusive()) {
        button->click();
    } else {
        // A radio button cannot be unchecked by a click.
        button->setAutoExclusive(false);
        // Exclusivity is switched off for a moment so the button can drop its check; no click
        // signal is sent in this case.
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    return true;
}

QString describeWindow(QDialog* dialog)
{
    // Names the window in a report, e.g. modal window "Options" (OptionsDialog).
    return QStringLiteral("modal window \"%1\" (%2)").arg(dialog->windowTitle(), dialog->objectName());
}

// Sets, checks or clicks a control of the window as a set:, check: or click: answer says; false
// when the answer is of another form or names no control that takes it.
bool applyControlAnswer(QWidget* window, const QString& a)
{
    // set: and check: share their parsing: "set:Name=Bob" splits at the first '=', giving control
    // "Name" and value "Bob", so a value may itself hold '='; eq > 0 refuses an empty name.
    if (a.startsWith(QLatin1String("set:")) || a.startsWith(QLatin1String("check:"))) {
        const bool isSet = a.startsWith(QLatin1String("set:"));
        const QString body = a.mid(isSet ? 4 : 6);
        const qsizetype eq = body.indexOf(u'=');
        return eq > 0 && (isSet ? setControl(window, body.left(eq), body.mid(eq + 1))
                                : checkControl(window, body.left(eq), body.mid(eq + 1)));
    }
    if (a.startsWith(QLatin1String("click:"))) {
        // A button, or another control that clicks through its click() slot (a clickable label).
        QWidget* control = window->findChild<QWidget*>(a.mid(6));
        // No widget has that name, so a QAction is looked up instead; it counts only when enabled.
        if (!control) {
            // A command of the window's menus.
            QAction* command = window->findChild<QAction*>(a.mid(6));
            if (command && command->isEnabled())
                command->trigger();
            return command && command->isEnabled();
        }
        auto* button = qobject_cast<QAbstractButton*>(control);
        // A widget fits when it is enabled and either a button or a class with a click() method
        // known to the meta-object system.
        const bool fits = control && control->isEnabled()
            && (button || control->metaObject()->indexOfMethod("click()") >= 0);
        if (fits && button)
            button->click();
        else if (fits)
            QMetaObject::invokeMethod(control, "click");
        return fits;
    }
    return false;
}

// Feeds answers to a shown modal window until it closes.
void driveWindow(QDialog* d)
{
    // Guarded, since an answer can close and delete the dialog.
    QPointer<QDialog> dialog(d);
    // Runs inside the dialog's exec: each answer is applied at once, and a click that leaves the
    // window open, as a refused check would, takes the next answer on the next pass.
    while (dialog && dialog->isVisible()) {
        const auto answer = answers::take();
        // No answer left: reported, and the window rejected so its exec returns.
        if (!answer) {
            reportUnexpected(describeWindow(dialog));
            dialog->reject();
            return;
        }
        const QString& a = *answer;
        bool fits = true;
        // ok and cancel accept or reject directly, without pressing any button of the window.
        if (a.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
            dialog->accept();
        else if (a.compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0)
            dialog->reject();
        else
            fits = applyControlAnswer(dialog, a);
        if (!fits) {
            reportMismatch(a, describeWindow(dialog));
            // Handlers run by the answer may already have deleted the window.
            if (dialog)
                dialog->reject();
            return;
        }
    }
}

// One answer for a program's main window, then the next once the event loop is back.
bool isControlAnswer(const QString& a)
{
    // True for the three answer forms applyControlAnswer understands.
    return a.startsWith(QLatin1String("set:")) || a.startsWith(QLatin1String("check:")) || a.startsWith(QLatin1String("click:"));
}

// Applies one answer, then schedules the next step with a zero timer, so the event loop runs in
// between and a question a command opens takes its own answers from the queue first.
void driveMainWindowStep(const QPointer<QWidget>& window, bool controlAnswersOnly)
{
    if (!window || !window->isVisible())
        return;
    // pending().value(0) is empty when the queue is empty, so in this mode the window is simply
    // left alone rather than reported.
    if (controlAnswersOnly && !isControlAnswer(answers::pending().value(0)))
        return;
    const auto answer = answers::take();
    const QString description = QStringLiteral("window \"%1\" (%2)").arg(window->windowTitle(), window->objectName());
    // Without controlAnswersOnly, running out of answers while the window is open counts as
    // unexpected.
    if (!answer) {
        reportUnexpected(description);
        return;
    }
    // A mismatch is reported and driving stops; no further step is scheduled.
    if (!applyControlAnswer(window, *answer)) {
        reportMismatch(*answer, description);
        return;
    }
    QTimer::singleShot(0, window, [window, controlAnswersOnly] { driveMainWindowStep(window, controlAnswersOnly); });
}

// The input box: a prompt over one line edit, OK and Cancel.
class InputBoxDialog : public QDialog, public Ui::InputBox {
public:
    InputBoxDialog(const QString& caption, const QString& prompt, const QString& text, bool masked, QWidget* parent)
        : QDialog(parent)
    {
        // Builds the widgets of the form, including LbPrompt, EdInput, BtnOk and BtnCancel, used
        // below.
        setupUi(this);
        setWindowTitle(caption.isEmpty() ? applicationTitle() : caption);
        LbPrompt->setText(withLineFeeds(prompt));
        EdInput->setText(text);
        if (masked)
            EdInput->setEchoMode(QLineEdit::Password);
        // The default text is selected, so typing replaces it.
        EdInput->selectAll();
    }
};

// Only absolute Unix paths are converted; one dosPath cannot map (an empty result) and any other
// text come back unchanged.
QString toDosForm(const QString& path)
{
    if (!path.startsWith(u'/'))
        return path;
    const QString dos = dosPath(path);
    return dos.isEmpty() ? path : dos;
}

// A scripted chooser: text:<path> picks, cancel cancels.
std::optional<QString> scriptedChoice(const QString& question)
{
    // A chooser is recorded only in this scripted path; an interactive chooser records nothing.
    answers::recordAsked({AskedQuestion::Kind::Chooser, QString(), question, MsgType::Information, MsgButtons::OkCancel});
    const auto answer = answers::take();
    if (!answer) {
        reportUnexpected(question);
        return std::nullopt;
    }
    // text:/home/x/a.zip gives the DOS form of that path; the text after the prefix is not
    // trimmed.
    if (answer->startsWith(QLatin1String("text:")))
        return toDosForm(answer->mid(5));
    // cancel is the expected refusal; any other answer is reported as a mismatch, and both give
    // nullopt.
    if (answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) != 0)
        reportMismatch(*answer, question);
    return std::nullopt;
}

std::optional<QString> runFileDialog(QFileDialog& dialog)
{
    // A cancelled dialog or an empty selection gives nullopt; only the first selected file is
    // returned.
    if (runModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toDosForm(dialog.selectedFiles().constFirst());
}

// An empty start path is handed on empty rather than through nativePath.
QString nativeOrEmpty(const QString& dos) { return dos.isEmpty() ? QString() : nativePath(dos); }

} // namespace

MsgResult Dialogs::messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons,
                              QWidget* parent)
{
    // Recorded before the box is shown, in interactive runs too.
    answers::recordAsked({AskedQuestion::Kind::MessageBox, caption, text, type, buttons});
    return showBox(iconOf(type), text, caption, buttons, parent);
}

void Dialogs::setApplicationTitle(const QString& title) { titleSet() = title; }

void Dialogs::showMessage(const QString& text, QWidget* parent)
{
    answers::recordAsked({AskedQuestion::Kind::MessageBox, QString(), text, MsgType::Information, MsgButtons::Ok});
    // No icon and the application's title; the result is dropped.
    showBox(QMessageBox::NoIcon, text, QString(), MsgButtons::Ok, parent);
}

std::optional<QString> Dialogs::inputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                                         bool masked, QWidget* parent)
{
    answers::recordAsked({AskedQuestion::Kind::InputBox, caption, prompt, MsgType::Information, MsgButtons::OkCancel});
    InputBoxDialog dialog(caption, prompt, defaultText, masked, parent);
    if (interactive()) {
        if (runModal(&dialog) != QDialog::Accepted)
            return std::nullopt;
        return dialog.EdInput->text();
    }
    // The built dialog's title labels the question, so an empty caption reads as the application's
    // title.
    const QString question = describe(dialog.windowTitle(), prompt);
    const auto answer = answers::take();
    if (!answer) {
        reportUnexpected(question);
        return std::nullopt;
    }
    std::function<void(QDialog*)> action;
    if (answer->startsWith(QLatin1String("text:"))) {
        const QString text = answer->mid(5);
        // Captures the dialog by reference; the action runs only inside runModal below, while the
        // dialog still exists.
        action = [&dialog, text](QDialog*) {
            typeInto(dialog.EdInput, text);
            dialog.BtnOk->click();
        };
    } else if (answer->compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) {
        // ok keeps whatever default text the box shows.
        action = [&dialog](QDialog*) { dialog.BtnOk->click(); };
    } else if (answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0) {
        action = [&dialog](QDialog*) { dialog.BtnCancel->click(); };
    } else {
        reportMismatch(*answer, question);
        return std::nullopt;
    }
    // A cancel answer clicks Cancel, so the result is not Accepted and nullopt comes back.
    if (runModal(&dialog, action) != QDialog::Accepted)
        return std::nullopt;
    return dialog.EdInput->text();
}

std::optional<QString> Dialogs::openFile(const QString& caption, const QString& initialDir, const QString& filter,
                                         QWidget* parent, const std::function<void(const QString&)>& folderChanged)
{
    if (!interactive()) {
        const std::optional<QString> file = scriptedChoice(describe(caption, QStringLiteral("open file in ") + initialDir));
        // A scripted file outside the start folder counts as a move: with initialDir "C:\Data\"
        // and answer "text:C:\Other\a.zip", the folder "C:\Other" differs from "C:\Data" (closing
        // backslashes dropped, case ignored) and is passed on; a file without a backslash gives an
        // empty folder.
        if (file && folderChanged) {
            const qsizetype cut = file->lastIndexOf(u'\\');
            const QString folder = cut < 0 ? QString() : file->left(cut);
            QString start = initialDir;
            while (start.endsWith(u'\\'))
                start.chop(1);
            if (folder.compare(start, Qt::CaseInsensitive) != 0)
                folderChanged(folder);
        }
        return file;
    }
    QFileDialog dialog(parent, caption, nativeOrEmpty(initialDir), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Each folder the user enters reaches the callback in DOS form; the callback is captured by
    // reference and lives while the dialog runs within this call.
    if (folderChanged)
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&folderChanged](const QString& folder) { folderChanged(toDosForm(folder)); });
    return runFileDialog(dialog);
}

std::optional<QString> Dialogs::saveFile(const QString& caption, const QString& initialPath, const QString& filter,
                                         QWidget* parent)
{
    if (!interactive())
        return scriptedChoice(describe(caption, QStringLiteral("save file as ") + initialPath));
    QFileDialog dialog(parent, caption, nativeOrEmpty(initialPath), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return runFileDialog(dialog);
}

std::optional<QString> Dialogs::browseFolder(const QString& caption, const QString& initialDir, QWidget* parent)
{
    if (!interactive())
        return scriptedChoice(describe(caption, QStringLiteral("choose a folder from ") + initialDir));
    QFileDialog dialog(parent, caption, nativeOrEmpty(initialDir));
    dialog.setFileMode(QFileDialog::Directory);
    // Only folders are listed, and the chosen folder is what selectedFiles returns.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return runFileDialog(dialog);
}

// Checked on each call, so answers pushed later turn the program scripted.
bool Dialogs::interactive() { return !answers::scripted() && !unattended(); }

int Dialogs::execModal(QDialog* dialog)
{
    answers::recordAsked({AskedQuestion::Kind::Window, dialog->windowTitle(), dialog->objectName(), MsgType::Information,
                          MsgButtons::OkCancel});
    if (interactive())
        return runModal(dialog);
    // driveWindow is the queued action, so it runs inside the window's exec once the window is on
    // top.
    return runModal(dialog, driveWindow);
}

void Dialogs::driveMainWindow(QWidget* window, bool controlAnswersOnly)
{
    // Goes on only when answers are scripted; a run that merely has no screen leaves the window
    // undriven.
    if (interactive() || !answers::scripted())
        return;
    QPointer<QWidget> target(window);
    // Zero timer: the first step runs once the event loop is running.
    QTimer::singleShot(0, window, [target, controlAnswersOnly] { driveMainWindowStep(target, controlAnswersOnly); });
}

void Dialogs::pushAnswer(const QString& answer) { answers::push(answer); }

void Dialogs::pushAnswers(const QStringList& list)
{
    // Pushed one by one, so the list keeps its order in the queue.
    for (const QString& a : list)
        answers::push(a);
}

QStringList Dialogs::pendingAnswers() { return answers::pending(); }

bool Dialogs::scripted() { return answers::scripted(); }

bool Dialogs::unexpectedQuestion() { return answers::unexpected(); }

QList<AskedQuestion> Dialogs::askedQuestions() { return answers::asked(); }

void Dialogs::resetScript() { answers::reset(); }

MsgResult DialogQuestions::messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons)
{
    // parent() is the owner only while it is shown, otherwise none.
    return Dialogs::messageBox(text, caption, type, buttons, parent());
}

std::optional<QString> DialogQuestions::inputBox(const QString& caption, const QString& prompt,
                                                 const QString& defaultText, bool masked)
{
    return Dialogs::inputBox(caption, prompt, defaultText, masked, parent());
}

} // namespace kvr::platform
