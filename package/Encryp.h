#pragma once
// The hex-string cipher that keeps the permanent zip password in the product INI, and a 16-bit
// keystream cipher for strings and files.
//
// Characters are single bytes: the QString forms take the text as Windows-1252, the code page
// the stored values were made with. The default keys are settings, not code: kvrkeys.ini beside
// the programs ([cipher] default, default2, default3) holds the values every stored cipher text
// was made with; KVR_CIPHER_KEY, KVR_CIPHER_KEY2 and KVR_CIPHER_KEY3 in the environment replace
// them. A missing key raises std::runtime_error rather than enciphering with a wrong one.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kvr {

// A pair that is not hexadecimal while deciphering.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The key that stands in for an empty key.
QByteArray DefaultCipherKey();
QByteArray DefaultCipherKey2();
QByteArray DefaultCipherKey3();

// Enciphers (Encipher true) or deciphers Text with Key into Output. Output is left untouched
// for an empty Text (enciphering) or a Text shorter than 3 characters (deciphering).
// Throws EConvertError on a pair that is not hexadecimal; Output is then not assigned.
void Encryption(const QString& Text, const QString& Key, bool Encipher, QString& Output);
// The same cipher under the two other default keys.
void Encryption2(const QString& Text, const QString& Key, bool Encipher, QString& Output);
void Encryption3(const QString& Text, const QString& Key, bool Encipher, QString& Output);
// Byte form of Encryption with an explicit default key.
void EncryptionBytes(const QByteArray& text, const QByteArray& key, const QByteArray& defaultKey, bool encipher,
                     QByteArray& output);

// Keystream cipher: each character's code (0-255, taken as Latin-1) is combined with the
// register, so the result has the length of the text.
QString Encrypt(const QString& Text, quint16 Key);
QString Decrypt(const QString& Text, quint16 Key);
QByteArray EncryptBytes(const QByteArray& data, quint16 key);
QByteArray DecryptBytes(const QByteArray& data, quint16 key);
// Whole-file forms: EncryptFile deletes Source once Target is written; DecryptFile keeps it.
// Throw std::runtime_error when Source cannot be read or Target cannot be written.
void EncryptFile(const QString& Source, const QString& Target, quint16 Key);
void DecryptFile(const QString& Source, const QString& Target, quint16 Key);

} // namespace kvr
