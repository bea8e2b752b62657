/*
 * Tests the scripted dialogs layer, where message boxes, input boxes, file and folder choosers and
 * modal windows take their answers from a queue. The queue is filled by pushAnswer or pushAnswers,
 * or in a helper process from KVR_ANSWERS. An answer is a button word such as ok or yes, a text:
 * value for inputs and choosers, or a set:, check: or click: step that drives a named control of a
 * modal window; each question takes answers in order and leaves the rest for later ones. A
 * question without a fitting answer gets its way-out result without waiting, is printed on
 * standard error and is flagged by unexpectedQuestion; in a helper, UnexpectedQuestionExit ends
 * the program. The fixture resets the script around each test and fails any test that leaves
 * answers unused.
 */
#include "platform/gui/Dialogs.h"

#include "tests/platform/gui/HelperProcess.h"
#include "tests/support/StrayKeys.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace kvr::platform;
using kvr::test::runHelper;

namespace {

// Records what the message boxes and input boxes looked like while they were really shown.
class ShownBoxes : public QObject {
public:
    // Filters the whole application and removes itself in its destructor, so each instance records
    // only the boxes shown during its block.
    ShownBoxes() { qApp->installEventFilter(this); }
    ~ShownBoxes() override { qApp->removeEventFilter(this); }

    // For a message box: title, text, icon and its standard buttons. For an input box: only the
    // title and the echo mode, with the rest left at their defaults.
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QMessageBox::StandardButton> buttons;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
    };
    QList<Box> boxes;

protected:
    // Records on Show, once the box carries its buttons. Buttons are sorted so that comparisons
    // ignore their layout order. A dialog counts as an input box only through the object name
    // InputBox, and its line edit is looked up by the name EdInput.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            Box b{box->windowTitle(), box->text(), box->icon(), {}, QLineEdit::Normal};
            for (QAbstractButton* button : box->buttons())
                b.buttons << box->standardButton(button);
            std::sort(b.buttons.begin(), b.buttons.end());
            boxes << b;
        } else if (auto* dialog = qobject_cast<QDialog*>(watched);
                   dialog && dialog->objectName() == QLatin1String("InputBox")) {
            Box b;
            b.title = dialog->windowTitle();
            b.echo = dialog->findChild<QLineEdit*>(QStringLiteral("EdInput"))->echoMode();
            boxes << b;
        }
        // Returning false lets the Show event go on to the box.
        return false;
    }
};

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // KVR_TESTING marks the process as under test, which makes an unscripted question
        // unexpected, as UnscriptedQuestionUnderTestsIsUnexpected checks.
        qputenv("KVR_TESTING", "1");
        Dialogs::resetScript();
    }
    void TearDown() override
    {
        // A leftover answer means a question the test planned for was never asked; the leftovers
        // are joined with commas in the failure message.
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty()) << Dialogs::pendingAnswers().join(u',').toStdString();
        Dialogs::resetScript();
    }
};

// answer is the scripted word, expected the result messageBox must return, and shown the standard
// buttons the box must carry.
struct BoxCase {
    MsgButtons buttons;
    const char* answer;
    MsgResult expected;
    QList<QMessageBox::StandardButton> shown;
};

