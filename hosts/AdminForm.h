#pragma once
// The administrator program's window: the nine permissions of [admini], the screen-saver flag
// and the administrator password. It shows what the product INI holds and writes it back when
// the administrator saves; Cancel changes nothing.

#include <QDialog>

#include <memory>

namespace Ui {
class TAdminForm;
}

namespace kvr::platform {
class TIniFile;
}

namespace kvr::admin {

class TAdminForm : public QDialog {
    Q_OBJECT
public:
    explicit TAdminForm(platform::TIniFile& ini, QWidget* parent = nullptr);
    ~TAdminForm() override;

    // Writes the boxes and the password and closes the window; a refused password or a settings
    // file that cannot be written is told and keeps the window open.
    void BtnSaveClick();
    void CbNoPasswordClick(bool checked);

private:
    void showPasswordState();
    bool newPasswordProblem(QString* problem) const;

    std::unique_ptr<Ui::TAdminForm> ui;
    platform::TIniFile& m_ini;
};

// The whole program on the product INI: when an administrator password is set, it must be typed
// first (a wrong one ends the program with status 1 and changes nothing); then the window.
// Returns the program's exit status.
int runAdministrator(const QString& iniPath);

} // namespace kvr::admin
