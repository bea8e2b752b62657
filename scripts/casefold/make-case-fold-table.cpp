// Writes the rows of platform/plain/CaseFold.cpp: the simple case folding of every code point above
// ASCII that folds to another, as Qt's QString::toCaseFolded does it, one row a line. Built and run
// once by hand:
//   g++ -std=c++20 -fPIC make-case-fold-table.cpp $(pkg-config --cflags --libs Qt6Core) -o make-table
//   ./make-table > rows.txt
#include <QList>
#include <QString>
#include <cstdio>
int main()
{
    int n = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString folded = QStringView(QChar::fromUcs4(c)).toString().toCaseFolded();
        const QList<uint> f = folded.toUcs4();
        if (f.size() != 1) {
            std::fprintf(stderr, "%X folds to %d code points\n", unsigned(c), int(f.size()));
            return 1;
        }
        if (f[0] != c) {
            std::printf("    {0x%04X, 0x%04X},\n", unsigned(c), unsigned(f[0]));
            ++n;
        }
    }
    std::fprintf(stderr, "%d rows\n", n);
}
