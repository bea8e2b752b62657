#pragma once
// Typing filters of the settings windows' edits: a typed character outside the allowed set is
// swallowed, as the windows' key-press handlers do. Keys without a character (arrows, Delete)
// and control keys (Backspace, Enter, Ctrl+C) are not filtered.

#include <QString>

class QWidget;

namespace kvr::config {

// Characters of archive names and targets: blank ! # $ & * - digits : @ letters \ _ ~.
QString nameCharacters();
// Characters of exclusion masks: the same and ".".
QString maskCharacters();

void allowTypedCharacters(QWidget* edit, const QString& allowed);

} // namespace kvr::config
