/*
 * A dialog that builds a query's include and exclude lists from a folder tree and a file list
 * filtered by the mask combo box. Includes live in two lists kept row for row: SelectedList shows
 * each entry's visible text, SelectedList11 holds the text that is saved, which for a folder entry
 * carries the flag suffix built from the two check boxes. Duplicates are judged by text, ignoring
 * case. Once sorted, new includes go to their sorted row. The mask history is loaded from the
 * product INI when built and saved back on every close.
 */
#include "querymanager/Addunit.h"

#include "ui_Addunit.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/query/QueryFile.h"
#include "package/settings/Sections.h"
#include "platform/gui/Application.h"

#include <QLayout>

#include <algorithm>

namespace kvr::querymanager {

namespace history = settings::history;

TAddForm::TAddForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAddForm>())
{
    ui->setupUi(this);
    applyHints(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Must be set before the history load below reads it.
    iniFileName = CheminProg() + QLatin1String(settings::ProductIniName);

    ui->DirTree1->setDirectory(QStringLiteral("C:\\"));
    ui->FileListBox1->setDirectory(currentFolder());
    LoadCombo(ui->ComboWildCar, iniFileName, history::HWC);
    // The mask is applied after the history load, so the file list starts filtered by the combo
    // box's current text.
    ui->FileListBox1->setMask(ui->ComboWildCar->currentText());

    // Only a visible dialog shows the shared hint, so hints raised while it is hidden do not pile
    // into its status bar.
    connect(platform::Application::instance(), &platform::Application::hintChanged, ui->StatusBar1,
            [this](const QString& hint) {
                if (isVisible())
                    ui->StatusBar1->showMessage(hint);
            });
    connect(ui->DirTree1, &TDirTree::directoryChanged, this, &TAddForm::DirTree1Change);
    // With no file selected, the next add takes the folder with the mask rather than files.
    connect(ui->DirTree1, &QTreeWidget::itemClicked, this, [this] {
        ui->FileListBox1->clearSelection();
        ui->SelectedList->clearSelection();
        ui->ExcludeList->clearSelection();
    });
    connectComboChange(ui->ComboWildCar, this, &TAddForm::ComboWildCarChange);
    connect(ui->ComboWildCar->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(ui->ComboWildCar); });
    // Return adds even an empty text; leaving the field adds only a typed one.
    connect(ui->ComboWildCar->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!ui->ComboWildCar->currentText().isEmpty())
            AddNewComboItem(ui->ComboWildCar);
    });
    connect(ui->FileListBox1, &QListWidget::itemClicked, this, [this] {
        setHint(ui->AddFileBut, QStringLiteral("Backup selected files."));
        setHint(ui->ExcluBttn, QStringLiteral("DO NOT Backup selected files."));
    });
    connect(ui->AddFileBut, &QPushButton::clicked, this, &TAddForm::AddFileButClick);
    connect(ui->ExcluBttn, &QPushButton::clicked, this, &TAddForm::ExcluBttnClick);
    connect(ui->RemoveBut, &QPushButton::clicked, this, &TAddForm::RemoveButClick);
    connect(ui->SortBut, &QPushButton::clicked, this, &TAddForm::SortButClick);
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->SelectedList, &QListWidget::itemClicked, this, &TAddForm::SelectedListClick);
    connect(ui->ExcludeList, &QListWidget::itemClicked, this, &TAddForm::ExcludeListClick);
}

TAddForm::~TAddForm() = default;

QListWidget* TAddForm::SelectedList() const { return ui->SelectedList; }
QListWidget* TAddForm::SelectedList11() const { return ui->SelectedList11; }
QListWidget* TAddForm::ExcludeList() const { return ui->ExcludeList; }
QCheckBox* TAddForm::CbSubDir() const { return ui->CbSubDir; }
QCheckBox* TAddForm::CbPath() const { return ui->CbPath; }
QComboBox* TAddForm::ComboWildCar() const { return ui->ComboWildCar; }
QLineEdit* TAddForm::EdNameExe() const { return ui->EdNameExe; }
QLineEdit* TAddForm::EdPatchExe() const { return ui->EdPatchExe; }

