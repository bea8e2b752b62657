/*
 * Builds and runs the archive window. The constructor reads the explorer INI, wires the controls
 * and opens the archive that archiveOpening derives from the first argument, reading its directory
 * on a worker thread before listing it. Entries go into an ArchiveModel shown through an
 * ArchiveSortModel, so every row index from the grid is mapped to the source model before use. The
 * add, delete and conversion operations build requests from the controls, hand them to m_job and
 * relist, while the form answers the job's questions, messages, password prompts and progress
 * through its ArchiveReport methods. An application-wide event filter handles Escape, the keypad
 * minus and icon edits, and Lb3QuitClick saves the settings before closing.
 */
#include "explorer/MainForm.h"

#include "ui_MainForm.h"

#include "explorer/ArchiveListing.h"
#include "explorer/ArchiveModel.h"
#include "explorer/ExplCommandLine.h"
#include "explorer/ExplHelp.h"
#include "explorer/ExplSettings.h"
#include "package/ComboIniStock.h"
#include "package/controls/CheckGroupBox.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/controls/LoadIcon.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/Sections.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "zip/core/StubSettings.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace kvr::explorer {

using namespace kvr::platform;
namespace explo = settings::explo;
namespace history = settings::history;

namespace {

// What the destination boxes accept from the keyboard: letters, digits, the blank and
// @ ! # $ & * - : \ _ ~ (no dot, no quote, nothing beyond ASCII, nothing pasted otherwise).
const QRegularExpression kPathKeys(QStringLiteral("[A-Za-z0-9 @!#$&*\\-:\\\\_~]*"));

// Ties one grid column to its hide action in the menu (a pointer to the Ui member) and to the INI
// flag that remembers it, so reading, toggling and refitting all walk the same table.
struct HideItem {
    int column;
    QAction* Ui::TMainForm::*action;
    const settings::FlagKey* key;
};

// Four columns can be hidden: date, rate, size before and size after; the Files, Path and Type
// columns are not in this table.
const HideItem kHideItems[] = {
    {ColDate, &Ui::TMainForm::MasquerDates1, &explo::md},
    {ColRate, &Ui::TMainForm::MasquerTxComp1, &explo::mt},
    {ColBefore, &Ui::TMainForm::MasquerTailleavant1, &explo::mb},
    {ColAfter, &Ui::TMainForm::MasquertailleAprs1, &explo::ma},
};

// Two check boxes that are always opposite.
void pairOpposite(QCheckBox* a, QCheckBox* b)
{
    // Each side blocks the other's signals while setting it, so one click changes both boxes once
    // with no bounce back; checking either box unchecks the other, and unchecking it checks the
    // other.
    QObject::connect(a, &QCheckBox::toggled, b, [b](bool on) {
        const QSignalBlocker block(b);
        b->setChecked(!on);
    });
    QObject::connect(b, &QCheckBox::toggled, a, [a](bool on) {
        const QSignalBlocker block(a);
        a->setChecked(!on);
    });
}

// A run-time button shows itself pressed once its command has returned, and stays so.
void showPressed(THemisphereButton* button) { button->setInnerBevel(THemisphereButton::hbLowered); }

// Encodes the icon as a single 32 by 32 ICO image in memory, so an icon holding other sizes keeps
// only this one.
QByteArray icoBytes(const QIcon& icon)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(32, 32).save(&buffer, "ICO");
    return out;
}

} // namespace

