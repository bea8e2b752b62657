#pragma once
// TFormPswIni: the permanent zip password (kept enciphered as [div] dateinstall) and the main
// program's auto-close delay ([general] timeoutsec). One instance serves one showing: the
// settings file is opened at creation and released at close.

#include "ui_FormPswIni.h"

#include <QDialog>

#include <memory>

namespace kvr {
namespace platform {
class TIniFile;
}

// The settings file the dialog works on: kelvaris.ini beside the program when it exists there,
// else KVR_EXPL.INI there.
QString pswIniFileName();

// The edit with its up-down is edTimeOut, a spin box of 1 to 60 seconds.
class TFormPswIni : public QDialog, public Ui::FormPswIni {
    Q_OBJECT
public:
    explicit TFormPswIni(QWidget* owner = nullptr);
    ~TFormPswIni() override;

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