// One case for each button set, plus every answer of the four-button set. The word OK shows that
// answers match in any letter case.
const QList<BoxCase> kBoxCases = {
    {MsgButtons::Ok, "ok", MsgResult::Ok, {QMessageBox::Ok}},
    {MsgButtons::OkCancel, "cancel", MsgResult::Cancel, {QMessageBox::Ok, QMessageBox::Cancel}},
    {MsgButtons::OkCancel, "OK", MsgResult::Ok, {QMessageBox::Ok, QMessageBox::Cancel}},
    {MsgButtons::YesNo, "no", MsgResult::No, {QMessageBox::Yes, QMessageBox::No}},
    {MsgButtons::YesNoCancel, "yes", MsgResult::Yes, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
    {MsgButtons::AbortRetryIgnore, "ignore", MsgResult::Ignore,
     {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}},
    {MsgButtons::RetryCancel, "retry", MsgResult::Retry, {QMessageBox::Retry, QMessageBox::Cancel}},
    {MsgButtons::YesCancelAbortRetry, "yes", MsgResult::Yes,
     {QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry}},
    {MsgButtons::YesCancelAbortRetry, "cancel", MsgResult::Cancel,
     {QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry}},
    {MsgButtons::YesCancelAbortRetry, "abort", MsgResult::Abort,
     {QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry}},
    {MsgButtons::YesCancelAbortRetry, "retry", MsgResult::Retry,
     {QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry}},
};

TEST_F(DialogsTest, ScriptedAnswerPressesTheButtonOfTheShownBox)
{
    // For each case, a warning box titled Caption must show exactly the buttons of its set, the
    // scripted word must press the matching one, and the question must not be flagged.
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.answer);
        ShownBoxes shown;
        Dialogs::pushAnswer(QString::fromLatin1(c.answer));
        const MsgResult r = Dialogs::messageBox(QStringLiteral("Question?"), QStringLiteral("Caption"),
                                                MsgType::Warning, c.buttons);
        EXPECT_EQ(r, c.expected);
        ASSERT_EQ(shown.boxes.size(), 1);
        // Sorted like the recorded buttons, so the order in the table does not matter.
        QList<QMessageBox::StandardButton> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown.boxes[0].buttons, expected);
        EXPECT_EQ(shown.boxes[0].title, QStringLiteral("Caption"));
        EXPECT_EQ(shown.boxes[0].icon, QMessageBox::Warning);
        EXPECT_FALSE(Dialogs::unexpectedQuestion());
    }
}

// Esc and the close button of a real box: Cancel where the box has it, OK on a box of OK alone,
// and nothing at all on a box of neither, which keeps waiting for one of its buttons (here the
// scripted answer's).
TEST_F(DialogsTest, EscapeAndTheCloseButtonAnswerOnlyABoxWithCancelOrOkAlone)
{
    struct EscapeCase {
        MsgButtons buttons;
        const char* answer;
        MsgResult expected;
        bool stays;
    };
    // Where stays is false, Esc and the close button end the box and its result is the one they
    // give, even when the scripted word names another button, as with ok on OkCancel giving
    // Cancel. Where stays is true, the box outlives both and the scripted word decides.
    const EscapeCase cases[] = {
        {MsgButtons::Ok, "ok", MsgResult::Ok, false},
        {MsgButtons::OkCancel, "ok", MsgResult::Cancel, false},
        {MsgButtons::YesNo, "yes", MsgResult::Yes, true},
        {MsgButtons::YesNoCancel, "yes", MsgResult::Cancel, false},
        {MsgButtons::AbortRetryIgnore, "retry", MsgResult::Retry, true},
        {MsgButtons::RetryCancel, "retry", MsgResult::Cancel, false},
        {MsgButtons::YesCancelAbortRetry, "yes", MsgResult::Cancel, false},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        kvr::test::StrayKeys keys;
        Dialogs::pushAnswer(QString::fromLatin1(c.answer));
        EXPECT_EQ(Dialogs::messageBox(QStringLiteral("Question?"), QString(), MsgType::Confirmation, c.buttons), c.expected);
        // keys records, for each box, whether it was still shown after Esc and after the close
        // button.
        ASSERT_EQ(keys.boxes.size(), 1);
        EXPECT_EQ(keys.boxes[0].shownAfterEscape, c.stays);
        EXPECT_EQ(keys.boxes[0].shownAfterClose, c.stays);
        EXPECT_FALSE(Dialogs::unexpectedQuestion());
    }
}

