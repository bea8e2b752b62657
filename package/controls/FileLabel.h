#pragma once
// A label that shows a path in its width: when the whole path does not fit, parts from the
// middle give way to "..." while the drive and the last part stay.

#include <QLabel>
#include <QStringList>

namespace kvr {

// Appends to list the pieces of text between the occurrences of separator (n occurrences give
// n + 1 pieces, empty ones included) and returns it. An empty separator gives the text whole.
QStringList& sBreakApart(const QString& text, const QString& separator, QStringList& list);

class TFileLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(TDirection Direction READ Direction WRITE setDirection)
    Q_PROPERTY(QString Separator READ Separator WRITE setSeparator)
public:
    enum TDirection { drFromLeft, drFromRight };
    Q_ENUM(TDirection)

    explicit TFileLabel(QWidget* parent = nullptr);

    QString FileName() const { return m_fileName; }
    void setFileName(const QString& fileName);
    TDirection Direction() const { return m_direction; }
    void setDirection(TDirection direction);
    QString Separator() const { return m_separator; }
    void setSeparator(const QString& separator);

    // The caption as fitted to the current width and font.
    QString Caption() const { return text(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void breakApart();
    void AdjustCaption();
    int textWidth(const QString& text) const;

    QString m_fileName;
    TDirection m_direction = drFromLeft;
    QString m_separator = QStringLiteral("\\");
    QStringList m_parts;
    bool m_hasDrive = false;
};

} // namespace kvr
