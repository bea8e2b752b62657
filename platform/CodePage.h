#pragma once
// The Windows code page of the files the original program wrote (Windows-1252): settings,
// logs, digests and split-archive names. Our own table, so the result never depends on which
// converters the Qt build carries.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace kvr::platform {

// The text in the code page; nullopt when a character does not fit.
std::optional<QByteArray> toCodePage(const QString& text);
// The same, with '?' for each character that does not fit.
QByteArray toCodePageLossy(const QString& text);
// Every byte has a character (the five unassigned ones stand for the control characters of the
// same value, as Windows reads them), so reading never fails and round-trips exactly.
QString fromCodePage(const QByteArray& bytes);

// UTF-8 text as it is: a byte order mark at its start stays a character (QString::fromUtf8 drops
// it), as the plain readers hand over what the file held.
QString fromUtf8Text(std::string_view utf8);

} // namespace kvr::platform