TMainForm::TMainForm(const QString& argument, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , m_argument(argument)
    , m_iniPath(explorerIniPath())
    , m_ini(m_iniPath)
{
    ui->setupUi(this);
    applyHints(this);
    // The boxes' controls exist only now: they take the state of their box's caption.
    for (TCheckGroupBox* box : {ui->GbMsgSfx, ui->CbRunAFile})
        box->setChecked(box->Checked());
    ui->ProgressBar1->hide();
    // The grid shows the sort proxy, never the model directly, so grid rows must go through
    // mapToSource.
    m_model = new ArchiveModel(this);
    m_sort = new ArchiveSortModel(this);
    m_sort->setSourceModel(m_model);
    ui->StringGrid1->setModel(m_sort);
    QHeaderView* header = ui->StringGrid1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    // A click on a header goes to StringGrid1ClickSort, which keeps its own column and direction.
    connect(header, &QHeaderView::sectionClicked, this, &TMainForm::StringGrid1ClickSort);
    connect(m_model, &ArchiveModel::filled, this, &TMainForm::onListed);

    for (QComboBox* box : {ui->ComboExtractPath, ui->ComboDefDirExtr})
        box->lineEdit()->setValidator(new QRegularExpressionValidator(kPathKeys, box));

    // Settings are read before connectControls, so loading the saved values triggers none of the
    // handlers that update the extraction folder or write the INI.
    readSettings();
    connectControls();
    // The filter is installed on the whole application, so key presses reach eventFilter before
    // any control of the window handles them; the label gets its own filter for double clicks.
    qApp->installEventFilter(this);
    ui->LbDestExtract->installEventFilter(this);

    ui->EDCmdLn->setText(QStringLiteral("Double click on file to run after extraction."));
    // The extraction folder starts as the box's text as loaded; later edits store it through
    // AppendSlash.
    m_extractionFolder = ui->ComboExtractPath->currentText();

    // archiveOpening picks the page, an optional picture and the archive path from the argument
    // alone.
    const ArchiveOpening opening = archiveOpening(argument);
    ui->PageControl1->setCurrentIndex(static_cast<int>(opening.page));
    if (!opening.picture.isEmpty())
        showPicture(opening.picture);
    loadDefaultIcon();
    // Without an argument the job is opened through the one-argument Open and the listing is set
    // empty; with one, openArchive reads the directory in the background.
    if (argument.isEmpty()) {
        m_job.Open(opening.archivePath);
        showArchiveName();
        m_model->setEntries({});
    } else {
        openArchive(opening.archivePath);
    }
}

TMainForm::~TMainForm()
{
    // The application-wide filter is removed first, so no later event reaches this form while it
    // is destroyed; then the zip and unzip libraries are unloaded.
    qApp->removeEventFilter(this);
    m_job.ZipMaster1().Unload_Zip_Dll();
    m_job.ZipMaster1().Unload_Unz_Dll();
}

void TMainForm::readSettings()
{
    // Position and width come from the INI; the height stays as the layout built it.
    move(settings::read(m_ini, explo::left), settings::read(m_ini, explo::top));
    // A width of 0 (no key yet) leaves the window the narrowest its layout allows.
    resize(std::max(settings::read(m_ini, explo::width), minimumSizeHint().width()), height());
    // Each hide action takes its saved flag; the columns themselves follow in fitColumns once an
    // archive is listed.
    for (const HideItem& item : kHideItems)
        (ui.get()->*item.action)->setChecked(settings::read(m_ini, *item.key));
    ui->formTop->setChecked(settings::read(m_ini, explo::ftop));
    ui->CBExploExtr->setChecked(settings::read(m_ini, explo::exploextr));
    ui->CbMsgExtract->setChecked(settings::read(m_ini, explo::msg));
    ui->UpTxComp->setValue(settings::read(m_ini, explo::level));
    // The three history boxes are filled from their INI sections; Lb3QuitClick writes them back.
    LoadCombo(ui->ComboExtractPath, m_iniPath, history::HistoryExtrDir);
    LoadCombo(ui->ComboTitre, m_iniPath, history::titres);
    LoadCombo(ui->ComboDefDirExtr, m_iniPath, history::HistorySfxExtract);
    // The stay-on-top flag is applied at once, before the window is shown.
    setTopmost(ui->formTop->isChecked());
}

void TMainForm::connectControls()
{
    // The page's buttons and the side column.
    connect(ui->Bttn3dAdd, &QPushButton::clicked, this, &TMainForm::CliCBtn3dAdd);
    connect(ui->Bttn3dDel, &QPushButton::clicked, this, &TMainForm::CliCBtn3dDel);
    connect(ui->Bttn3dExtr, &QPushButton::clicked, this, &TMainForm::CliCBtn3dExtr);
    connect(ui->Bttn3dEXE, &QPushButton::clicked, this, &TMainForm::ClicBtn3dEXE);
    connect(ui->Bttn3dZIP, &QPushButton::clicked, this, &TMainForm::ClicBtn3dZIP);
    connect(ui->Lb3dTest, &TDRLabel::clicked, this, &TMainForm::Btn3DTESTClick);
    connect(ui->Btn3DTEST, &QToolButton::clicked, this, &TMainForm::Btn3DTESTClick);
    connect(ui->Lb3Quit, &TDRLabel::clicked, this, &TMainForm::Lb3QuitClick);
    connect(ui->Btt3DQuitter, &QToolButton::clicked, this, &TMainForm::Lb3QuitClick);
    connect(ui->Lb3dAIDE, &TDRLabel::clicked, this, &TMainForm::Lb3dAIDEClick);
    connect(ui->Btt3DAide, &QToolButton::clicked, this, &TMainForm::Lb3dAIDEClick);

    // Extraction chooses all files or the selection, and adding chooses files or a folder: each
    // pair behaves as one switch.
    pairOpposite(ui->CBAllFiles, ui->CBSelectedFiles);
    pairOpposite(ui->CBFileAdd, ui->CBFolderAdd);

    // The column menu and the window's place.
    connect(ui->StringGrid1, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { ui->PopGridMenu->popup(ui->StringGrid1->viewport()->mapToGlobal(at)); });
    for (const HideItem& item : kHideItems) {
        // A hide action hides or shows and refits its column and saves its flag at once, unlike
        // the settings Lb3QuitClick saves on leaving.
        connect(ui.get()->*item.action, &QAction::triggered, this, [this, item](bool hidden) {
            applyHiddenColumn(item.column, hidden);
            settings::write(m_ini, *item.key, hidden);
        });
    }
    // Stay-on-top is applied and saved at once as well.
    connect(ui->formTop, &QAction::triggered, this, [this](bool on) {
        setTopmost(on);
        settings::write(m_ini, explo::ftop, on);
    });

    // The destination boxes.
    connect(ui->ComboExtractPath, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Every change of the extraction box's text, typed or set, updates the folder used for
        // extraction.
        m_extractionFolder = AppendSlash(text);
    });
    // Return in either box adds its text to the box's list, which SaveCombo writes as history on
    // quitting.
    for (QComboBox* box : {ui->ComboExtractPath, ui->ComboDefDirExtr})
        connect(box->lineEdit(), &QLineEdit::returnPressed, box, [box] { AddNewComboItem(box); });
    connect(ui->Bttn3dBrowseFolder, &QToolButton::clicked, this, [this] {
        const auto chosen = Dialogs::browseFolder(QString(), m_extractionFolder, this);
        m_extractionFolder = chosen ? AppendSlash(*chosen) : QStringLiteral("C:\\");
        const QSignalBlocker block(ui->ComboExtractPath);
        ui->ComboExtractPath->setEditText(m_extractionFolder);
        AddNewComboItem(ui->ComboExtractPath);
    });
    // Clearing the history also resets the text to C:\, which through currentTextChanged becomes
    // the extraction folder.
    connect(ui->Bttn3DDelComboExtractPath, &QToolButton::clicked, this, [this] {
        ui->ComboExtractPath->clear();
        ui->ComboExtractPath->setEditText(QStringLiteral("C:\\"));
    });
    connect(ui->Bttn3dBrowseDefExtract, &QToolButton::clicked, this, [this] {
        const auto chosen = Dialogs::browseFolder(QString(), ui->ComboDefDirExtr->currentText(), this);
        ui->ComboDefDirExtr->setEditText(chosen ? AppendSlash(*chosen) : QStringLiteral("C:\\"));
        AddNewComboItem(ui->ComboDefDirExtr);
    });
    connect(ui->Bttn3dDelDefDirExtract, &QToolButton::clicked, this, [this] {
        ui->ComboDefDirExtr->clear();
        ui->ComboDefDirExtr->setEditText(QStringLiteral("C:\\"));
    });

    // The self-extractor's pages.
    connect(ui->StringGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The double-clicked row is mapped from the sort proxy to the model; an empty stored name
        // leaves the command unchanged.
        const QString stored = m_model->storedName(m_sort->mapToSource(index).row());
        if (stored.isEmpty())
            return;
        // The name as stored, one word however many blanks it holds.
        ui->EDCmdLn->setText(stored);
        // The command kept for the self-extractor is what zipcore::commandWord makes of the stored
        // name behind "><", while the box shows the stored name itself.
        m_commandToRun = QString::fromStdString(zipcore::commandWord((QStringLiteral("><") + stored).toStdString()));
    });
    const QList<QCheckBox*> buttons = {ui->CbOk, ui->CbOkEsc, ui->CbYesNo};
    // The three answer boxes are exclusive but may all be off: checking one clears the other two
    // with their signals blocked, and unchecking clears nothing. Example: checking CbYesNo while
    // CbOk is on turns CbOk off.
    for (QCheckBox* box : buttons) {
        connect(box, &QCheckBox::toggled, this, [box, buttons](bool on) {
            if (!on)
                return;
            for (QCheckBox* other : buttons) {
                if (other != box) {
                    const QSignalBlocker block(other);
                    other->setChecked(false);
                }
            }
        });
    }
    connect(ui->BrowseIco, &QToolButton::clicked, this, &TMainForm::BrowseIcoClick);
    // Changing the index reloads the icon from the file named in IconEdit.
    connect(ui->IconIndexEdit, &QSpinBox::valueChanged, this,
            [this](int index) { loadIcon(ui->IconEdit->text(), index); });
    connect(ui->Lb3dDefautIco, &TDRLabel::clicked, this, &TMainForm::loadDefaultIcon);
    // IconEdit's key presses pass through eventFilter, which reloads the icon when the text names
    // an existing file.
    ui->IconEdit->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// ArchiveReport

