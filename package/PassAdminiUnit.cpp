#include "package/PassAdminiUnit.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvr {

TPassAdmini::TPassAdmini(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PassAdmini"));
    setWindowTitle(QStringLiteral("Limitation(s) by your server manager"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setText(QStringLiteral("This tool is secured by your computer administrator.\r\ncertain features disabled if no "
                                   "autorisation.\r\nInput the password to remove limitations."));
    groupLayout->addWidget(Label1);
    MaskEdit1 = new QLineEdit(GroupBox1);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setToolTip(QStringLiteral("PassWord"));
    groupLayout->addWidget(MaskEdit1);
    layout->addWidget(GroupBox1);
    Ok = new QPushButton(QStringLiteral("Continue"), this);
    Ok->setObjectName(QStringLiteral("Ok"));
    Ok->setAutoDefault(false);
    layout->addWidget(Ok, 0, Qt::AlignHCenter);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedWidth(320);
}

void TPassAdmini::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kvr
