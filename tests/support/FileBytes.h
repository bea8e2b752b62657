#pragma once
// Raw file access for tests: write a fixture as given, read a result back.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kvr::test {

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace kvr::test
