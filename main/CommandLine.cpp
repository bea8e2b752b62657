/*
 * Maps the main program's first argument to a Dispatch value with tests made in a fixed order,
 * where the first match decides.
 */
#include "main/CommandLine.h"

namespace kvr::mainprog {

Dispatch classifyArgument(const QString& arg, bool present)
{
    if (!present)
        return Dispatch::Interactive;
    // Compared with case, unlike "TOUS" and ".KVR".
    if (arg == QStringLiteral("_REST_A"))
        return Dispatch::Restore;
    if (arg.compare(QStringLiteral("TOUS"), Qt::CaseInsensitive) == 0)
        return Dispatch::AllQueries;
    // Stays true only if every character is 0 to 9, so "12a" fails and falls through to the ".KVR"
    // test.
    bool digitsOnly = true;
    for (QChar c : arg)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    if (digitsOnly)  // the empty text counts as a number too
        return Dispatch::OneQuery;
    if (arg.contains(QStringLiteral(".KVR"), Qt::CaseInsensitive))
        return Dispatch::QueryFile;
    return Dispatch::Unrecognised;
}

} // namespace kvr::mainprog
