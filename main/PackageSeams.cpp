/*
 * Turns byte counts into short size texts, sums the file sizes under a folder, and fills or
 * extends combo-box histories from an INI section or from the drive list. The helpers share no
 * state. LoadCombo expects the section's items under keys n0, n1, … and the edit text under
 * "last".
 */
#include "PackageSeams.h"

#include "DosPath.h"
#include "Drives.h"
#include "FileSystem.h"
#include "IniFile.h"

#include <QComboBox>
#include <QLocale>

#include <cmath>

namespace kvr::mainprog::seam {

namespace {
// Three significant digits, trailing zeros dropped, exponent form past three integer digits.
QString general3(double value)
{
    const QLocale locale;
    // From 1000 upward the text takes exponent form, e.g. 1536.0 gives exponent 3, mantissa "1.54"
    // and the text "1.54E03". The decimal separator follows the current locale.
    if (value > 0 && std::floor(std::log10(value)) >= 3) {
        const int exponent = int(std::floor(std::log10(value)));
        QString mantissa = locale.toString(value / std::pow(10.0, exponent), 'g', 3);
        return mantissa + QStringLiteral("E%1").arg(exponent, 2, 10, QLatin1Char('0'));
    }
    QString text = locale.toString(value, 'g', 3);
    if (text.contains(u'e')) {  // 999.6 rounds up to 1e+03
        return QStringLiteral("1E03");
    }
    return text;
}
} // namespace

QString getkb(qint64 bytes)
{
    if (bytes < 0)
        return {};
    // Below 1024 the count is exact, e.g. 512 gives "512 b". Below a mebibyte the value is in
    // kibibytes, e.g. 1536 gives 1.5, so "1.5 Ko".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" b");
    if (bytes < 1048576)
        return general3(double(bytes) / 1024.0) + QStringLiteral(" Ko");
    if (bytes < 1073741824)
        return general3(double(bytes) / 1048576.0) + QStringLiteral(" Mo");
    // Values of 1073741824 bytes or more give an empty text, as negative values do.
    return {};
}

qint64 TailleRepertoire(const QString& folder, const QString& mask)
{
    if (!platform::directoryExists(folder))
        return 0;
    qint64 total = 0;
    const platform::FindResult found = platform::findFiles(platform::dosJoin(folder, mask));
    for (const platform::FileEntry& e : found.entries) {
        // A directory entry is summed recursively with the same mask; a file entry adds its size.
        if (e.attributes & platform::attr::Directory)
            total += TailleRepertoire(platform::dosJoin(folder, e.name), mask);
        else
            total += e.size;
    }
    return total;
}

void LoadCombo(QComboBox* Combo, const QString& IniPath, const QString& Section, const QString& Default)
{
    const platform::TIniFile ini(IniPath);
    const QStringList keys = ini.ReadSection(Section);
    Combo->clear();
    // A missing or empty section leaves only Default, and only when Default is not empty.
    if (keys.isEmpty()) {
        if (!Default.isEmpty()) {
            Combo->addItem(Default);
            Combo->setEditText(Default);
        }
        return;
    }
    // The number of keys in the section sets how many nN keys are tried, starting from n0. Empty
    // values are skipped, so "last" itself only widens the range.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString item = ini.ReadString(Section, QStringLiteral("n") + QString::number(i), QString());
        if (!item.isEmpty())
            Combo->addItem(item);
    }
    const QString last = ini.ReadString(Section, QStringLiteral("last"), QString());
    // The edit text is "last" when it is set, else the first item, else empty.
    Combo->setEditText(!last.isEmpty() ? last : Combo->count() > 0 ? Combo->itemText(0) : QString());
}

void FileComboWithDrives(QComboBox* Combo)
{
    Combo->clear();
    const quint32 mask = platform::drives().logicalDriveMask();
    // Bit i of the mask stands for letter 'A'+i. A root already in the list, compared
    // case-insensitively, is not added twice.
    for (int i = 0; i < 26; ++i) {
        const QString root = QString(QChar(u'A' + i)) + QStringLiteral(":\\");
        if ((mask & (1u << i)) && Combo->findText(root, Qt::MatchFixedString) < 0)
            Combo->addItem(root);
    }
    Combo->setEditText(Combo->count() > 1 ? Combo->itemText(1) : QString());
}

void AddNewComboItem(QComboBox* Combo)
{
    const QString text = Combo->currentText();
    // The match ignores case, so text differing only in case from an existing item is not added.
    if (Combo->findText(text, Qt::MatchFixedString) >= 0)
        return;
    Combo->addItem(text);
    Combo->setCurrentIndex(Combo->count() - 1);
}

} // namespace kvr::mainprog::seam
