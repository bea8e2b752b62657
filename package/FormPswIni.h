#pragma once
// TFormPswIni: the permanent zip password (kept enciphered as [div] dateinstall) and the main
// program's auto-close delay ([general] timeoutsec). One instance serves one showing: the
// settings file is opened at creation and released at close.

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kvr {
namespace platform {
class TIniFile;
}

// The settings file the dialog works on: kelvaris.ini beside the program when it exists there,
// else KVR_EXPL.INI there.
QString pswIniFileName();

class TFormPswIni : public QDialog {
    Q_OBJECT
public:
    explicit TFormPswIni(QWidget* owner = nullptr);
    ~TFormPswIni() override;

    QGroupBox* GroupBox1;
    QLabel* lbInfoPssword;
    QLabel* LbPass1;
    QLabel* LbPass2;
    QLineEdit* MaskEdit1;
    QLineEdit* MaskEdit2;
    QGroupBox* GroupBox2;
    QLabel* LbInfoTimeOut;
    QSpinBox* edTimeOut;  // the edit with its up-down: 1 to 60 seconds
    QLabel* Label1;
    QPushButton* BttnOk;
    QPushButton* BttnCancel;

    QString iniFileName;

    void BttnOkClick();
    void BttnCancelClick();
    void Bttn3dCancelClick() { BttnCancelClick(); }

protected:
    void done(int result) override;

private:
    std::unique_ptr<platform::TIniFile> FIni;
};

} // namespace kvr
