/*
 * Holds two unrelated ciphers. The text cipher turns bytes into uppercase hex pairs, each chained
 * to the previous cipher value and to a key byte that cycles, starting from a fixed seed pair. An
 * empty key falls back to a default taken from the environment or kvrkeys.ini. The stream cipher
 * XORs bytes with the high byte of a 16-bit register that advances on every byte, and serves
 * strings and whole files. The text functions convert through the code page first; the string
 * stream functions use Latin-1.
 */
#include "package/Encryp.h"

#include "platform/AtomicWrite.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Process.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <QFile>

namespace kvr {

namespace {

// Chaining value of the first character; written as the first pair of every cipher text.
constexpr int kStartByte = 0x4B;
// Keystream register update: k := (k + s) * M + A (mod 65536).
constexpr quint32 kMultiplier = 52845;
constexpr quint32 kIncrement = 22719;

QByteArray toAnsi(const QString& text) { return platform::toCodePageLossy(text); }

// The default keys are settings: kvrkeys.ini beside the programs, [cipher] default, default2 and
// default3; an environment variable of the same purpose overrides the file.
QByteArray keySetting(const char* variable, const char* iniKey)
{
    const QByteArray value = qgetenv(variable);
    if (!value.isEmpty())
        return value;
    const QString file = platform::programFolder() + QStringLiteral("/kvrkeys.ini");
    const QString stored = platform::TIniFile(file).ReadString(QStringLiteral("cipher"), QLatin1String(iniKey), QString());
    if (stored.isEmpty())
        throw std::runtime_error(QStringLiteral("The cipher key \"%1\" is missing from %2")
                                     .arg(QLatin1String(iniKey), file)
                                     .toStdString());
    return toAnsi(stored);
}

QString fromAnsi(const QByteArray& bytes) { return platform::fromCodePage(bytes); }

// For example, 10 becomes "0A" and 255 becomes "FF". Every cipher value is 0–255, so two digits
// always suffice.
QByteArray pairOf(int value) { return QByteArray::number(value, 16).toUpper().rightJustified(2, '0'); }

// Empty text and a leading sign are refused explicitly, so only unsigned hex digits pass. Anything
// else throws EConvertError.
int hexValue(const QByteArray& digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.startsWith('-') || digits.startsWith('+'))
        throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(QString::fromLatin1(digits)));
    return value;
}

// Cipher text is plain hex, so Latin-1 converts it exactly. Deciphered bytes go back through the
// code page.
void encryptionWith(const QString& text, const QString& key, const QByteArray& defaultKey, bool encipher,
                    QString& output)
{
    const QByteArray bytes = toAnsi(text);
    if (encipher ? bytes.isEmpty() : bytes.size() < 3)
        return;  // Output stays as the caller passed it
    QByteArray result;
    EncryptionBytes(bytes, toAnsi(key), defaultKey, encipher, result);
    output = encipher ? QString::fromLatin1(result) : fromAnsi(result);
}

// The register is fed the cipher byte both ways (the output when enciphering, the input when
// deciphering), so both directions advance it identically. With key 0x1234, byte 0x41 becomes
// 0x41^0x12 = 0x53, and k becomes ((0x1234+0x53)·52845+22719) mod 65536 = 0xDE3A.
QByteArray keystream(const QByteArray& data, quint16 key, bool encipher)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    quint32 k = key;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const quint8 b = quint8(data[i]);
        const quint8 o = quint8(b ^ quint8(k >> 8));
        out[i] = char(o);
        const quint32 s = encipher ? o : b;
        k = ((k + s) * kMultiplier + kIncrement) & 0xFFFF;
    }
    return out;
}

QByteArray readWhole(const QString& source)
{
    QFile in(platform::nativePath(source));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\"").arg(source).toStdString());
    return in.readAll();
}

void writeWhole(const QString& target, const QByteArray& data)
{
    QString why;
    if (!platform::writeFileAtomically(platform::nativePath(target), data, &why))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\": %2").arg(target, why).toStdString());
}

} // namespace