// The copy step's four-button box must show its whole text.
TEST_F(DialogsTest, FourButtonBoxOfTheCopyStepShowsItsWholeText)
{
    ShownBoxes shown;
    Dialogs::pushAnswers({QStringLiteral("abort")});
    const QString text = QStringLiteral("The size of your file [ 2 Mo ] exceed freespace of your floppy disk.\r\n\r"
                                        "YOU HAVE FOUR OPTIONS : \r\n- Run split file process --> [ Yes ]");
    EXPECT_EQ(Dialogs::messageBox(text, QStringLiteral("KELVARIS"), MsgType::Warning, MsgButtons::YesCancelAbortRetry),
              MsgResult::Abort);
    ASSERT_EQ(shown.boxes.size(), 1);
    // Carriage returns break lines as they do in a Windows message box.
    EXPECT_EQ(shown.boxes[0].text, QStringLiteral("The size of your file [ 2 Mo ] exceed freespace of your floppy "
                                                  "disk.\n\nYOU HAVE FOUR OPTIONS : \n- Run split file process --> "
                                                  "[ Yes ]"));
}

// Information, Warning, Error and Confirmation map to the Information, Warning, Critical and
// Question icons.
TEST_F(DialogsTest, IconsFollowTheMessageType)
{
    const QList<QPair<MsgType, QMessageBox::Icon>> cases = {{MsgType::Information, QMessageBox::Information},
                                                           {MsgType::Warning, QMessageBox::Warning},
                                                           {MsgType::Error, QMessageBox::Critical},
                                                           {MsgType::Confirmation, QMessageBox::Question}};
    for (const auto& [type, icon] : cases) {
        ShownBoxes shown;
        Dialogs::pushAnswer(QStringLiteral("ok"));
        Dialogs::messageBox(QStringLiteral("x"), QStringLiteral("c"), type, MsgButtons::Ok);
        ASSERT_EQ(shown.boxes.size(), 1);
        EXPECT_EQ(shown.boxes[0].icon, icon);
    }
}

// showMessage shows a box with no icon and Ok alone. It and a messageBox with an empty caption
// both take the application name as title.
TEST_F(DialogsTest, PlainMessageAndEmptyCaptionTakeTheApplicationTitle)
{
    ShownBoxes shown;
    Dialogs::pushAnswers({QStringLiteral("ok"), QStringLiteral("ok")});
    Dialogs::showMessage(QStringLiteral("Done."));
    Dialogs::messageBox(QStringLiteral("x"), QString(), MsgType::Information, MsgButtons::Ok);
    ASSERT_EQ(shown.boxes.size(), 2);
    EXPECT_EQ(shown.boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.boxes[0].buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    EXPECT_EQ(shown.boxes[0].title, QCoreApplication::applicationName());
    EXPECT_EQ(shown.boxes[1].title, QCoreApplication::applicationName());
}

struct FallbackCase {
    MsgButtons buttons;
    MsgResult expected;
};

// Once the single answer is used up, the next messageBox is never shown. It returns the way-out
// result of its set, which is Cancel where present and otherwise No, Abort or Ok, prints its text
// on standard error and sets the flag.
TEST_F(DialogsTest, UnexpectedQuestionAnswersTheWayOutWithoutShowingAndReportsIt)
{
    const FallbackCase cases[] = {
        {MsgButtons::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgResult::No},
        {MsgButtons::YesNoCancel, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgResult::Abort},
        {MsgButtons::RetryCancel, MsgResult::Cancel},
        {MsgButtons::YesCancelAbortRetry, MsgResult::Cancel},
    };
    for (const FallbackCase& c : cases) {
        // resetScript also clears the unexpected flag, as the next test checks, so each round
        // tests its own question.
        Dialogs::resetScript();
        ShownBoxes shown;
        Dialogs::pushAnswer(QStringLiteral("ok"));
        Dialogs::showMessage(QStringLiteral("first"));  // uses up the only answer
        ::testing::internal::CaptureStderr();
        const MsgResult r = Dialogs::messageBox(QStringLiteral("Delete file(s) on this 1.44 Mo floppy disk ?"),
                                                QStringLiteral("Cut"), MsgType::Warning, c.buttons);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(Dialogs::unexpectedQuestion());
        EXPECT_NE(err.find("Delete file(s) on this 1.44 Mo floppy disk ?"), std::string::npos) << err;
        EXPECT_EQ(shown.boxes.size(), 1);  // only the answered one was shown
    }
}

// With nothing pushed, the script is inactive, yet under KVR_TESTING the question is answered No,
// printed and flagged; resetScript clears the flag again.
TEST_F(DialogsTest, UnscriptedQuestionUnderTestsIsUnexpected)
{
    ASSERT_FALSE(Dialogs::scripted());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Dialogs::messageBox(QStringLiteral("Really?"), QStringLiteral("c"), MsgType::Confirmation,
                                  MsgButtons::YesNo),
              MsgResult::No);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Really?"), std::string::npos);
    EXPECT_TRUE(Dialogs::unexpectedQuestion());
    Dialogs::resetScript();
    EXPECT_FALSE(Dialogs::unexpectedQuestion());
}

