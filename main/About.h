#pragma once
// The main program's about box: the product name with the program's file version, and links to
// the product's web page and to a mail to the support address (both settings of the build).

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

namespace kvr::mainprog {

// The build's addresses.
QString webAddress();
QString supportMailAddress();

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);
    ~TAboutBox() override;

    void LbWebClick();
    void LbMailClick();

private:
    void open(const QString& address);

    std::unique_ptr<Ui::TAboutBox> ui;
};

} // namespace kvr::mainprog
