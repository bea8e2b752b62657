/*
 * Lists one folder's matching files in two phases spread over event-loop turns. reload clears
 * everything, bumps the generation and opens a directory iterator. fillSlice reads up to ReadSlice
 * entries per turn and keeps the names that match a mask; once the iterator runs out it sorts them
 * and then adds up to FillSlice items per turn, emitting filled after the last item. Each queued
 * continuation carries the generation it was scheduled under, so a later reload makes older
 * continuations do nothing.
 */
#include "package/controls/FileListBox.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"

#include <QFileIconProvider>
#include <QTimer>

#include <algorithm>

namespace kvr {

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    // Runs the default "*.*" through setMask so m_masks is filled; reload then only clears,
    // because no folder is set yet.
    setMask(m_mask);
}

void TFileListBox::setDirectory(const QString& folder)
{
    m_directory = folder;
    reload();
}

void TFileListBox::setMask(const QString& mask)
{
    m_mask = mask;
    m_masks.clear();
    // Pieces are trimmed and blank ones dropped: "*.txt; ;*.doc" gives two masks, and a mask with
    // nothing left becomes "*.*".
    for (const QString& part : mask.split(u';', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            m_masks << part.trimmed();
    if (m_masks.isEmpty())
        m_masks << QStringLiteral("*.*");
    reload();
}

bool TFileListBox::matches(const QString& name) const
{
    return std::any_of(m_masks.cbegin(), m_masks.cend(),
                       [&name](const QString& mask) { return platform::dosNameMatches(mask, name); });
}

QStringList TFileListBox::selectedFileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            names << item(i)->text();
    return names;
}

void TFileListBox::reload()
{
    clear();
    m_names.clear();
    m_next = 0;
    m_reader.reset();
    // Slices already queued for the old folder compare their generation with this one and stop.
    ++m_generation;
    if (m_directory.isEmpty())
        return;
    const QString native = platform::nativePath(m_directory);
    // A folder with no native path leaves the list empty; fillSlice never runs, so filled is not
    // emitted.
    if (native.isEmpty())
        return;
    m_reader = std::make_unique<QDirIterator>(native, QDir::Files | QDir::Hidden | QDir::System);
    fillSlice();
}

void TFileListBox::fillSlice()
{
    if (m_reader) {
        for (int n = 0; n < ReadSlice && m_reader->hasNext(); ++n) {
            m_reader->next();
            const QString name = m_reader->fileName();
            if (matches(name))
                m_names << name;
        }
        if (m_reader->hasNext()) {
            const quint64 generation = m_generation;
            // A zero-time single shot lets pending events run before the next slice.
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_generation)
                    fillSlice();
            });
            return;
        }
        m_reader.reset();
        // Sorting waits until every name is read, because items cannot be added in order before
        // that; the comparison is case-insensitive.
        std::sort(m_names.begin(), m_names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    // Built on first use and shared by every list box.
    static const QIcon fileIcon = QFileIconProvider().icon(QFileIconProvider::File);
    // m_next is the first name not yet added as an item.
    const qsizetype end = std::min(m_names.size(), m_next + FillSlice);
    for (qsizetype i = m_next; i < end; ++i)
        addItem(new QListWidgetItem(fileIcon, m_names.at(i)));
    m_next = end;
    if (m_next < m_names.size()) {
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                fillSlice();
        });
        return;
    }
    Q_EMIT filled();
}

} // namespace kvr