// These answers are used up but do not fit a Yes/No box: retry is not one of its buttons, text:
// and click: are other kinds of answer, and maybe is unknown. Each is reported as not fitting, and
// the box falls back to No.
TEST_F(DialogsTest, AnswerThatDoesNotFitCountsAsUnexpected)
{
    const QStringList misfits = {QStringLiteral("retry"), QStringLiteral("text:yes"), QStringLiteral("click:Cut"),
                                 QStringLiteral("maybe")};
    for (const QString& a : misfits) {
        Dialogs::resetScript();
        Dialogs::pushAnswer(a);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Dialogs::messageBox(QStringLiteral("Go on?"), QStringLiteral("c"), MsgType::Confirmation,
                                      MsgButtons::YesNo),
                  MsgResult::No);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("does not fit"), std::string::npos) << err;
        EXPECT_TRUE(Dialogs::unexpectedQuestion());
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    }
}

// The masked box echoes in password mode and returns the typed text, commas included. The unmasked
// box echoes normally. An ok answer returns the default text unchanged.
TEST_F(DialogsTest, MaskedInputBoxHidesTheTextAndReturnsIt)
{
    ShownBoxes shown;
    // pushAnswers takes each string whole, commas included.
    Dialogs::pushAnswers({QStringLiteral("text:s3cr,et"), QStringLiteral("text:plain"), QStringLiteral("ok")});
    auto first = Dialogs::inputBox(QStringLiteral("Limitation(s) by your server manager"), QStringLiteral("PassWord"),
                                   QString(), true);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QStringLiteral("s3cr,et"));
    auto second = Dialogs::inputBox(QStringLiteral("Name"), QStringLiteral("Name:"), QStringLiteral("old"));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, QStringLiteral("plain"));
    auto third = Dialogs::inputBox(QStringLiteral("Name"), QStringLiteral("Name:"), QStringLiteral("kept"));
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, QStringLiteral("kept"));
    ASSERT_EQ(shown.boxes.size(), 3);
    EXPECT_EQ(shown.boxes[0].echo, QLineEdit::Password);
    EXPECT_EQ(shown.boxes[0].title, QStringLiteral("Limitation(s) by your server manager"));
    EXPECT_EQ(shown.boxes[1].echo, QLineEdit::Normal);
}

// cancel gives an empty optional without setting the flag. A box with no answer left also gives
// nothing, but prints its prompt and is flagged.
TEST_F(DialogsTest, InputBoxCancelAndMissingAnswer)
{
    Dialogs::pushAnswer(QStringLiteral("cancel"));
    EXPECT_FALSE(Dialogs::inputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("d")));
    EXPECT_FALSE(Dialogs::unexpectedQuestion());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Dialogs::inputBox(QStringLiteral("c"), QStringLiteral("Type the password"), QString(), true));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Type the password"), std::string::npos);
    EXPECT_TRUE(Dialogs::unexpectedQuestion());
}