QByteArray DefaultCipherKey() { return keySetting("KVR_CIPHER_KEY", "default"); }
QByteArray DefaultCipherKey2() { return keySetting("KVR_CIPHER_KEY2", "default2"); }
QByteArray DefaultCipherKey3() { return keySetting("KVR_CIPHER_KEY3", "default3"); }

// Keys cycle byte by byte: key "AB" gives A, B, A, B. With an empty key, keyLength is 0, so every
// character uses the default key's first byte.
void EncryptionBytes(const QByteArray& text, const QByteArray& key, const QByteArray& defaultKey, bool encipher,
                     QByteArray& output)
{
    if (encipher ? text.isEmpty() : text.size() < 3)
        return;
    const qsizetype keyLength = key.size();  // taken before the default stands in
    const QByteArray usedKey = key.isEmpty() ? defaultKey : key;
    qsizetype index = 0;
    auto nextKeyCode = [&]() {
        index = index < keyLength ? index + 1 : 1;
        return int(quint8(usedKey.at(index - 1)));
    };

    QByteArray result;
    if (encipher) {
        int prev = kStartByte;
        result = pairOf(prev);
        for (char c : text) {
            // With prev 75 and c 65: (75+65)%255 = 140. A key byte of 1 gives 141, so the output
            // grows by "8D".
            const int x = ((prev + int(quint8(c))) % 255) ^ nextKeyCode();
            result += pairOf(x);
            prev = x;
        }
    } else {
        // The first pair is only the chaining seed; it yields no character.
        int prev = hexValue(text.mid(0, 2));
        // Position 3 (1-based) is always read; later pairs only while they start before the
        // last position, so a lone trailing digit is ignored.
        for (qsizetype p = 2; p == 2 || p < text.size() - 1; p += 2) {
            const int x = hexValue(text.mid(p, 2));
            const int d = x ^ nextKeyCode();
            // This undoes the modulo 255. For x 141 and key byte 1, d is 140, giving 140−75 = 65.
            // For prev 200 and c 100, d is 45, giving 45+255−200 = 100.
            const int code = d > prev ? d - prev : d + 255 - prev;
            result += char(code);
            prev = x;
        }
    }
    output = result;
}

void Encryption(const QString& Text, const QString& Key, bool Encipher, QString& Output)
{
    encryptionWith(Text, Key, DefaultCipherKey(), Encipher, Output);
}

void Encryption2(const QString& Text, const QString& Key, bool Encipher, QString& Output)
{
    encryptionWith(Text, Key, DefaultCipherKey2(), Encipher, Output);
}

void Encryption3(const QString& Text, const QString& Key, bool Encipher, QString& Output)
{
    encryptionWith(Text, Key, DefaultCipherKey3(), Encipher, Output);
}

QByteArray EncryptBytes(const QByteArray& data, quint16 key) { return keystream(data, key, true); }
QByteArray DecryptBytes(const QByteArray& data, quint16 key) { return keystream(data, key, false); }

// Characters outside Latin-1 do not survive the conversion, so only Latin-1 text round-trips.
QString Encrypt(const QString& Text, quint16 Key) { return QString::fromLatin1(EncryptBytes(Text.toLatin1(), Key)); }
QString Decrypt(const QString& Text, quint16 Key) { return QString::fromLatin1(DecryptBytes(Text.toLatin1(), Key)); }

// The source is removed only after the target is written, because writeWhole throws first on
// failure.
void EncryptFile(const QString& Source, const QString& Target, quint16 Key)
{
    writeWhole(Target, EncryptBytes(readWhole(Source), Key));
    platform::removeFile(Source);
}

// Unlike EncryptFile, the source file is left in place.
void DecryptFile(const QString& Source, const QString& Target, quint16 Key)
{
    writeWhole(Target, DecryptBytes(readWhole(Source), Key));
}

} // namespace kvr
