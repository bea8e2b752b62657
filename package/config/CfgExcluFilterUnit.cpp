/*
 * Edits a query's exclusion string through a list of masks. setExclusions fills the list from the
 * string, the add and remove labels change the list, and Save rebuilds the string from the list
 * before accepting. The combo's typed masks are loaded from the product INI history and saved back
 * on every close, whether by Save or not.
 */
#include "package/config/CfgExcluFilterUnit.h"

#include "ui_CfgExcluFilterUnit.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/config/KeyFilter.h"
#include "package/query/QuerySection.h"
#include "package/settings/Sections.h"
#include "platform/gui/Application.h"

#include <QLineEdit>

namespace kvr::config {

TCfgExcluFilter::TCfgExcluFilter(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TCfgExcluFilter>())
{
    ui->setupUi(this);
    iniFileName = CheminProg() + QLatin1String(settings::ProductIniName);
    LoadCombo(ui->ComboExclu, iniFileName, settings::history::HistoryExclu);
    platform::setHint(ui->Bttn3DDelComboExclu, QStringLiteral("|Del History"));
    ui->Lb3DAddexclu->setBlink(Qt::darkGreen, Qt::green);
    ui->Lb3DRemovExclu->setBlink(Qt::darkRed, Qt::red);

    // Typing in the combo is limited to mask characters. Return only runs AddNewComboItem and does
    // not put the mask in the list.
    allowTypedCharacters(ui->ComboExclu->lineEdit(), maskCharacters());
    connect(ui->ComboExclu->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(ui->ComboExclu); });
    connect(ui->Lb3DAddexclu, &TDRLabel::clicked, this, &TCfgExcluFilter::Lb3DAddexcluClick);
    connect(ui->Lb3DRemovExclu, &TDRLabel::clicked, this, &TCfgExcluFilter::Lb3DRemovExcluClick);
    connect(ui->Bttn3DDelComboExclu, &QPushButton::clicked, this, &TCfgExcluFilter::Bttn3DDelComboExcluClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TCfgExcluFilter::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TCfgExcluFilter::~TCfgExcluFilter() = default;

void TCfgExcluFilter::setExclusions(const QString& exclu)
{
    ui->EdExclu->setText(exclu);
    ui->ListBox1->clear();
    ui->ListBox1->addItems(exclusionMasks(exclu));
}

QString TCfgExcluFilter::exclusions() const { return ui->EdExclu->text(); }

void TCfgExcluFilter::Lb3DAddexcluClick()
{
    const QString mask = ui->ComboExclu->currentText();
    // A fixed-string match in Qt ignores case, so *.tmp is not added beside *.TMP.
    if (ui->ListBox1->findItems(mask, Qt::MatchFixedString).isEmpty())
        ui->ListBox1->addItem(mask);
    AddNewComboItem(ui->ComboExclu);
}

void TCfgExcluFilter::Lb3DRemovExcluClick()
{
    // Deleting the item removes it from the list. With no current item this deletes a null
    // pointer, which does nothing.
    delete ui->ListBox1->currentItem();
}

void TCfgExcluFilter::Bttn3DDelComboExcluClick()
{
    ui->ComboExclu->clear();
    // Only the history is emptied and its edit text reset; the mask list is untouched.
    ui->ComboExclu->setEditText(QStringLiteral("*.TMP"));
}

void TCfgExcluFilter::Button1Click()
{
    QStringList masks;
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        masks << ui->ListBox1->item(i)->text();
    QString s;
    for (const QString& m : std::as_const(masks))
        s += u'|' + m;
    ui->EdExclu->setText(s);
    accept();
}

void TCfgExcluFilter::done(int result)
{
    // Runs on every close, so the typed masks are kept even when the dialog is cancelled.
    SaveCombo(ui->ComboExclu, iniFileName, settings::history::HistoryExclu);
    QDialog::done(result);
}

} // namespace kvr::config
