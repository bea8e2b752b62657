#pragma once
// Stand-ins for the runtime package's helpers that the main window needs (size text, folder
// size, combo-box histories). The package provides the real ones under the same names in
// namespace kvr; when it is linked in, these become `using kvr::...;` and the .cpp goes away.

#include <QString>

class QComboBox;

namespace kvr::mainprog::seam {

QString getkb(qint64 bytes);
qint64 TailleRepertoire(const QString& folder, const QString& mask);
void LoadCombo(QComboBox* Combo, const QString& IniPath, const QString& Section, const QString& Default);
void FileComboWithDrives(QComboBox* Combo);
void AddNewComboItem(QComboBox* Combo);

} // namespace kvr::mainprog::seam