// Chooser answers may be given in Windows form or as host paths under drive C:, and the result is
// always in Windows form: cFolder + '/Out/a.zip' gives C:\Out\a.zip, and cFolder alone gives C:\.
// A cancel answer gives an empty optional.
TEST_F(DialogsTest, ChoosersReturnWindowsFormPaths)
{
    kvr::test::TestMachine machine;
    const QString cFolder = machine.driveFolder(QChar(u'C'));
    Dialogs::pushAnswers({QStringLiteral("text:C:\\Data\\x.zip"), QStringLiteral("text:") + cFolder + QStringLiteral("/Out/a.zip"),
                          QStringLiteral("text:") + cFolder, QStringLiteral("cancel")});
    EXPECT_EQ(Dialogs::openFile(QStringLiteral("Open"), QStringLiteral("C:\\"), QStringLiteral("Zip files (*.zip)")),
              std::optional<QString>(QStringLiteral("C:\\Data\\x.zip")));
    EXPECT_EQ(Dialogs::saveFile(QStringLiteral("Save"), QStringLiteral("C:\\a.zip"), QString()),
              std::optional<QString>(QStringLiteral("C:\\Out\\a.zip")));
    EXPECT_EQ(Dialogs::browseFolder(QStringLiteral("Folder"), QStringLiteral("C:\\")),
              std::optional<QString>(QStringLiteral("C:\\")));
    EXPECT_FALSE(Dialogs::browseFolder(QStringLiteral("Folder"), QStringLiteral("C:\\")));
    EXPECT_FALSE(Dialogs::unexpectedQuestion());
}

// A window of the system the way the forms build theirs: named controls and a button whose
// handler refuses an empty name with a message box of its own.
class CutLikeDialog : public QDialog {
public:
    // Builds a window with named controls of each kind the script can drive, two of them disabled.
    // Its counters show whether the handlers ran as they would for a user.
    CutLikeDialog()
    {
        setWindowTitle(QStringLiteral("Cutting out files"));
        name = add<QLineEdit>("EdSourceFile");
        dest = add<QComboBox>("ComboDestCut");
        dest->setEditable(true);
        size = add<QComboBox>("CbSize");
        size->addItems({QStringLiteral("1,44 Mo"), QStringLiteral("99999 Ko")});
        spin = add<QSpinBox>("SpinKb");
        spin->setRange(0, 99999);
        autoClose = add<QCheckBox>("CBCutAutoClose");
        setup = add<QCheckBox>("CBSetup");
        setup->setChecked(true);
        radioA = add<QRadioButton>("RbA");
        radioB = add<QRadioButton>("RbB");
        radioA->setChecked(true);
        cut = add<QPushButton>("Cut");
        // The disabled edit and button let the tests check that set: and click: reject controls a
        // user could not operate.
        add<QLineEdit>("EdLocked")->setEnabled(false);
        add<QPushButton>("BtLocked")->setEnabled(false);
        connect(name, &QLineEdit::textEdited, this, [this] { ++edits; });
        connect(size, &QComboBox::activated, this, [this] { ++activations; });
        // Records whether the window was visible at the click. With an empty name it asks through
        // its own box, leaving the window open; otherwise it accepts.
        connect(cut, &QPushButton::clicked, this, [this] {
            shownWhenClicked = isVisible();
            if (name->text().isEmpty())
                Dialogs::messageBox(QStringLiteral("Choose a file to cut."), QString(), MsgType::Information,
                                    MsgButtons::Ok, this);
            else
                accept();
        });
    }
    // Creates the control with the dialog as its parent, so the dialog deletes it, and gives it
    // the name that the script uses.
    template <class W> W* add(const char* objectName)
    {
        auto* w = new W(this);
        w->setObjectName(QLatin1String(objectName));
        return w;
    }
    QLineEdit* name;
    QComboBox* dest;
    QComboBox* size;
    QSpinBox* spin;
    QCheckBox* autoClose;
    QCheckBox* setup;
    QRadioButton* radioA;
    QRadioButton* radioB;
    QPushButton* cut;
    // Counts the textEdited and activated signals, which fire for user actions, not for
    // programmatic changes.
    int edits = 0;
    int activations = 0;
    bool shownWhenClicked = false;
};

