#include "package/controls/FolderDialog.h"

#include "ui_FolderBrowser.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/gui/Dialogs.h"

#include <QDir>
#include <QList>
#include <QTreeWidgetItem>

#include <algorithm>

namespace kvr {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QString driveKind(platform::DriveType type)
{
    switch (type) {
    case platform::DriveType::Removable: return QStringLiteral("Removable Disk");
    case platform::DriveType::CdRom: return QStringLiteral("CD Drive");
    case platform::DriveType::Remote: return QStringLiteral("Network Drive");
    case platform::DriveType::RamDisk: return QStringLiteral("RAM Disk");
    default: return QStringLiteral("Local Disk");
    }
}

// A folder may hold folders: it shows an expander until it is opened.
QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, const QString& path)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, kPathRole, path);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

} // namespace

FolderBrowser::FolderBrowser(const QString& title, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FolderBrowser>())
{
    ui->setupUi(this);
    ui->LbTitle->setText(title);
    ui->LbTitle->setVisible(!title.isEmpty());
    QList<platform::Drive> drives = platform::drives().drives();
    std::sort(drives.begin(), drives.end(),
              [](const platform::Drive& a, const platform::Drive& b) { return a.letter.toUpper() < b.letter.toUpper(); });
    for (const platform::Drive& drive : drives) {
        const QString root = QString(drive.letter.toUpper()) + QStringLiteral(":\\");
        const QString name = platform::drives().volumeLabel(drive.letter).value_or(QString());
        const QString text = (name.isEmpty() ? driveKind(drive.type) : name) + QStringLiteral(" (")
            + drive.letter.toUpper() + QStringLiteral(":)");
        addFolderItem(nullptr, ui->TreeFolders, text, root);
    }
    connect(ui->TreeFolders, &QTreeWidget::itemExpanded, this, &FolderBrowser::fill);
    connect(ui->TreeFolders, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ui->BttnOk->setEnabled(current != nullptr); });
}

FolderBrowser::~FolderBrowser() = default;

void FolderBrowser::fill(QTreeWidgetItem* item)
{
    if (item->data(0, kFilledRole).toBool())
        return;
    item->setData(0, kFilledRole, true);
    const QString path = item->data(0, kPathRole).toString();
    const QDir folder(platform::nativePath(path));
    QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names)
        addFolderItem(item, nullptr, name, path + name + u'\\');
    if (names.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

QTreeWidgetItem* FolderBrowser::itemOf(const QString& path)
{
    const QStringList parts = QString(path).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    QTreeWidgetItem* found = nullptr;
    const QString root = parts.first().toUpper() + u'\\';
    for (int i = 0; i < ui->TreeFolders->topLevelItemCount() && !found; ++i)
        if (ui->TreeFolders->topLevelItem(i)->data(0, kPathRole).toString() == root)
            found = ui->TreeFolders->topLevelItem(i);
    for (qsizetype p = 1; found && p < parts.size(); ++p) {
        fill(found);
        QTreeWidgetItem* next = nullptr;
        for (int c = 0; c < found->childCount() && !next; ++c)
            if (found->child(c)->text(0).compare(parts.at(p), Qt::CaseInsensitive) == 0)
                next = found->child(c);
        found = next;
    }
    return found;
}

QString FolderBrowser::selectedFolder() const
{
    const QTreeWidgetItem* item = ui->TreeFolders->currentItem();
    if (!item)
        return {};
    const QString path = item->data(0, kPathRole).toString();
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
    if (platform::Dialogs::execModal(&browser) != QDialog::Accepted)
        return;
    Folder = browser.selectedFolder();
    DisplayName = browser.selectedDisplayName();
}

} // namespace kvr
