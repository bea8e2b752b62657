#pragma once
// The small controls of the windows' forms: round "hemisphere" buttons, the blinking clickable
// label and the picture holder; and the change event of an editable combo box.

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class QMovie;
class QTimer;

namespace kvr {

// A round button drawn as a lit hemisphere with its caption in the middle.
class THemisphereButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor faceColor READ faceColor WRITE setFaceColor)
    Q_PROPERTY(Bevel innerBevel READ InnerBevel WRITE setInnerBevel)
public:
    enum Bevel { hbNone, hbLowered, hbRaised };
    Q_ENUM(Bevel)

    explicit THemisphereButton(QWidget* parent = nullptr);
    THemisphereButton(const QString& caption, QWidget* parent = nullptr);

    Bevel InnerBevel() const { return m_bevel; }
    void setInnerBevel(Bevel bevel);
    QColor faceColor() const { return m_face; }
    void setFaceColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel m_bevel = hbRaised;
    QColor m_face;
};

// A label that can blink between two colours and reports clicks.
class TDRLabel : public QLabel {
    Q_OBJECT
public:
    explicit TDRLabel(QWidget* parent = nullptr);
    TDRLabel(const QString& caption, QWidget* parent = nullptr);

    // Alternates the text colour every interval milliseconds; an invalid second colour stops it.
    void setBlink(const QColor& first, const QColor& second, int interval = 600);
    bool blinking() const;

public Q_SLOTS:
    // A click as the user makes it (scripted answers press the label through it).
    void click();

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColor(const QColor& color);

    QTimer* m_blink = nullptr;
    QColor m_first;
    QColor m_second;
    bool m_onFirst = true;
};

// Holds a picture: an icon (LoadCustomIcon) or a GIF that may run as an animation.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    // Loads the GIF (or any picture); with animate a multi-frame GIF runs, else its first frame
    // stands still. False when the file cannot be read as a picture.
    bool loadPicture(const QString& nativeFile, bool animate);
    QString pictureFile() const { return m_file; }
    bool animating() const;

private:
    QMovie* m_movie = nullptr;
    QString m_file;
};

// Calls handler on each change the user makes to an editable combo box: text typed into its
// edit, or an item chosen from its list. Text set by code is no change.
template <typename Receiver, typename Handler>
void connectComboChange(QComboBox* box, Receiver* receiver, Handler handler)
{
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, receiver, handler);
    QObject::connect(box, &QComboBox::activated, receiver, handler);
}

} // namespace kvr