TEST_F(DialogsTest, ModalWindowIsDrivenByItsNamedControls)
{
    CutLikeDialog d;
    // The first click:Cut meets an empty name, so the window's own box takes the ok. Then set:
    // fills the edit, the editable combo, the item list and the spin box, check: sets the boxes
    // and a radio button, and the second click:Cut accepts. yes is left over for a later question.
    Dialogs::pushAnswers({QStringLiteral("click:Cut"), QStringLiteral("ok"),  // refused: empty name, box answered
                          QStringLiteral("set:EdSourceFile=C:\\0412Backup.zip"), QStringLiteral("set:ComboDestCut=A:\\"),
                          QStringLiteral("set:CbSize=99999 Ko"), QStringLiteral("set:SpinKb=720"),
                          QStringLiteral("check:CBCutAutoClose=1"), QStringLiteral("check:CBSetup=0"),
                          QStringLiteral("check:RbB=1"), QStringLiteral("click:Cut"), QStringLiteral("yes")});
    EXPECT_EQ(Dialogs::execModal(&d), int(QDialog::Accepted));
    EXPECT_TRUE(d.shownWhenClicked);
    EXPECT_EQ(d.name->text(), QStringLiteral("C:\\0412Backup.zip"));
    EXPECT_GE(d.edits, 1);  // typed like a user: the edit handlers ran
    EXPECT_EQ(d.dest->currentText(), QStringLiteral("A:\\"));
    // Choosing '99999 Ko' selects index 1 and fires activated once, as a user's choice would.
    EXPECT_EQ(d.size->currentIndex(), 1);
    EXPECT_EQ(d.activations, 1);
    EXPECT_EQ(d.spin->value(), 720);
    EXPECT_TRUE(d.autoClose->isChecked());
    EXPECT_FALSE(d.setup->isChecked());
    EXPECT_TRUE(d.radioB->isChecked());
    EXPECT_FALSE(d.radioA->isChecked());
    EXPECT_FALSE(Dialogs::unexpectedQuestion());
    // The window stopped at its closing click; the next answer waits for the next question.
    EXPECT_EQ(Dialogs::pendingAnswers(), QStringList{QStringLiteral("yes")});
    EXPECT_EQ(Dialogs::messageBox(QStringLiteral("Next?"), QString(), MsgType::Confirmation, MsgButtons::YesNo),
              MsgResult::Yes);
}

// cancel rejects the first window. The second takes the set: step and is then accepted by ok
// without going through its Cut button.
TEST_F(DialogsTest, ModalWindowOkAndCancelAnswers)
{
    CutLikeDialog a;
    CutLikeDialog b;
    Dialogs::pushAnswers({QStringLiteral("cancel"), QStringLiteral("set:EdSourceFile=x"), QStringLiteral("ok")});
    EXPECT_EQ(Dialogs::execModal(&a), int(QDialog::Rejected));
    EXPECT_EQ(Dialogs::execModal(&b), int(QDialog::Accepted));
    EXPECT_EQ(b.name->text(), QStringLiteral("x"));
}

