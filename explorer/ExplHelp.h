#pragma once
// The companion's help: its topic of the help, through the application's help file.

class QWidget;

namespace kvr::explorer {

// Opens the companion's topic (help context 219): the application's help file when it is
// there, else the shipped page; says so when neither can be opened.
void showHelpTopic(QWidget* parent);

} // namespace kvr::explorer
