#pragma once
// A Linux file name is a run of bytes that need not be UTF-8. This layer names files by text, so
// such a name is carried as text that gives its bytes back: valid UTF-8 reads as its
// characters, and every other byte as the lone surrogate U+DC80 + its value (the way Python keeps
// such bytes of its arguments and file names). QFile::encodeName and decodeName would turn them
// into U+FFFD for good, and the file could no longer be found.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kvr::platform {

QString nameFromBytes(const QByteArray& bytes);
QByteArray nameBytes(const QString& name);

// The program's arguments after its own name, as the system gave them (after the application
// object took its own options out of argv), each read by nameFromBytes.
QStringList argumentsOf(int argc, char** argv);

// A name for people (messages, the log): each byte that is not UTF-8 written as \xNN.
QString displayName(const QString& name);
// A name the program makes from it (an archive named after a folder): each byte that is not
// UTF-8 read in the Windows code page, as the settings files read such bytes (Latin-1 é is é).
QString codePageReading(const QString& name);

} // namespace kvr::platform