TEST_F(DialogsTest, ModalWindowWithUnknownControlOrNoAnswerIsRejected)
{
    // Each script must fail the window: an unknown control, a check value of 2, a combo item that
    // does not exist, non-numeric spin text, a disabled control, a button word that fits no
    // window, or a script that runs out while the window is open. Each time execModal returns
    // Rejected, the window title goes to standard error and the question is flagged.
    const QList<QStringList> scripts = {
        {QStringLiteral("set:EdNoSuch=1")},
        {QStringLiteral("click:NoSuchButton")},
        {QStringLiteral("check:CBSetup=2")},
        {QStringLiteral("set:CbSize=not an item")},
        {QStringLiteral("set:SpinKb=abc")},
        {QStringLiteral("set:EdLocked=typed")},
        {QStringLiteral("click:BtLocked")},
        {QStringLiteral("yes")},
        {QStringLiteral("set:EdSourceFile=x")},  // the window stays open and no answer is left
    };
    for (const QStringList& script : scripts) {
        SCOPED_TRACE(script.join(u',').toStdString());
        Dialogs::resetScript();
        CutLikeDialog d;
        Dialogs::pushAnswers(script);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Dialogs::execModal(&d), int(QDialog::Rejected));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Cutting out files"), std::string::npos) << err;
        EXPECT_TRUE(Dialogs::unexpectedQuestion());
    }
}

// Clicking Open runs an inner modal window inside the outer window's handler. The inner window
// takes the set: step and click:Cut, and only after it closes does click:Done reach the outer
// window.
TEST_F(DialogsTest, NestedModalWindowTakesItsAnswersInOrder)
{
    QDialog outer;
    outer.setWindowTitle(QStringLiteral("Outer"));
    auto* open = new QPushButton(&outer);
    open->setObjectName(QStringLiteral("Open"));
    auto* done = new QPushButton(&outer);
    done->setObjectName(QStringLiteral("Done"));
    QString innerText;
    // The inner window lives on the handler's stack, so its text is read before the handler
    // returns.
    QObject::connect(open, &QPushButton::clicked, &outer, [&] {
        CutLikeDialog inner;
        Dialogs::execModal(&inner);
        innerText = inner.name->text();
    });
    QObject::connect(done, &QPushButton::clicked, &outer, &QDialog::accept);
    Dialogs::pushAnswers({QStringLiteral("click:Open"), QStringLiteral("set:EdSourceFile=inner"),
                          QStringLiteral("click:Cut"), QStringLiteral("click:Done")});
    EXPECT_EQ(Dialogs::execModal(&outer), int(QDialog::Accepted));
    EXPECT_EQ(innerText, QStringLiteral("inner"));
}

// A window that asks a question while it opens.
class AskingOnShowDialog : public QDialog {
public:
    AskingOnShowDialog()
    {
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("EdName"));
    }
    QLineEdit* edit;
    MsgResult answer = MsgResult::Ok;

protected:
    // Asks from showEvent after the base class has handled the show, so the box comes up while the
    // window is opening.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        answer = Dialogs::messageBox(QStringLiteral("Load the last query?"), QString(), MsgType::Confirmation,
                                     MsgButtons::YesNo, this);
    }
};

// The no goes to the question asked while the window opens. Only after that does the window take
// its set: step and the closing ok.
TEST_F(DialogsTest, QuestionAskedWhileAWindowOpensIsAnsweredFirst)
{
    AskingOnShowDialog d;
    Dialogs::pushAnswers({QStringLiteral("no"), QStringLiteral("set:EdName=after"), QStringLiteral("ok")});
    EXPECT_EQ(Dialogs::execModal(&d), int(QDialog::Accepted));
    EXPECT_EQ(d.answer, MsgResult::No);
    EXPECT_EQ(d.edit->text(), QStringLiteral("after"));
}

