/*
 * Builds the password dialog from its generated form with a three-line notice, and makes Return,
 * Enter and Escape all accept it, leaving the caller to judge the typed text.
 */
#include "package/PassAdminiUnit.h"

#include <QKeyEvent>

namespace kvr {

TPassAdmini::TPassAdmini(QWidget* owner) : QDialog(owner)
{
    setupUi(this);
    // Its lines end the Windows way.
    Label1->setText(QStringLiteral("This tool is secured by your computer administrator.\r\ncertain features disabled if no "
                                   "autorisation.\r\nInput the password to remove limitations."));
}

void TPassAdmini::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    // Any other key keeps the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

} // namespace kvr
