#pragma once
// The companion's help: a topic of the application's help file beside the programs.

class QWidget;

namespace kvr::explorer {

// The help context the companion's windows show.
inline constexpr int ExplorerHelpContext = 219;

// Opens the help file (the application's, taken beside the programs when it names no folder)
// at the topic; says so when there is no help file to open.
void showHelpTopic(int context, QWidget* parent);

} // namespace kvr::explorer