// Through KVR_ANSWERS in a process of its own.
TEST(DialogsProcessTest, AnswersFromTheEnvironment)
{
    // The helper asks a box, a password input, a four-button copy question and a form in turn. The
    // blank after the first comma is dropped, while the blank inside 'pw 1' is kept. No line
    // containing 'KVR:' may reach standard error.
    const auto r = runHelper({QStringLiteral("ask")},
                             {{QStringLiteral("KVR_ANSWERS"),
                               QStringLiteral("yes, text:pw 1,abort,set:EdName=Ann,check:CbAutoClose=1,click:Go")}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("box=6\ninput=pw 1\ncopy=3\nform=1 name=Ann auto=1\nterminated=0\n"));
    EXPECT_FALSE(r.err.contains(QStringLiteral("KVR:")));
}

// The helper answers its own box and then starts a child program. The child does not replay the
// answers, so its question is unexpected; the child ends with UnexpectedQuestionExit and its
// question appears on standard error.
TEST(DialogsProcessTest, StartedProgramDoesNotReplayTheAnswers)
{
    const auto r = runHelper({QStringLiteral("spawn")}, {{QStringLiteral("KVR_ANSWERS"), QStringLiteral("no")}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("box=7\nchild=%1\n").arg(UnexpectedQuestionExit));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Save the changes?")));
}

TEST(DialogsProcessTest, ProgramsOwnAnswersComeFirst)
{
    // KVR_ANSWERS_KVR_GUI_HELPER is read before KVR_ANSWERS by the helper, and the child then
    // answers from the general list and ends with status 0.
    const auto r = runHelper(
        {QStringLiteral("spawn")},
        {{QStringLiteral("KVR_ANSWERS_KVR_GUI_HELPER"), QStringLiteral("no")},
         {QStringLiteral("KVR_ANSWERS"), QStringLiteral("yes,text:pw,abort,set:EdName=Ann,check:CbAutoClose=1,click:Go")}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // The parent took its own answer; the child, with no variable of its own left, the general one.
    EXPECT_EQ(r.out, QStringLiteral("box=7\nchild=0\n"));
    EXPECT_FALSE(r.err.contains(QStringLiteral("KVR:"))) << r.err.toStdString();
}

TEST(DialogsProcessTest, TooFewAnswersEndTheProgramWithAFailure)
{
    // One answer for four questions: the first box takes yes, and each later question falls back
    // at once and is printed on standard error. The helper ends with UnexpectedQuestionExit.
    const auto r = runHelper({QStringLiteral("ask")}, {{QStringLiteral("KVR_ANSWERS"), QStringLiteral("yes")}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, UnexpectedQuestionExit);
    // The remaining questions were answered Cancel without waiting; pumping noticed the failure.
    EXPECT_EQ(r.out, QStringLiteral("box=6\ninput=<cancel>\ncopy=2\nform=0 name= auto=0\nterminated=1\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Password")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Too big for the disk.")));
}

TEST(DialogsProcessTest, UnexpectedQuestionInsideTheMessageLoopEndsIt)
{
    // The question is asked from inside the running message loop, and the unexpected answer must
    // end that loop with UnexpectedQuestionExit.
    const auto r = runHelper({QStringLiteral("ask-in-loop")}, {{QStringLiteral("KVR_ANSWERS"), QString()}});
    ASSERT_TRUE(r.finished);
    // Without the exit the loop would end normally with status 0 after three seconds.
    EXPECT_EQ(r.exitCode, UnexpectedQuestionExit);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("box=2\n")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Save the changes?")));
}

TEST(DialogsProcessTest, EmptyAnswerListMeansNoQuestionIsExpected)
{
    // KVR_ANSWERS set to an empty string means no question is expected, so the first question ends
    // the helper with UnexpectedQuestionExit.
    const auto r = runHelper({QStringLiteral("ask")}, {{QStringLiteral("KVR_ANSWERS"), QStringLiteral("")},
                                                       {QStringLiteral("KVR_TESTING"), QString()}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, UnexpectedQuestionExit);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Save the changes?")));
}

TEST(DialogsProcessTest, UnscriptedQuestionUnderTestsEndsTheProgram)
{
    // With KVR_ANSWERS given no value and KVR_TESTING set to 1, the first question still ends the
    // helper with UnexpectedQuestionExit.
    const auto r = runHelper({QStringLiteral("ask")},
                             {{QStringLiteral("KVR_ANSWERS"), QString()}, {QStringLiteral("KVR_TESTING"), QStringLiteral("1")}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, UnexpectedQuestionExit);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Save the changes?")));
}

} // namespace
