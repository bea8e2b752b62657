#pragma once
// TPassAdmini: asks for the administrator password. It only collects the text; the caller shows
// it modally, reads MaskEdit1 and compares the digest with the stored one.

#include "ui_PassAdmini.h"

#include <QDialog>

namespace kvr {

class TPassAdmini : public QDialog, public Ui::PassAdmini {
    Q_OBJECT
public:
    explicit TPassAdmini(QWidget* owner = nullptr);

protected:
    // Enter and Esc close the dialog alike; the caller checks whatever was typed.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kvr
