/*
 * FolderBrowser wraps the designer form: OK is enabled only while a tree item is current, and the
 * current item is turned back into a path and a display name. TBrowseForFolderDialog runs that
 * browser modally. When the dialogs layer is not interactive, it runs
 * platform::Dialogs::browseFolder instead, and either way it leaves the result in the public
 * Folder and DisplayName fields. browseDestination runs Execute and writes the chosen folder into
 * a combo box.
 */
#include "package/controls/FolderDialog.h"

#include "ui_FolderBrowser.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/controls/DirTree.h"
#include "platform/DosPath.h"
#include "platform/gui/Dialogs.h"

#include <QComboBox>
#include <QTreeWidgetItem>

namespace kvr {

FolderBrowser::FolderBrowser(const QString& title, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FolderBrowser>())
{
    ui->setupUi(this);
    ui->LbTitle->setText(title);
    ui->LbTitle->setVisible(!title.isEmpty());
    connect(ui->TreeFolders, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ui->BttnOk->setEnabled(current != nullptr); });
}

FolderBrowser::~FolderBrowser() = default;

QTreeWidgetItem* FolderBrowser::itemOf(const QString& path) { return ui->TreeFolders->itemOf(path); }

QString FolderBrowser::selectedFolder() const
{
    const QTreeWidgetItem* item = ui->TreeFolders->currentItem();
    if (!item)
        return {};
    const QString path = TDirTree::pathOf(item);
    // Only items with a parent lose the last character of pathOf, so a folder comes out without
    // its trailing backslash while a root such as "C:\" keeps it.
    return item->parent() ? path.chopped(1) : path;
}

QString FolderBrowser::selectedDisplayName() const
{
    const QTreeWidgetItem* item = ui->TreeFolders->currentItem();
    return item ? item->text(0) : QString();
}

TBrowseForFolderDialog::TBrowseForFolderDialog(QObject* owner) : QObject(owner) {}

void TBrowseForFolderDialog::Execute()
{
    // Cleared first, so a cancel or an empty answer leaves both fields empty.
    Folder.clear();
    DisplayName.clear();
    auto* ownerWindow = qobject_cast<QWidget*>(parent());
    if (!platform::Dialogs::interactive()) {
        if (const auto chosen = platform::Dialogs::browseFolder(m_title, QString(), ownerWindow)) {
            // A drive root keeps its backslash, a folder has none.
            Folder = chosen->size() > 3 && chosen->endsWith(u'\\') ? chosen->chopped(1) : *chosen;
            DisplayName = platform::dosFileName(Folder);
        }
        return;
    }
    FolderBrowser browser(m_title, ownerWindow);
    // Any result other than Accepted counts as a cancel.
    if (platform::Dialogs::execModal(&browser) != QDialog::Accepted)
        return;
    Folder = browser.selectedFolder();
    DisplayName = browser.selectedDisplayName();
}

std::optional<QString> browseDestination(TBrowseForFolderDialog& browse, QComboBox* combo)
{
    // The title is cleared on each call, so one set earlier on the same component does not show.
    browse.SetTitle(QString());
    browse.Execute();
    if (browse.Folder.isEmpty())
        return std::nullopt;
    const QString chosen = AppendSlash(browse.Folder);
    combo->setEditText(chosen);
    AddNewComboItem(combo);
    return chosen;
}

} // namespace kvr
