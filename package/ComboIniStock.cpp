/*
 * Moves combo-box histories between a QComboBox and an INI section. LoadCombo reads item values by
 * index key and the remembered text. SaveCombo drops blank items and rewrites the whole section in
 * one committed update. Both share setComboText, which shows a text differently in editable and
 * plain boxes. Signals are blocked around every change so listeners never see the half-filled or
 * intermediate states.
 */
#include "package/ComboIniStock.h"

#include "package/settings/Sections.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace kvr {

using platform::TIniFile;
using settings::history::itemKey;

namespace {

// Sets the shown text the way the program sets a combo box's text: free text in an editable
// box, the matching item in a plain one.
void setComboText(QComboBox* combo, const QString& text)
{
    // An editable box selects the matching item when there is one, but always shows the text, even
    // one that is not in the list.
    if (combo->isEditable()) {
        const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            combo->setCurrentIndex(index);
        combo->setEditText(text);
    } else {
        // In a plain box a text not in the list gives index -1, which leaves no item selected.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

} // namespace

void LoadCombo(QComboBox* Combo, const QString& IniPath, const QString& Section, const QString& Default)
{
    const TIniFile ini(IniPath);
    const QStringList keys = ini.ReadSection(Section);
    QStringList items;
    QString last;
    if (keys.isEmpty()) {
        if (Default.isEmpty())
            return;
        items << Default;
    } else {
        // Indexes run up to the section's key count. Missing or empty values are skipped, so gaps
        // in the numbering leave no blank items.
        for (int i = 0; i < keys.size(); ++i) {
            const QString value = ini.ReadString(Section, itemKey(i), QString());
            if (!value.isEmpty())
                items << value;
        }
        last = ini.ReadString(Section, QLatin1String(settings::history::LastKey), QString());
    }
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    Combo->addItems(items);
    // The remembered text wins. Without it the first item is shown, e.g. items {"D:\"} with no
    // last gives "D:\".
    const QString text = !last.isEmpty() ? last : items.value(0);
    setComboText(Combo, text);
    // A bare drive root such as "C:\" (3 characters) gets the cursor after the backslash, ready
    // for typing a folder.
    if (text.contains(QStringLiteral(":\\")) && text.size() < 4 && Combo->lineEdit())
        Combo->lineEdit()->setCursorPosition(int(text.size()));
}

void SaveCombo(QComboBox* Combo, const QString& IniPath, const QString& Section)
{
    // An empty box writes nothing, so the section keeps its previous content.
    if (Combo->count() == 0)
        return;
    // Taken before blank items are removed, because removal can change the current text. It is
    // restored and saved as last.
    const QString text = Combo->currentText();
    {
        const QSignalBlocker blocker(Combo);
        // Runs backwards so removing an item does not shift the indexes still to visit. Items made
        // only of spaces are removed, while other items keep their trailing spaces.
        for (int i = Combo->count() - 1; i >= 0; --i) {
            QString item = Combo->itemText(i);
            while (item.endsWith(u' '))
                item.chop(1);
            if (item.isEmpty())
                Combo->removeItem(i);
        }
        setComboText(Combo, text);
    }
    // One write of the whole section; a history that cannot be written keeps its old content.
    TIniFile ini(IniPath);
    TIniFile::Update update(ini);
    ini.EraseSection(Section);
    for (int i = 0; i < Combo->count(); ++i)
        ini.WriteString(Section, itemKey(i), Combo->itemText(i));
    ini.WriteString(Section, QLatin1String(settings::history::LastKey), text);
    try {
        update.commit();
    } catch (const platform::IniWriteError&) {
    }
}

void LoadCombo(QComboBox* Combo, const QString& IniPath, const settings::history::History& History)
{
    LoadCombo(Combo, IniPath, settings::history::sectionOf(History), settings::history::defaultOf(History));
}

void SaveCombo(QComboBox* Combo, const QString& IniPath, const settings::history::History& History)
{
    SaveCombo(Combo, IniPath, settings::history::sectionOf(History));
}

void AddNewComboItem(QComboBox* Combo)
{
    const QString text = Combo->currentText();
    if (Combo->findText(text, Qt::MatchFixedString) >= 0)  // MatchFixedString ignores letter case
        return;
    const QSignalBlocker blocker(Combo);
    Combo->addItem(text);
    Combo->setCurrentIndex(Combo->count() - 1);
}

void FileComboWithDrives(QComboBox* Combo)
{
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    const quint32 mask = platform::drives().logicalDriveMask();
    for (int bit = 0; bit < 26; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        const QString root = QChar(u'A' + bit) + QStringLiteral(":\\");
        if (Combo->findText(root, Qt::MatchExactly) < 0)
            Combo->addItem(root);
    }
    setComboText(Combo, Combo->count() > 1 ? Combo->itemText(1) : QString());
}

void FilePopMnuWithRemovableDrives(QMenu* PopupMenu)
{
    // Offered for a drive menu that was never filled: the entries go, none come.
    PopupMenu->clear();
}

} // namespace kvr
