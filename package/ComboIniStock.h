#pragma once
// Combo-box histories kept in an INI section: the items as n0, n1, ... and the text as last.

#include "package/settings/Sections.h"

#include <QString>

class QComboBox;
class QMenu;

namespace kvr {

// Reads the section into the combo box; Default is the one item of a missing or empty section
// (an empty Default leaves the combo box as it was).
void LoadCombo(QComboBox* Combo, const QString& IniPath, const QString& Section, const QString& Default);
// Writes the items (blank ones dropped from the combo box) and the text; nothing without items.
// A settings file that cannot be written keeps the history it had; nothing is reported.
void SaveCombo(QComboBox* Combo, const QString& IniPath, const QString& Section);
// The same for one of the product INI's named histories, loaded with its default item.
void LoadCombo(QComboBox* Combo, const QString& IniPath, const settings::history::History& History);
void SaveCombo(QComboBox* Combo, const QString& IniPath, const settings::history::History& History);
// Appends the text to the items unless already listed (letter case ignored) and selects it.
void AddNewComboItem(QComboBox* Combo);
// The roots of the drives of the drive table; the text becomes the second one.
void FileComboWithDrives(QComboBox* Combo);
// Empties the menu's top level; no entry is added.
void FilePopMnuWithRemovableDrives(QMenu* PopupMenu);

} // namespace kvr
