/*
 * Splits separator-delimited texts at the first case-sensitive occurrence of the separator. droite
 * and gauche cut around it, and the other routines repeat droite, each pass dropping one leading
 * field; GaucheNDroite then takes the part before the next separator.
 */
#include "package/FonctionsChaine.h"

namespace kvr {

namespace {
// An empty separator counts as absent; were it found at 0, droite would return the text unchanged
// and the loops would never end.
qsizetype firstOccurrence(const QString& sep, const QString& text)
{
    if (sep.isEmpty())
        return -1;
    return text.indexOf(sep, 0, Qt::CaseSensitive);
}
} // namespace

QString droite(const QString& sep, const QString& text)
{
    const qsizetype at = firstOccurrence(sep, text);
    return at < 0 ? QString() : text.mid(at + sep.size());
}

QString DroiteDroite(const QString& sep, const QString& text)
{
    if (firstOccurrence(sep, text) < 0)
        return {};
    QString rest = text;
    while (firstOccurrence(sep, rest) >= 0)
        rest = droite(sep, rest);
    return rest;
}

QString gauche(const QString& sep, const QString& text)
{
    const qsizetype at = firstOccurrence(sep, text);
    return at < 0 ? QString() : text.left(at);
}

int NbSousChaine(const QString& sep, const QString& text)
{
    int count = 0;
    QString rest = text;
    while (firstOccurrence(sep, rest) >= 0) {
        rest = droite(sep, rest);
        ++count;
    }
    return count;
}

QString NDroite(const QString& sep, const QString& text, int n)
{
    QString rest = text;
    for (int i = 0; i < n; ++i)
        rest = droite(sep, rest);
    return rest;
}

// Example: sep "|", text "a|b|c" and n 2 give "a|b|c|", then "c|" after NDroite, then "c".
QString GaucheNDroite(const QString& sep, const QString& text, int n)
{
    // The appended separator closes the last field, so it is found like the others.
    return gauche(sep, NDroite(sep, text + sep, n));
}

QString RepParent(const QString& path)
{
    const qsizetype at = path.lastIndexOf(u'\\');
    return at < 0 ? QString() : path.left(at);
}

} // namespace kvr
