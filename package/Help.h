#pragma once
// The programs' help. The help file KELVARIS.HLP beside the programs is opened when it is there;
// otherwise the shipped help, one page per topic, so that the desktop's program shows the topic
// asked for from its start (a file address's "#anchor" is lost on the way to some browsers).

#include <QString>

namespace kvr {

// The topics of the help, each the place a window's help command opens.
enum class HelpTopic {
    General,            // help context 99: the launcher's "Help" label
    ShortcutKeys,       // help context 104: the launcher's "?" button, the list of shortcut keys
    Companion,          // help context 219: the companion's "&Help", "?", "Help" and "HELP"
    QueriesManagement,  // the settings window's help button
};

// The shipped page of a topic, a file beside the programs.
QString helpPage(HelpTopic topic);

// Opens the help file (a name beside the programs, or a full Windows-form path) when it exists,
// else the topic's shipped page, in the desktop's program for it. Empty when one was opened;
// otherwise what to tell the user.
QString openHelp(HelpTopic topic, const QString& helpFile = QStringLiteral("KELVARIS.HLP"));

} // namespace kvr
