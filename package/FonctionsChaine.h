#pragma once
// Field routines for the key=value lines, "|"-separated mask lists and fixed-width texts the
// system stores in INI files. Separator first, text second; each works on the first occurrence
// (case-sensitive) of the separator, and an empty separator is never found.

#include <QString>

namespace kvr {

// The part after the first occurrence; empty when there is none.
QString droite(const QString& sep, const QString& text);
// The part after the last occurrence (droite repeated); empty when there is none.
QString DroiteDroite(const QString& sep, const QString& text);
// The part before the first occurrence; empty when there is none.
QString gauche(const QString& sep, const QString& text);
// Number of non-overlapping occurrences.
int NbSousChaine(const QString& sep, const QString& text);
// droite applied n times (n <= 0: the text unchanged).
QString NDroite(const QString& sep, const QString& text, int n);
// Field n (from 0) of the text split at the separator; empty beyond the last field.
QString GaucheNDroite(const QString& sep, const QString& text, int n);
// The part before the last backslash; empty when there is none.
QString RepParent(const QString& path);

} // namespace kvr
