#pragma once
// A list of the files of one folder that match a mask, every attribute included (read-only,
// hidden, system, archive and normal files), sorted by name. The folder is read in slices between
// events, so a folder of very many files never stops the window from answering.

#include <QDirIterator>
#include <QListWidget>
#include <QString>

#include <memory>

namespace kvr {

class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // The folder in Windows form ("C:\Data\" or "C:\Data").
    QString Directory() const { return m_directory; }
    void setDirectory(const QString& folder);
    // DOS masks separated by ";" ("*.txt;*.doc"); "*.*" lists every file.
    QString Mask() const { return m_mask; }
    void setMask(const QString& mask);

    // The names of the selected files, in list order.
    QStringList selectedFileNames() const;

    // Names read, and items added, per slice.
    static constexpr int ReadSlice = 5000;
    static constexpr int FillSlice = 2000;
    bool filling() const { return m_reader || m_next < m_names.size(); }

Q_SIGNALS:
    // Every matching file is listed.
    void filled();

private:
    void reload();
    void fillSlice();
    bool matches(const QString& name) const;

    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
    QStringList m_masks;
    std::unique_ptr<QDirIterator> m_reader;
    QStringList m_names;
    qsizetype m_next = 0;
    quint64 m_generation = 0;
};

} // namespace kvr
