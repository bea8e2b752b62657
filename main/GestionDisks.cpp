#include "main/GestionDisks.h"

#include "platform/Drives.h"

namespace kvr::mainprog {

QChar FindZip100Drive()
{
    const platform::DriveTable& table = platform::drives();
    for (char16_t c = u'C'; c <= u'Z'; ++c) {
        const QChar letter(c);
        // The table's capacity for a simulated medium, else the real medium's size.
        const qint64 size = table.totalBytes(letter);
        if (size < 0)
            return QChar(u' ');
        const qint64 millions = size / 1000000;
        if (millions > 95 && millions < 105)
            return table.type(letter) == platform::DriveType::Removable ? letter : QChar(u' ');
    }
    return QChar(u' ');
}

} // namespace kvr::mainprog