namespace {

QStringList textsOf(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Makes the last row current and visible but not selected, so a following Remove does not take it;
// an empty list is left alone.
void showEnd(QListWidget* list)
{
    if (list->count() == 0)
        return;
    QListWidgetItem* last = list->item(list->count() - 1);
    list->setCurrentItem(last);
    last->setSelected(false);
    list->scrollToItem(last);
}

} // namespace

QStringList TAddForm::includeEntries() const { return textsOf(ui->SelectedList11); }
QStringList TAddForm::excludeEntries() const { return textsOf(ui->ExcludeList); }

void TAddForm::clearLists()
{
    ui->SelectedList->clear();
    ui->SelectedList11->clear();
    ui->ExcludeList->clear();
}

QString TAddForm::BuildEntryFlags() const { return entryFlagSuffix(ui->CbPath->isChecked(), ui->CbSubDir->isChecked()); }

QString TAddForm::currentFolder() const { return ui->DirTree1->Directory(); }

// Case-blind and linear: "C:\A.TXT" matches "c:\a.txt".
bool TAddForm::holds(const QListWidget* list, const QString& text) const
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// When sorted, the row is the first whose text sorts after `visible`; with rows "A" and "C", "b"
// goes to row 1. An equal text goes after its peers. Both lists get the same row so they stay
// paired.
void TAddForm::insertInclude(const QString& visible, const QString& saved)
{
    int row = ui->SelectedList->count();
    if (m_sorted)
        for (row = 0; row < ui->SelectedList->count(); ++row)
            if (ui->SelectedList->item(row)->text().compare(visible, Qt::CaseInsensitive) > 0)
                break;
    ui->SelectedList->insertItem(row, visible);
    ui->SelectedList11->insertItem(row, saved);
}

void TAddForm::addIncludeEntry(const QString& entry) { insertInclude(entryWithoutSuffix(entry), entry); }

void TAddForm::addExcludeEntry(const QString& entry) { ui->ExcludeList->addItem(entry); }

// An empty folder yields nothing and leaves `folderEntry` as the caller set it.
QStringList TAddForm::pickedEntries(bool& folderEntry)
{
    const QString folder = currentFolder();
    if (folder.isEmpty())
        return {};
    const QStringList files = ui->FileListBox1->selectedFileNames();
    folderEntry = files.isEmpty();
    if (folderEntry)
        return {folder + ui->ComboWildCar->currentText()};
    QStringList entries;
    for (const QString& name : files)
        entries << folder + name;
    // Clearing the file selection means the next click takes the folder and mask unless files are
    // chosen again.
    ui->FileListBox1->clearSelection();
    return entries;
}

void TAddForm::AddFileButClick()
{
    bool folderEntry = false;
    // Duplicates are checked against the visible texts, so the same folder and mask with other
    // flags is not added twice. Only folder entries get the flag suffix.
    for (const QString& entry : pickedEntries(folderEntry))
        if (!holds(ui->SelectedList, entry))
            insertInclude(entry, folderEntry ? entry + BuildEntryFlags() : entry);
    showEnd(ui->SelectedList);
}

void TAddForm::ExcluBttnClick()
{
    bool folderEntry = false;
    // Exclude entries are stored without flags.
    for (const QString& entry : pickedEntries(folderEntry))
        if (!holds(ui->ExcludeList, entry))
            ui->ExcludeList->addItem(entry);
    if (folderEntry)
        showEnd(ui->ExcludeList);
}

void TAddForm::RemoveButClick()
{
    // Walking from the last row back keeps the rows still to visit in place when one is taken out;
    // the twin row goes too, so the pair stays aligned.
    for (int row = ui->SelectedList->count() - 1; row >= 0; --row)
        if (ui->SelectedList->item(row)->isSelected()) {
            delete ui->SelectedList->takeItem(row);
            delete ui->SelectedList11->takeItem(row);
        }
    for (int row = ui->ExcludeList->count() - 1; row >= 0; --row)
        if (ui->ExcludeList->item(row)->isSelected())
            delete ui->ExcludeList->takeItem(row);
}

void TAddForm::SortButClick()
{
    QList<std::pair<QString, QString>> pairs;
    for (int row = 0; row < ui->SelectedList->count(); ++row)
        pairs.append({ui->SelectedList->item(row)->text(), ui->SelectedList11->item(row)->text()});
    // Stable, so pairs equal but for case keep their order; sorting pairs keeps each visible text
    // with its saved text.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    ui->SelectedList->clear();
    ui->SelectedList11->clear();
    for (const auto& [visible, saved] : pairs) {
        ui->SelectedList->addItem(visible);
        ui->SelectedList11->addItem(saved);
    }
    // From now on inserts keep the order, so sorting again is disabled.
    m_sorted = true;
    ui->SortBut->setEnabled(false);
}

void TAddForm::SelectedListClick()
{
    const int row = ui->SelectedList->currentRow();
    if (row < 0)
        return;
    const QString line = ui->SelectedList->item(row)->text();
    const QString twin = ui->SelectedList11->item(row)->text();
    // The flags are the characters after the last marker, a '1' first for path names and second
    // for sub-folders; "01" checks both, since sub-folders force path names on. An entry without
    // flags leaves the boxes as they were.
    if (hasEntryFlags(twin)) {
        const QString flags = twin.mid(twin.lastIndexOf(EntryFlagMarker) + EntryFlagMarker.size());
        ui->CbPath->setChecked(flags.size() > 0 && flags.at(0) == u'1');
        ui->CbSubDir->setChecked(flags.size() > 1 && flags.at(1) == u'1');
        if (ui->CbSubDir->isChecked())
            ui->CbPath->setChecked(true);
    }
    QString hint = line;
    if (ui->CbPath->isChecked())
        hint += QStringLiteral("\rWITH pathnames");
    if (ui->CbSubDir->isChecked())
        hint += QStringLiteral("\rWITH subdirectories compression");
    // The tooltip shows each "\r" as a line break; the hint keeps "\r".
    ui->SelectedList->setToolTip(QString(hint).replace(u'\r', u'\n'));
    setHint(ui->RemoveBut, QStringLiteral("Remove from list = ") + line);
    // Clearing the other list's selection makes Remove take only this entry.
    ui->ExcludeList->clearSelection();
}

void TAddForm::ExcludeListClick()
{
    QListWidgetItem* current = ui->ExcludeList->currentItem();
    if (!current)
        return;
    const QString line = current->text();
    // A line with '*' gets the note on directories and sub-directories.
    const QString hint = line.contains(u'*')
                             ? line + QStringLiteral("\r( exclusion of the files include designed directory\rAND all subdirectories )")
                             : line;
    ui->ExcludeList->setToolTip(QString(hint).replace(u'\r', u'\n'));
    setHint(ui->RemoveBut, QStringLiteral("Remove from list = ") + line);
    ui->SelectedList->clearSelection();
}

void TAddForm::DirTree1Change()
{
    // The file list follows the tree, and the Add hint names the folder with the current mask.
    ui->FileListBox1->setDirectory(currentFolder());
    setHint(ui->AddFileBut, QStringLiteral("Add : ") + currentFolder() + ui->ComboWildCar->currentText());
}

void TAddForm::ComboWildCarChange()
{
    const QString mask = ui->ComboWildCar->currentText();
    ui->FileListBox1->setMask(mask);
    setHint(ui->AddFileBut, QStringLiteral("Save : ") + currentFolder() + mask);
    setHint(ui->ExcluBttn, QStringLiteral("Exclude : ") + currentFolder() + mask);
}

void TAddForm::showEvent(QShowEvent* event)
{
    // The status bar's message becomes the shared hint again when the dialog shows.
    platform::Application::instance()->setHint(ui->StatusBar1->currentMessage());
    QDialog::showEvent(event);
}

void TAddForm::done(int result)
{
    // Runs on accept and reject alike, so the mask history is saved however the dialog closes.
    SaveCombo(ui->ComboWildCar, iniFileName, history::HWC);
    QDialog::done(result);
}

} // namespace kvr::querymanager
