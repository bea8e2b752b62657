#pragma once
// TEXPL_AboutBox: the companion's about box, with its version, a help topic and the product's
// web page. Its layout and texts are in ExplAboutBox.ui.

#include <QDialog>

#include <memory>

namespace Ui {
class TEXPL_AboutBox;
}

namespace kvr::explorer {

class TEXPL_AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TEXPL_AboutBox(QWidget* parent = nullptr);
    ~TEXPL_AboutBox() override;

    Ui::TEXPL_AboutBox* form() const { return ui.get(); }

    void BttnHlpClick();
    void LbWebClick();

private:
    std::unique_ptr<Ui::TEXPL_AboutBox> ui;
};

} // namespace kvr::explorer