MsgResult TMainForm::ask(const QString& text, const QString& caption, MsgType type, MsgButtons buttons)
{
    // Dialogs get the form as parent only once it is visible, so questions asked while the
    // constructor opens the archive come up on their own.
    return Dialogs::messageBox(text, caption, type, buttons, isVisible() ? this : nullptr);
}

void TMainForm::tell(const QString& text, const QString& caption)
{
    // An empty caption uses the plain message; a caption goes to an information box with that
    // caption and no parent.
    if (caption.isEmpty())
        Dialogs::showMessage(text, isVisible() ? this : nullptr);
    else
        Dialogs::messageBox(text, caption, MsgType::Information, MsgButtons::Ok);
}

std::optional<QString> TMainForm::password(const QString& caption, const QString& prompt)
{
    return Dialogs::inputBox(caption, prompt, QString(), true, isVisible() ? this : nullptr);
}

void TMainForm::progress(bool visible, int position)
{
    ui->ProgressBar1->setVisible(visible);
    ui->ProgressBar1->setValue(position);
}

void TMainForm::minimizeApplication() { showMinimized(); }

// ---------------------------------------------------------------------------------------------
// Listing and sorting

void TMainForm::showArchiveName()
{
    ui->lb3dZipFileName->setFileName(m_job.ZipFileName());
    const QString comment = m_job.comment();
    // A comment shorter than two characters, empty or a single character, counts as none.
    setHint(ui->lb3dZipFileName, comment.size() < 2 ? QStringLiteral("NO comment in this archive.") : comment);
}

