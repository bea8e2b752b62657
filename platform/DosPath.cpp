/*
 * Handles Windows-style paths as text, without touching the file system: drive letters,
 * components, joins, file names, parents and extensions. Most of these turn '/' into '\' first.
 * Masks are matched the way a DOS listing matches them, through the recursive matchFrom, with case
 * folded; a name lacking a dot is also tried as "name.".
 */
#include "platform/DosPath.h"

namespace kvr::platform {

// Only an ASCII letter followed by ':' counts, and it is returned in upper case. Anything else, a
// UNC path included, gives a null QChar.
QChar driveLetterOf(const QString& dosPath)
{
    if (dosPath.size() >= 2 && dosPath.at(1) == u':' && dosPath.at(0).isLetter() && dosPath.at(0).unicode() < 128)
        return dosPath.at(0).toUpper();
    return QChar();
}

bool isDriveRoot(const QString& dosPath)
{
    if (driveLetterOf(dosPath).isNull())
        return false;
    const QString rest = dosPath.mid(2);
    return rest.isEmpty() || rest == u"\\" || rest == u"/";
}

QStringList dosComponents(const QString& dosPath)
{
    QString rest = toBackslashes(dosPath);
    if (!driveLetterOf(rest).isNull())
        rest = rest.mid(2);
    return rest.split(u'\\', Qt::SkipEmptyParts);
}

QString dosJoin(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    QString n = name;
    while (n.startsWith(u'\\'))
        n.remove(0, 1);
    if (folder.endsWith(u'\\'))
        return folder + n;
    return folder + u'\\' + n;
}

QString dosFileName(const QString& dosPath)
{
    const QString p = toBackslashes(dosPath);
    const qsizetype slash = p.lastIndexOf(u'\\');
    if (slash >= 0)
        return p.mid(slash + 1);
    // A drive-relative name such as C:foo gives foo.
    if (!driveLetterOf(p).isNull())
        return p.mid(2);
    return p;
}

QString dosParent(const QString& dosPath)
{
    const QString p = toBackslashes(dosPath);
    const qsizetype slash = p.lastIndexOf(u'\\');
    // Without a separator the parent is the drive (C:x gives C:) or empty. With one it is
    // everything before the last separator, so C:\a gives C: and C:\a\b gives C:\a.
    if (slash < 0)
        return driveLetterOf(p).isNull() ? QString() : p.left(2);
    return p.left(slash);
}

QString dosExtension(const QString& dosPath)
{
    const QString name = dosFileName(dosPath);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension keeps its dot, so a.txt gives .txt. A dot in a folder name does not count:
    // a.b\c has no extension.
    return dot < 0 ? QString() : name.mid(dot);
}

QString dosChangeExtension(const QString& dosPath, const QString& extension)
{
    // Chops the old extension's length and appends the new one, so a.txt with .bak gives a.bak. A
    // name without an extension just gets .bak appended.
    return dosPath.chopped(dosExtension(dosPath).size()) + extension;
}

QString toBackslashes(QString path)
{
    path.replace(u'/', u'\\');
    return path;
}

bool dosNamesEqual(const QString& a, const QString& b)
{
    // Compares case-insensitively after turning slashes into backslashes, so C:/A and c:\a are
    // equal; no other normalising is done.
    return toBackslashes(a).compare(toBackslashes(b), Qt::CaseInsensitive) == 0;
}

bool hasWildcards(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?');
}

namespace {

// A backtracking matcher from mask position mi and name position ni; it succeeds only when both
// are used up.
bool matchFrom(const QString& mask, qsizetype mi, const QString& name, qsizetype ni)
{
    while (mi < mask.size()) {
        const QChar m = mask.at(mi);
        if (m == u'*') {
            // A run of stars acts as one. A trailing star matches the rest of the name; otherwise
            // each remaining split point of the name is tried.
            while (mi < mask.size() && mask.at(mi) == u'*')
                ++mi;
            if (mi == mask.size())
                return true;
            for (qsizetype k = ni; k <= name.size(); ++k)
                if (matchFrom(mask, mi, name, k))
                    return true;
            return false;
        }
        if (m == u'?') {
            // '?' matches one character, or none at a dot or at the end of the name.
            if (ni < name.size() && matchFrom(mask, mi + 1, name, ni + 1))
                return true;
            // For example, a?.txt matches a.txt: consuming the dot fails against the mask's dot,
            // so '?' matches nothing before it.
            if (ni == name.size() || name.at(ni) == u'.') {
                ++mi;
                continue;
            }
            return false;
        }
        if (ni >= name.size())
            return false;
        // Case folding makes letters match regardless of case, as DOS names do.
        if (m.toCaseFolded() != name.at(ni).toCaseFolded())
            return false;
        ++mi;
        ++ni;
    }
    return ni == name.size();
}

} // namespace

bool dosMaskMatch(const QString& mask, const QString& name)
{
    // An empty mask matches nothing, while * and *.* match every name, including names without a
    // dot, without running the search.
    if (mask.isEmpty())
        return false;
    if (mask == u"*" || mask == u"*.*")
        return true;
    if (matchFrom(mask, 0, name, 0))
        return true;
    // A name without a dot is seen as "name." by the listing, so "*.", "x*.*" and the like find it.
    if (!name.contains(u'.'))
        return matchFrom(mask, 0, name + u'.', 0);
    return false;
}

bool dosNameMatches(const QString& mask, const QString& name)
{
    // Without wildcards the mask must equal the name apart from case; slashes are not normalised
    // here.
    return hasWildcards(mask) ? dosMaskMatch(mask, name) : name.compare(mask, Qt::CaseInsensitive) == 0;
}

} // namespace kvr::platform
