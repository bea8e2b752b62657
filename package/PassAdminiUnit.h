#pragma once
// TPassAdmini: asks for the administrator password. It only collects the text; the caller shows
// it modally, reads MaskEdit1 and compares the digest with the stored one.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvr {

class TPassAdmini : public QDialog {
    Q_OBJECT
public:
    explicit TPassAdmini(QWidget* owner = nullptr);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* MaskEdit1;
    QPushButton* Ok;

protected:
    // Enter and Esc close the dialog alike; the caller checks whatever was typed.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kvr
