/*
 * Builds the main window and runs its own part of the program: start-up, the fixed-height form
 * that switches between a narrow and a wide width, the path field with its splitter, the
 * free-space label, the format buttons, and the log view. The constructor wires the controls, then
 * FormCreate fills the log view, clears zip leftovers and loads the path history. The first show
 * the program makes centres the window and draws the job's icon. Every change of the path field
 * passes through ComboPathChange, which keeps the job's destination ending in a backslash and
 * refreshes the free-space label.
 */
#include "main/Unit1.h"

#include "main/CommandLine.h"
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "main/MainUnit.h"
#include "package/backup/Leftovers.h"
#include "package/backup/LogRun.h"
#include "package/Clock.h"
#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/General.h"
#include "main/SplitIt.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/gui/Application.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include <cmath>

namespace kvr::mainprog {

namespace {
// The form's width while the right-hand column is hidden (where the format panel begins), its
// height, and where the path field's splitter starts, as Unit1.ui draws them.
constexpr int kNarrowWidth = 400;
constexpr int kFormHeight = 217;
constexpr int kSplitStart = 197;

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    // The form's font has a half point size, which a .ui file cannot hold.
    QFont formFont(QStringLiteral("DejaVu Sans"));
    // Set before setupUi, so the widgets it creates inherit the 7.5-point font.
    formFont.setPointSizeF(7.5);
    setFont(formFont);
    setupUi(this);
    applyHints(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // A submenu's own item is made by the menu and a .ui file cannot name it: named here, it is
    // found by name like every other item.
    LOG->menuAction()->setObjectName(QStringLiteral("LOGItem"));

    // One tick a second; the timer belongs to the window and is started and stopped by the
    // auto-close box.
    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(1000);

    Lb3dExplo->setBlink(QColor(0x00, 0x00, 0xff), QColor(0x00, 0x00, 0x80));
    ComboPath->completer()->setCompletionMode(QCompleter::InlineCompletion);
    ComboPath->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    ComboPath->lineEdit()->installEventFilter(this);
    // The bar only reports a drag; SplitIt1Split moves the neighbouring controls and stores the
    // new position.
    connect(SplitIt1, &TSplitIt::OnSplit, this, &TForm1::SplitIt1Split);
    connectComboChange(ComboPath, this, &TForm1::ComboPathChange);
    connect(Bttn3DDelComboPath, &QPushButton::clicked, this, &TForm1::Bttn3DDelComboPathClick);
    connect(Lb3dExplo, &TDRLabel::clicked, this, &TForm1::Lb3dExploClick);
    connect(ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);
    connect(edTypeboiteInt, &QLineEdit::textChanged, this, &TForm1::edTypeboiteIntChange);
    // A context-menu request on the window pops PopupMenu1 at the click, mapped from window
    // coordinates to screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // Kept whole: index 0 is the program and index 1 is the argument that the dispatch and the
    // query buttons look at.
    arguments = QCoreApplication::arguments();
    setUpRun();
    // With kSplitStart at 197, the explorer label gets 177 pixels and the path field starts at x
    // 217 (placeSplit traces this).
    placeSplit(kSplitStart);
}

TForm1::~TForm1() = default;

// ---- start-up and layout ----

void TForm1::FormCreate()
{
    // Starts at kNarrowWidth with the right-hand column hidden, until ShowLauncherLayout or
    // LargeForm widens it.
    setFormWidth(kNarrowWidth);
    setWindowTitle(QStringLiteral("Daily Data Saving and compression tool."));
    // Consumed by the first show the program makes, so the centring uses the width chosen here.
    m_centreOnShow = true;
    // A hint comes after a second, at once on a neighbouring control within a second, and stays
    // five seconds; the application object shows it while hints are on.
    platform::Application* app = platform::Application::instance();
    app->setHintHidePause(5000);
    app->setHintPause(1000);
    app->setHintShortPause(1000);
    // Installed on the whole application, so eventFilter sees the events of every widget; the
    // command keys and the countdown reset rely on this.
    qApp->installEventFilter(this);

    const MainUnit& unit = mainUnit();
    if (!unit.logPath.isEmpty())
        setLogLines(backup::loadLogFile(unit.logPath));
    if (!unit.workDirectory.isEmpty()) {
        // Files left by an interrupted zip: every ZipTmp match in the work directory is deleted,
        // and directories among the matches are skipped.
        const platform::FindResult leftovers = platform::findFiles(unit.workDirectory + QStringLiteral("ZipTmp*.*"));
        for (const platform::FileEntry& e : leftovers.entries)
            if (!(e.attributes & platform::attr::Directory))
                platform::removeFile(unit.workDirectory + e.name);
        backup::removeLeftoverWorkFiles(unit.workDirectory);
    }
    if (!unit.iniPath.isEmpty())
        kvr::LoadCombo(ComboPath, unit.iniPath, settings::history::HistoryNOParmDir);
    // A history of zero or one entry is replaced by the drive roots.
    if (ComboPath->count() < 2)
        kvr::FileComboWithDrives(ComboPath);
    // Run once by hand, so that the job's destination and the free-space label follow whatever
    // text the field now holds.
    ComboPathChange();
}

bool TForm1::event(QEvent* event)
{
    // Status tips of hovered controls go to the status bar through GetLongHint; returning true
    // keeps the default handling from showing them as well.
    if (event->type() == QEvent::StatusTip) {
        ShowLongHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::ShowLongHint(const QString& hint)
{
    StatusBar1->showMessage(GetLongHint(hint));
}

void TForm1::ShowLauncherLayout()
{
    // The right edge of PlRequete plus a 15-pixel margin, so the query panel fits.
    setFormWidth(PlRequete->x() + PlRequete->width() + 15);
    for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2), static_cast<QWidget*>(LbError),
                       static_cast<QWidget*>(LbFileInUse), static_cast<QWidget*>(VisuZippage)})
        w->hide();
    for (QWidget* w : {static_cast<QWidget*>(ListBox3), static_cast<QWidget*>(PlNotice), static_cast<QWidget*>(PlRequete),
                       static_cast<QWidget*>(Image3)})
        w->show();
    LbFileRep2Sav->setFileName(QStringLiteral("C:\\MyPreciousFiles\\*.*"));
    LbFileDest->setFileName(QStringLiteral("A Zip or Exe archive file"));
    // The icon is loaded only when Image3 has no picture yet; a later call keeps the one already
    // there.
    if (Image3->pixmap().isNull())
        LoadCustomIcon(QString(), 3, Image3);
}

void TForm1::setFormWidth(int width)
{
    // The height is always kFormHeight, 217; setFixedSize also stops the user from resizing the
    // form.
    setFixedSize(width, kFormHeight);
}

int TForm1::narrowWidth() const { return PnFormat->x(); }
int TForm1::wideWidth() const { return PnFormat->x() + PnFormat->width() + 15; }

void TForm1::WidenForm() { setFormWidth(wideWidth()); }

void TForm1::LargeForm()
{
    // F9's toggle: a form wider than PnFormat's left edge shrinks to that edge, and any other
    // widens to include PnFormat plus 15 pixels.
    setFormWidth(width() > narrowWidth() ? narrowWidth() : wideWidth());
}

// ---- path field ----

bool TForm1::ComboPathAcceptsChar(QChar c)
{
    static const QString signs = QStringLiteral(" !#$&*-:\\_~@");
    // Backspace, carriage return, ASCII letters, digits and the listed signs pass; '.', '/' and
    // accented letters, for example, are refused.
    return c == u'\b' || c == u'\r' || signs.contains(c) || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')
        || (c >= u'a' && c <= u'z');
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Runs first, so a command key pressed in any control of the window is consumed before the
    // path field checks it.
    if (commandEvent(watched, event))
        return true;
    // A user at the desk keeps the window open: the countdown starts again.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this)
        mainUnit().autoCloseCounter = 0;
    if (watched == ComboPath->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter is swallowed here, so the editable combo box does not insert the text by
            // itself; comboPathEnter adds it instead.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                comboPathEnter();
                return true;
            }
            // Keys without text, such as the arrows, pass unchecked; only the first character of a
            // key's text is tested.
            const QString text = key->text();
            if (!text.isEmpty() && !ComboPathAcceptsChar(text.at(0)))
                return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // Ctrl with a double click refills the field with the drive roots; a plain double
            // click does nothing more.
            ComboPathDblClick(static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::comboPathEnter()
{
    // When perms.n is unset, Enter does nothing at all, not even adding the trailing backslash.
    if (!perms.n)
        return;
    // "D:\Data" becomes "D:\Data\" before the folder is created and the entry is stored in the
    // history.
    if (!ComboPath->currentText().endsWith(u'\\'))
        ComboPath->setEditText(ComboPath->currentText() + u'\\');
    CreerRepertoire();
    kvr::AddNewComboItem(ComboPath);
    UpdateLbExplo();
}

void TForm1::ComboPathChange()
{
    QString text = ComboPath->currentText();
    // An empty field counts as "C:\" for the destination only; the field itself stays empty.
    if (text.isEmpty())
        text = QStringLiteral("C:\\");
    // For a bare root such as "C:\" (three characters), the caret goes to the end, so typing
    // continues after the backslash.
    if (text.contains(QStringLiteral(":\\")) && text.size() < 4)
        ComboPath->lineEdit()->setCursorPosition(int(ComboPath->currentText().size()));
    // "D:\Data" gives the destination "D:\Data\"; a text that already ends in a backslash is kept
    // as it is.
    queryJob->run.destination = text.endsWith(u'\\') ? text : text + u'\\';
    UpdateLbExplo();
}

void TForm1::ComboPathDblClick(bool ctrlHeld)
{
    if (ctrlHeld)
        kvr::FileComboWithDrives(ComboPath);
}

void TForm1::Bttn3DDelComboPathClick()
{
    // When perms.d is unset, the button only shows the deactivated hint.
    if (!perms.d) {
        setHint(Bttn3DDelComboPath, kFeatureDeactivated);
        return;
    }
    kvr::FileComboWithDrives(ComboPath);
}

void TForm1::SplitIt1Split(int newPos)
{
    // The controls move first; the position is written only when an INI is open, and a failed
    // write goes through writeSettings.
    placeSplit(newPos);
    if (platform::TIniFile* ini = mainUnit().ini.get())
        writeSettings([&] { settings::write(*ini, settings::general::mainprog::split, newPos); });
}

void TForm1::placeSplit(int newPos)
{
    // Worked example with newPos 197: the label and its bevel become 177 wide, the path field
    // starts at 217, the delete button sits at 202, the bar at 197, and the field fills PnExplo's
    // width minus 227.
    Lb3dExplo->resize(newPos - 20, Lb3dExplo->height());
    BvlExplo->resize(Lb3dExplo->width(), BvlExplo->height());
    ComboPath->move(newPos + 20, ComboPath->y());
    Bttn3DDelComboPath->move(ComboPath->x() - 15, Bttn3DDelComboPath->y());
    SplitIt1->move(newPos, SplitIt1->y());
    // Uses the label's new width, so this must come after the resize above.
    ComboPath->resize(PnExplo->width() - Lb3dExplo->width() - 50, ComboPath->height());
}

void TForm1::writeSettings(const std::function<void()>& write)
{
    try {
        write();
    } catch (const platform::IniWriteError& e) {
        // The exit status is set on every failure, but only the first one opens a message, so
        // repeated write failures do not stack dialogs.
        platform::Application::instance()->setExitStatus(platform::UnexpectedErrorExit);
        if (m_settingsErrorShown)
            return;
        m_settingsErrorShown = true;
        ask(QString::fromLocal8Bit(e.what()) + u'.', platform::MsgType::Error, platform::MsgButtons::Ok);
    }
}

void TForm1::UpdateLbExplo()
{
    const QString t = ComboPath->currentText();
    qint64 freeBytes = -1;
    if (!t.isEmpty()) {
        // The first character is taken as a drive letter: 'A' gives 1 and 'C' gives 3, while a
        // lowercase letter or any non-letter falls outside 1 to 26 and leaves no figure.
        const int drive = t.at(0).unicode() - 64;
        if (drive >= 1 && drive <= 26)
            freeBytes = platform::drives().freeBytes(t.at(0));
    }
    // Bytes are converted to megabytes and rounded: 5,767,168 bytes is 5.5, which shows as "( 6 Mo
    // )".
    const QString figure = freeBytes >= 0
        ? QStringLiteral("( ") + QString::number(std::llround(double(freeBytes) / 1048576.0)) + QStringLiteral(" Mo )")
        : QString();
    // Two to four characters show the free space for the first three, such as "C:\"; beyond four,
    // the folder's own size replaces it, and a single character leaves the label as it was.
    if (t.size() > 1)
        Lb3dExplo->setText(QStringLiteral("Free space on ") + t.left(3) + u' ' + figure);
    if (t.size() > 4)
        Lb3dExplo->setText(QStringLiteral("Occupy (") + kvr::getkb(kvr::TailleRepertoire(t, QStringLiteral("*.*")))
                           + u')');
    setHint(Lb3dExplo, Lb3dExplo->text());
}

void TForm1::Lb3dExploClick() { OpenExplorer(true); }

void TForm1::OpenExplorer(bool withLog)
{
    // When perms.e is unset, only the hint is shown: no folder is made and nothing is started.
    if (!perms.e) {
        setHint(Lb3dExplo, kFeatureDeactivated);
        return;
    }
    const QString path = ComboPath->currentText();
    // May ask to create the folder first; a refused or failed creation still goes on to the
    // launch.
    CreerRepertoire();
    // With the seam unset nothing starts, but the open is still logged when withLog is true.
    if (WinExecAndWait32)
        WinExecAndWait32(QStringLiteral("explorer.exe /e,/idlist,/root,") + path, platform::sw::Maximize, false);
    if (withLog)
        Log(QStringLiteral("-Open explorer : ") + path);
}

void TForm1::formatDone(int result)
{
    // Any nonzero result, including -1 for an unset FormatDisk, is logged as errors.
    Log(result == 0 ? QStringLiteral("-Format a disk ---> OK ") : QStringLiteral("-Format a disk ---> ERRORS !"));
}

void TForm1::Bttn3DForDskClick()
{
    if (!perms.f) {
        setHint(Bttn3DForDsk, kFeatureDeactivated);
        return;
    }
    // Always formats drive A, and the field is pointed at "A:\" whatever the outcome.
    formatDone(FormatDisk ? FormatDisk(QStringLiteral("kelvaris.exe"), QChar(u'A')) : -1);
    ComboPath->setEditText(QStringLiteral("A:\\"));
    UpdateLbExplo();
}

void TForm1::Bttn3dForZipClick()
{
    if (!perms.f) {
        setHint(Bttn3dForZip, kFeatureDeactivated);
        return;
    }
    // A blank letter means no drive was found; the format is still called with it, but the field
    // is left alone.
    const QChar letter = FindZip100Drive ? FindZip100Drive() : QChar(u' ');
    formatDone(FormatDisk ? FormatDisk(QStringLiteral("kelvaris.exe"), letter) : -1);
    if (letter != u' ')
        ComboPath->setEditText(QString(letter) + QStringLiteral(":\\"));
    UpdateLbExplo();
}

void TForm1::CreerRepertoire()
{
    const QString path = ComboPath->currentText();
    if (!perms.n) {
        setHint(ComboPath, kFeatureDeactivated);
        return;
    }
    // Existing folders, and texts under four characters such as "C:\", need nothing.
    if (platform::directoryExists(path) || path.size() < 4)
        return;
    if (ask(QStringLiteral("[ ") + path + QStringLiteral(" ] ") + QStringLiteral("Create this directory ?"),
            platform::MsgType::Warning, platform::MsgButtons::YesNo)
        == platform::MsgResult::No)
        return;
    // The log line carries the time stamp and whether forceDirectories succeeded.
    const QString stamp = backup::DateTimeToStr(Now());
    Log(stamp + backup::createDirLine(path, platform::forceDirectories(path)));
}

// ---- job display ----

QPoint TForm1::PutMouseOnControl(QWidget* control)
{
    // The control's position counts as a point of this window's client area, whatever its parent.
    const QPoint local(int(control->x() + control->width() * 0.5), int(control->y() + control->height() * 0.5));
    // For a control at (10, 20) sized 81 by 30, 10 + 40.5 truncates to 50 and 20 + 15 gives 35;
    // that point is mapped to the screen, and the cursor is placed there.
    const QPoint global = mapToGlobal(local);
    QCursor::setPos(global);
    return global;
}

void TForm1::GifImageShow(const QString& fileName, bool animate)
{
    // Backslashes become slashes, and the name is taken relative to the program folder.
    const QString path = QDir(platform::programFolder()).filePath(QString(fileName).replace(u'\\', u'/'));
    // With the Gif item unchecked, no picture is loaded and gifAnimate keeps its value.
    if (!Gif->isChecked())
        return;
    QFile f(path);
    // A file that exists but cannot be opened is skipped like a missing one; the file is opened
    // only as a check.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    f.close();
    gifAnimate = animate;
    Image1->loadPicture(path, animate);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only shows the program makes, not those the window system sends, centre the window and
    // reload the icon.
    if (event->spontaneous())
        return;
    // Centred on the screen when first shown, in the width the start-up chose.
    if (m_centreOnShow) {
        m_centreOnShow = false;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    FormShow();
}

void TForm1::FormShow()
{
    // 9999 means no icon was chosen, so the index becomes 1 for a self-extractor job and 0
    // otherwise.
    if (job.iconIndex == QStringLiteral("9999"))
        job.iconIndex = queryJob->run.options.sfx ? QStringLiteral("1") : QStringLiteral("0");
    bool isNumber = false;
    const int index = job.iconIndex.toInt(&isNumber);
    // A non-numeric index falls back to 0.
    LoadCustomIcon(job.iconFile, isNumber ? index : 0, Image2);
}

void TForm1::edTypeboiteIntChange()
{
    bool isNumber = false;
    // "2" checks only CbOkEsc; text that is not 1, 2 or 3 leaves all three boxes as they were.
    const int kind = edTypeboiteInt->text().toInt(&isNumber);
    if (!isNumber || kind < 1 || kind > 3)
        return;
    CbOk->setChecked(kind == 1);
    CbOkEsc->setChecked(kind == 2);
    CbYesNo->setChecked(kind == 3);
}

void TForm1::ListBox1Click()
{
    const QListWidgetItem* selected = ListBox1->currentItem();
    if (!selected || !selected->isSelected())
        return;
    const QString line = selected->text();
    // For a query-file dispatch, the line becomes the chosen application folder and the answer is
    // stored, with Ok meaning chosen; for any other start the line is only shown.
    if (classifyArgument(firstArgument(), arguments.size() > 1) == Dispatch::QueryFile) {
        job.patchExeKvr = line;
        const platform::MsgResult answer =
            ask(line + QStringLiteral("\rAbove path selected. \r\rOk to continue, Esc to change."),
                platform::MsgType::Information, platform::MsgButtons::OkCancel);
        mainUnit().applicationFolderChosen = answer == platform::MsgResult::Ok;
    } else {
        ask(line, platform::MsgType::Information, platform::MsgButtons::Ok);
    }
}

void TForm1::Log(const QString& line)
{
    // A text beginning with CR LF gives an empty line, then the text.
    // The view cannot tell an empty log from one empty line: the flag does.
    const QStringList parts = line.split(QStringLiteral("\r\n"));
    for (const QString& part : parts) {
        // The first line of a log not yet started replaces the view's whole text.
        if (!m_logStarted)
            memolog->setPlainText(part);
        else if (memolog->document()->isEmpty())  // one empty line, which appending would reuse
            memolog->setPlainText(u'\n' + part);
        else
            memolog->appendPlainText(part);
        m_logStarted = true;
    }
    // The file follows line by line, so that a run that never reaches its quit (a question nobody
    // answers, a crash, a kill) still leaves its log. Lines are appended to the file as it is
    // then, never written back whole: another run may be writing its own lines into it.
    m_logUnwritten << parts;
    // With SaveLog unchecked, the lines stay pending until writeLogFile is called, as ViewLogClick
    // and DelLogClick do.
    if (SaveLog->isChecked())
        writeLogFile();
}

bool TForm1::writeLogFile()
{
    const MainUnit& unit = mainUnit();
    // An unset log path, or nothing pending, counts as success.
    if (unit.logPath.isEmpty() || m_logUnwritten.isEmpty())
        return true;
    // On failure the pending lines are kept and m_logError says why; the next call retries all of
    // them in order.
    if (!backup::appendLogFile(unit.logPath, m_logUnwritten, &m_logError))
        return false;
    m_logUnwritten.clear();
    return true;
}

void TForm1::setLogLines(const QStringList& lines)
{
    memolog->setPlainText(lines.join(u'\n'));
    // An empty list leaves the log not started, so the next Log line replaces the view's text.
    m_logStarted = !lines.isEmpty();
}

QStringList TForm1::logLines() const
{
    // A log that was never started gives no lines, rather than one empty line.
    if (!m_logStarted)
        return {};
    return memolog->toPlainText().split(u'\n');
}

platform::MsgResult TForm1::ask(const QString& text, platform::MsgType type, platform::MsgButtons buttons)
{
    // Questions go through m_dialogQuestions, with no caption, over this window.
    return m_dialogQuestions.messageBox(text, QString(), type, buttons);
}

QString TForm1::firstArgument() const
{
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

} // namespace kvr::mainprog
