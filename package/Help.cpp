/*
 * Finds and opens the help for a topic. helpPage maps each topic to a page shipped beside the
 * programs. openHelp first tries the requested help file, then that page, and returns an empty
 * string on success or the message for the user.
 */
#include "package/Help.h"

#include "package/FonctionsUtiles.h"
#include "platform/DosPath.h"
#include "platform/FileSystem.h"
#include "platform/MachineActions.h"

namespace kvr {

QString helpPage(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::General: return QStringLiteral("kelvaris-help.html");
    case HelpTopic::ShortcutKeys: return QStringLiteral("kelvaris-keys.html");
    case HelpTopic::Companion: return QStringLiteral("kvr_expl-help.html");
    case HelpTopic::QueriesManagement: return QStringLiteral("configkvr-help.html");
    }
    // Reached only for a value outside the enum's listed topics; the general page serves it.
    return QStringLiteral("kelvaris-help.html");
}

QString openHelp(HelpTopic topic, const QString& helpFile)
{
    const QString folder = CheminProg();
    // A name with no drive letter, no backslash and no leading slash is looked up beside the
    // programs.
    const bool bare = platform::driveLetterOf(helpFile).isNull() && !helpFile.contains(u'\\') && !helpFile.startsWith(u'/');
    const QString file = bare ? folder + helpFile : helpFile;
    for (const QString& document : {file, folder + helpPage(topic)}) {
        if (!platform::fileExists(document))
            continue;
        // An existing file that no program opens ends the search with that error; the topic page
        // is not tried next.
        if (!platform::openDocument(document))
            return QStringLiteral("No program could open the help file ") + document;
        return {};
    }
    return QStringLiteral("The help file is missing: neither %1 nor %2 is in %3")
        .arg(platform::dosFileName(file), helpPage(topic), folder);
}

} // namespace kvr