void TMainForm::openArchive(const QString& archivePath)
{
    // A directory of many entries takes a second or more to read: the window shows meanwhile.
    ui->lb3dZipFileName->setFileName(archivePath);
    m_model->setPending();
    setReading(true);
    // The watcher belongs to the form; its finished handler runs on the form's thread, opens the
    // job with the read directory, re-enables the operations and lists the entries, and the
    // watcher is deleted later.
    auto* watcher = new QFutureWatcher<zip::TZipMaster::DirectoryRead>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, archivePath] {
        watcher->deleteLater();
        m_job.Open(archivePath, watcher->result());
        setReading(false);
        showArchiveName();
        listArchive();
    });
    // ArchiveJob::directoryReader gives the work to a thread-pool thread, so the window keeps
    // responding while a large directory is read.
    watcher->setFuture(QtConcurrent::run(ArchiveJob::directoryReader(archivePath)));
}

void TMainForm::setReading(bool reading)
{
    // m_reading also refuses drops and the keypad minus while the read runs.
    m_reading = reading;
    // The operations wait for the archive to be known; the settings can be changed meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Bttn3dAdd, ui->Bttn3dDel, ui->Bttn3dExtr, ui->Bttn3dEXE,
                                                      ui->Bttn3dZIP, ui->Lb3dTest, ui->Btn3DTEST})
        w->setEnabled(!reading);
}

