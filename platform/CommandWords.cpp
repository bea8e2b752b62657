/*
 * Splits a Windows-style command line with CommandWords. A double quote toggles quoting, a doubled
 * quote inside quotes is one literal quote, and blanks outside quotes end words, so a "b c" ""
 * gives a, b c and an empty word.
 */
#include "platform/CommandWords.h"

namespace kvr::platform {

QStringList splitCommandLine(const QString& commandLine)
{
    CommandWords words;
    bool inQuotes = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        if (c == u'"' && inQuotes && i + 1 < commandLine.size() && commandLine.at(i + 1) == u'"') {
            words.append(u'"');
            ++i;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            words.quote();
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            words.endWord();
        } else {
            words.append(c);
        }
    }
    return words.finish();
}

} // namespace kvr::platform
