#pragma once
// A group box whose caption is a check box: ticking it enables the controls inside the box,
// unticking disables them; the caption check box itself stays usable.

#include <QCheckBox>
#include <QGroupBox>

namespace kvr {

// The check box that serves as the caption.
class TXCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TXCheckBox(QWidget* parent = nullptr);
};

class TCheckCustomGroupBox : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool checked READ Checked WRITE setChecked)
public:
    explicit TCheckCustomGroupBox(QWidget* parent = nullptr);

    // The caption is the check box's text. A caption too wide for the box is not taken.
    QString Caption() const;
    void setCaption(const QString& caption);
    bool Checked() const { return m_checked; }
    void setChecked(bool checked);
    TXCheckBox* checkBox() const { return m_check; }

    // Enables every control of the box but the caption check box when Checked, else disables
    // them, then reports OnCheckBoxClick.
    virtual void CheckBoxClick();

Q_SIGNALS:
    void OnCheckBoxClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Controls keep the state the caption gave them when the box itself is enabled again.
    void EnableControls();

    TXCheckBox* m_check;
    bool m_checked = true;
};

class TCheckGroupBox : public TCheckCustomGroupBox {
    Q_OBJECT
public:
    explicit TCheckGroupBox(QWidget* parent = nullptr);
};

} // namespace kvr