void TMainForm::listArchive()
{
    // Unsorted while the rows arrive; sorted once they are all there.
    m_sort->sort(-1);
    m_model->setEntries(m_job.entries());
}

void TMainForm::onListed()
{
    sortGrid();
    // An empty archive signals listed without selecting a row, fitting columns or setting a hint,
    // so the grid keeps its previous hint.
    if (m_model->entries().isEmpty()) {
        Q_EMIT listed();
        return;
    }
    ui->StringGrid1->setCurrentIndex(m_sort->index(0, 0));
    fitColumns();
    // The hint combines the model's totals, today's date and the archive file's size.
    const QString hint = listingHint(m_model->totals(), QDate::currentDate(), fileSize(m_job.ZipFileName()));
    setHint(ui->StringGrid1, hint);
    Q_EMIT listed();
}

void TMainForm::sortGrid()
{
    const Qt::SortOrder order = m_descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sort->sort(m_sortColumn, order);
    ui->StringGrid1->horizontalHeader()->setSortIndicator(m_sortColumn, order);
}

void TMainForm::StringGrid1ClickSort(int column)
{
    // Each click flips the direction whatever column is clicked, so moving to another column also
    // reverses the order; with no entries the column and direction are only stored, and the next
    // onListed applies them.
    m_descending = !m_descending;
    m_sortColumn = column;
    if (m_model->entries().isEmpty())
        return;
    sortGrid();
}

void TMainForm::fitColumns()
{
    // The Files column always fits its content; each hideable column is hidden or fitted according
    // to its menu action.
    ui->StringGrid1->resizeColumnToContents(ColFiles);
    for (const HideItem& item : kHideItems)
        applyHiddenColumn(item.column, (ui.get()->*item.action)->isChecked());
}

void TMainForm::applyHiddenColumn(int column, bool hidden)
{
    ui->StringGrid1->setColumnHidden(column, hidden);
    if (!hidden)
        ui->StringGrid1->resizeColumnToContents(column);
}

QList<zip::ZipDirEntry> TMainForm::selectedEntries() const
{
    QList<int> rows;
    // Selected proxy rows are sorted so the entries come in displayed order, then each is mapped
    // to its model row; a row with no entry is skipped.
    for (const QModelIndex& index : ui->StringGrid1->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<zip::ZipDirEntry> entries;
    for (const int row : std::as_const(rows))
        if (const zip::ZipDirEntry* e = m_model->entryAt(m_sort->mapToSource(m_sort->index(row, 0)).row()))
            entries << *e;
    return entries;
}

void TMainForm::setTopmost(bool topmost)
{
    const bool shown = isVisible();
    // Changing a window flag hides a visible window in Qt, so the window is shown again if it was
    // shown before.
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (shown)
        show();
}

void TMainForm::showPicture(const QString& fileName)
{
    // A missing picture leaves the image empty.
    ui->Image1->loadPicture(platform::programFolder() + u'/' + fileName, true);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Only a window opened with an argument sets the Path column to 300 pixels and refits the Type
    // column on each resize.
    if (m_argument.isEmpty())
        return;
    ui->StringGrid1->setColumnWidth(ColPath, 300);
    ui->StringGrid1->resizeColumnToContents(ColType);
}

// ---------------------------------------------------------------------------------------------
// Keys and drops

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The window sees every key of its controls first.
        if (widget && widget->window() == this && QApplication::activeModalWidget() == nullptr) {
            // Escape anywhere in the window acts as Quit, saving the settings, and is consumed.
            if (key->key() == Qt::Key_Escape) {
                Lb3QuitClick();
                return true;
            }
            // The list's delete key, for the list alone: typed into a text field it is text. The
            // key goes on to the list as well (and to its parents when it ignores it, which is not
            // a second press).
            const bool inList = widget == ui->StringGrid1 || ui->StringGrid1->isAncestorOf(widget);
            // m_minusPress holds the press already acted on: as the event propagates, the filter
            // sees the same event again for each parent, and the comparison keeps it to one
            // delete; the release clears it for the next press.
            if (inList && key->key() == Qt::Key_Minus && (key->modifiers() & Qt::KeypadModifier) && event != m_minusPress
                && !m_reading) {
                m_minusPress = event;
                CliCBtn3dDel();
            }
        }
        // Any key pressed in IconEdit reloads the icon when its text names an existing file; the
        // filter runs before the key is applied, so the text checked is the one before this key.
        if (watched == ui->IconEdit && fileExists(ui->IconEdit->text()))
            loadIcon(ui->IconEdit->text(), ui->IconIndexEdit->value());
    }
    if (event->type() == QEvent::KeyRelease)
        m_minusPress = nullptr;
    // Double-clicking the destination label calls FileComboWithDrives on the extraction box.
    if (watched == ui->LbDestExtract && event->type() == QEvent::MouseButtonDblClick)
        FileComboWithDrives(ui->ComboExtractPath);
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Drops are offered only for URLs, and not while a directory is read.
    if (event->mimeData()->hasUrls() && !m_reading)
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Non-local URLs are skipped; a drop holding none still relists the archive.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    dropPaths(paths);
}

void TMainForm::dropPaths(const QStringList& linuxPaths)
{
    for (const QString& path : linuxPaths) {
        // A path with no Windows form is added as given, and a folder gets AppendSlash and *.* so
        // all its files are added; each path goes through its own ZipAdd, which relists after
        // each, and the list is refreshed once more at the end.
        QString dos = dosPath(path);
        if (dos.isEmpty())
            dos = path;
        if (QFileInfo(path).isDir())
            dos = AppendSlash(dos) + QStringLiteral("*.*");
        ZipAdd(dos);
    }
    listArchive();
}

// ---------------------------------------------------------------------------------------------
// Operations

void TMainForm::ZipAdd(const QString& spec)
{
    AddRequest request;
    // The request copies the add page's confirmation, level, sub-folder and path options at the
    // moment of the call.
    request.confirm = ui->CBaskAdd->isChecked();
    request.level = ui->UpTxComp->value();
    request.subDirs = ui->CbSubDir->isChecked();
    request.pathNames = ui->CbPath->isChecked();
    // The wait cursor shows over the grid only while the add call runs.
    ui->StringGrid1->setCursor(Qt::WaitCursor);
    m_job.ZipAdd(spec, request);
    ui->StringGrid1->unsetCursor();
    listArchive();
}

std::optional<QString> TMainForm::openFileDialog(const QString& initialDir, const QString& filter)
{
    return Dialogs::openFile(m_fileDialogTitle, initialDir, filter, this, [this](const QString&) {
        // The dialog's own initial folder is left empty (it opens where the process is), so the
        // title is the text alone.
        m_fileDialogTitle = QStringLiteral("Choose a file or a directory");
    });
}

void TMainForm::CliCBtn3dAdd()
{
    // In file mode the dialog starts at the current folder's Windows form, and the button looks
    // pressed even when the dialog is cancelled; in folder mode a cancel returns without that.
    if (ui->CBFileAdd->isChecked()) {
        const auto file = openFileDialog(dosPath(QDir::currentPath()), QStringLiteral("All files (*)"));
        if (file)
            ZipAdd(*file);
        showPressed(ui->Bttn3dAdd);
        return;
    }
    const auto folder = Dialogs::browseFolder(QString(), QString(), this);
    if (!folder)
        return;
    // A chosen folder is added through AppendSlash and *.*, so all of its files go in.
    ZipAdd(AppendSlash(*folder) + QStringLiteral("*.*"));
    showPressed(ui->Bttn3dAdd);
}

void TMainForm::CliCBtn3dDel()
{
    // The selected entries are deleted, with a question first when CbAskDel is checked, and the
    // archive is relisted.
    m_job.Delete(selectedEntries(), ui->CbAskDel->isChecked());
    listArchive();
    showPressed(ui->Bttn3dDel);
}

void TMainForm::CliCBtn3dExtr()
{
    ExtractRequest request;
    request.folder = m_extractionFolder;
    request.allFiles = ui->CBAllFiles->isChecked();
    // With all files chosen, the selection is ignored and an empty list is sent.
    request.selected = request.allFiles ? QList<zip::ZipDirEntry>() : selectedEntries();
    request.restorePathNames = ui->CBUsePathName->isChecked();
    request.overwrite = ui->CBOverWrite->isChecked();
    request.endMessage = ui->CbMsgExtract->isChecked();
    request.openFolder = ui->CBExploExtr->isChecked();
    ui->TabExtract->setCursor(Qt::WaitCursor);
    m_job.Extract(request);
    ui->TabExtract->unsetCursor();
    showPressed(ui->Bttn3dExtr);
}

void TMainForm::Btn3DTESTClick()
{
    // Testing leaves the listing as it is.
    ui->Lb3dTest->setCursor(Qt::WaitCursor);
    m_job.Test();
    ui->Lb3dTest->unsetCursor();
}

SfxRequest TMainForm::sfxRequest() const
{
    SfxRequest r;
    r.title = ui->ComboTitre->currentText();
    r.defaultDir = ui->ComboDefDirExtr->currentText();
    r.lockFileOptions = ui->CbAskFiles->isChecked();
    r.overwrite = ui->CBForceOverWrite->isChecked();
    r.successMessage = ui->CbSuccesMsg->isChecked();
    r.autoRun = ui->CbAutoRun->isChecked();
    // The run-a-file and message options come from their group boxes' Checked() state; the command
    // is the one set by the last double-click in the grid.
    r.runAFile = ui->CbRunAFile->Checked();
    r.commandToRun = m_commandToRun;
    r.icon = m_sfxIcon;
    r.message = ui->GbMsgSfx->Checked();
    r.messageText = ui->EdMsgSfx->text();
    r.okCancel = ui->CbOkEsc->isChecked();
    r.yesNo = ui->CbYesNo->isChecked();
    return r;
}

void TMainForm::ClicBtn3dEXE()
{
    // The conversion can change the archive's name, so the name, its hint and the listing are
    // refreshed.
    m_job.ClicBtn3dEXE(sfxRequest());
    showArchiveName();
    listArchive();
}

void TMainForm::ClicBtn3dZIP()
{
    // The same refresh follows the conversion from the ZIP button.
    m_job.ClicBtn3dZIP();
    showArchiveName();
    listArchive();
}

// ---------------------------------------------------------------------------------------------
// Icons of the new program

void TMainForm::loadIcon(const QString& file, int index)
{
    // Image and bytes are cleared first, so a missing file or an icon that cannot be extracted
    // leaves m_sfxIcon empty rather than holding the previous icon.
    ui->Image2->clear();
    m_sfxIcon.clear();
    const QString native = nativePath(file);
    if (native.isEmpty() || !QFileInfo(native).isFile())
        return;
    const QIcon icon = ExtractIcon(file, index);
    if (icon.isNull())
        return;
    ui->Image2->setPixmap(icon.pixmap(32, 32));
    // An icon file goes into the program as it is; an icon from a library as the sizes it holds.
    if (dosExtension(file).compare(QStringLiteral(".ico"), Qt::CaseInsensitive) == 0) {
        // An .ico file that cannot be opened keeps the preview but leaves m_sfxIcon empty.
        QFile f(native);
        if (f.open(QIODevice::ReadOnly))
            m_sfxIcon = f.readAll();
    } else {
        m_sfxIcon = icoBytes(icon);
    }
}

void TMainForm::loadDefaultIcon()
{
    // The default icon is default.ico in the program folder; when it is missing nothing is loaded
    // and m_sfxIcon keeps what it held.
    const QString file = CheminProg() + QStringLiteral("default.ico");
    if (fileExists(file))
        loadIcon(file, 0);
}

void TMainForm::BrowseIcoClick()
{
    m_fileDialogTitle.clear();
    const auto file = openFileDialog(QString(), QStringLiteral("All files with icons (*.ico *.dll *.exe *.cur *.ani *.icl *.ica)"));
    if (!file)
        return;
    ui->IconEdit->setText(*file);
    // An .ico file forces the index to 0 and locks it, while a library keeps the index editable;
    // the spin box's signal is blocked so this change does not load the icon a second time.
    const bool ico = dosExtension(*file).compare(QStringLiteral(".ico"), Qt::CaseInsensitive) == 0;
    const QSignalBlocker block(ui->IconIndexEdit);
    if (ico)
        ui->IconIndexEdit->setValue(0);
    ui->IconIndexEdit->setEnabled(!ico);
    loadIcon(*file, ui->IconIndexEdit->value());
    // Only an .ico file is also handed to the zip component straight away, as the bytes just read.
    if (ico)
        m_job.ZipMaster1().SetSFXIcon(m_sfxIcon);
}

// ---------------------------------------------------------------------------------------------
// Help and quitting

void TMainForm::Lb3dAIDEClick()
{
    // The help file is set to kelvaris.hlp in the program folder before the topic opens.
    Application::instance()->setHelpFile(CheminProg() + QStringLiteral("kelvaris.hlp"));
    showHelpTopic(this);
}

void TMainForm::Lb3QuitClick()
{
    // Quitting saves the position, width, level, the extraction options and the three histories;
    // the hide flags and stay-on-top were already saved when toggled.
    settings::write(m_ini, explo::top, y());
    settings::write(m_ini, explo::left, x());
    settings::write(m_ini, explo::width, width());
    settings::write(m_ini, explo::level, ui->UpTxComp->value());
    settings::write(m_ini, explo::exploextr, ui->CBExploExtr->isChecked());
    settings::write(m_ini, explo::msg, ui->CbMsgExtract->isChecked());
    SaveCombo(ui->ComboExtractPath, m_iniPath, history::HistoryExtrDir);
    SaveCombo(ui->ComboDefDirExtr, m_iniPath, history::HistorySfxExtract);
    SaveCombo(ui->ComboTitre, m_iniPath, history::titres);
    close();
}

} // namespace kvr::explorer
