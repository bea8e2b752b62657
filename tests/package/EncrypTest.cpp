/*
 * Checks the cipher routines. Encryption and its byte form EncryptionBytes turn text into a start
 * pair of hex digits followed by two hex digits per character, using the given key or a default
 * key. The default key comes from an environment setting or a settings file in the program folder.
 * Encryption2 and Encryption3 use other default keys. Encrypt and Decrypt run a 16-bit keyed
 * stream over text. EncryptFile and DecryptFile apply that stream to whole files.
 */
#include "package/Encryp.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tests/support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace kvr {
namespace {

// Starts from an empty output, so a call that leaves its output untouched yields an empty string.
QString enc(const QString& text, const QString& key = {})
{
    QString out;
    Encryption(text, key, true, out);
    return out;
}

QString dec(const QString& text, const QString& key = {})
{
    QString out;
    Encryption(text, key, false, out);
    return out;
}

TEST(Encryp, CipherLengthIsTwoPlusTwoPerCharacter)
{
    // The length grows as 2 + 2n. For example, three characters give 2 + 6 = 8 hex digits.
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(enc(QString(n, u'x')).size(), 2 + 2 * n) << n;
    EXPECT_EQ(enc(QStringLiteral("a")).size(), 4);
    EXPECT_EQ(enc(QStringLiteral("abc")).size(), 8);
}

TEST(Encryp, EveryCipherTextStartsWithTheStartPair)
{
    // The first cipher pair depends on neither the text nor the key.
    const QString start = enc(QStringLiteral("a")).left(2);
    for (const QString& text : {QStringLiteral("zzz"), QStringLiteral("Password 1"), QStringLiteral("\x01")})
        for (const QString& key : {QString(), QStringLiteral("k"), QStringLiteral("long key")})
            EXPECT_EQ(enc(text, key).left(2), start);
}

TEST(Encryp, KnownValueWithTheDefaultKeyAndUpperCaseDigits)
{
    // ((start 0x4B + 'A') mod 255) xor 'Q' = 0xDD.
    EXPECT_EQ(enc(QStringLiteral("A")), QStringLiteral("4BDD"));
    const QString cipher = enc(QStringLiteral("some secret!"));
    // Only upper-case hexadecimal digits may appear.
    EXPECT_EQ(cipher, cipher.toUpper());
    for (QChar c : cipher)
        EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(c));
}

TEST(Encryp, RoundTripForEveryCodeFrom1To254)
{
    QByteArray all;
    for (int code = 1; code <= 254; ++code)
        all += char(code);
    // Codes 1 to 254 are checked under an empty, a one-character, a multi-character and a
    // high-byte key. Each is checked as a whole string and one byte at a time.
    for (const QByteArray& key : {QByteArray(), QByteArray("k"), QByteArray("QiRu7"), QByteArray("\xff\x01 long key")}) {
        QByteArray cipher, plain;
        EncryptionBytes(all, key, DefaultCipherKey(), true, cipher);
        EncryptionBytes(cipher, key, DefaultCipherKey(), false, plain);
        EXPECT_EQ(plain, all) << key.toStdString();
        for (int code = 1; code <= 254; ++code) {
            QByteArray one, back;
            EncryptionBytes(QByteArray(1, char(code)), key, DefaultCipherKey(), true, one);
            EncryptionBytes(one, key, DefaultCipherKey(), false, back);
            EXPECT_EQ(back, QByteArray(1, char(code))) << code;
        }
    }
    // The text form keeps accented passwords through the Windows code page.
    const QString password = QStringLiteral("Mot de passe éàç € 1");
    EXPECT_EQ(dec(enc(password)), password);
    // "é" is one byte in the code page, so it takes one hex pair after the start pair.
    EXPECT_EQ(enc(QStringLiteral("é")).size(), 4);
}

TEST(Encryp, EmptyKeyUsesOnlyTheFirstCharacterOfTheDefaultKey)
{
    const QString text = QStringLiteral("abcdefgh");
    // With an empty key only the default key's first character takes part. The result therefore
    // equals using "Q" alone, and differs from the full key.
    EXPECT_EQ(enc(text), enc(text, QStringLiteral("Q")));
    EXPECT_NE(enc(text), enc(text, QStringLiteral("QiRu7")));
    EXPECT_EQ(dec(enc(text)), text);
}

TEST(Encryp, KeyCyclesBackToItsFirstCharacter)
{
    const QString text = QStringLiteral("wxyz");
    // The fourth character meets the first key character again.
    EXPECT_EQ(enc(text, QStringLiteral("abc")), enc(text, QStringLiteral("abca")));
    // With "abcd" the fourth character meets 'd' instead of 'a', so only its last pair changes.
    EXPECT_NE(enc(text, QStringLiteral("abc")).right(2), enc(text, QStringLiteral("abcd")).right(2));
    // The first 8 digits are the start pair plus three characters, and those come out the same
    // under both keys.
    EXPECT_EQ(enc(text, QStringLiteral("abc")).left(8), enc(text, QStringLiteral("abcd")).left(8));
}

TEST(Encryp, ShortTextsLeaveOutputUntouched)
{
    QString out = QStringLiteral("before");
    // Empty text, or a cipher made of only the start pair, leaves the output as it was, whether
    // encrypting or decrypting.
    Encryption(QString(), QString(), false, out);
    EXPECT_EQ(out, QStringLiteral("before"));
    Encryption(QStringLiteral("4B"), QString(), false, out);
    EXPECT_EQ(out, QStringLiteral("before"));
    Encryption(QString(), QString(), true, out);
    EXPECT_EQ(out, QStringLiteral("before"));
    QString empty;
    Encryption(QStringLiteral("4B"), QString(), false, empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Encryp, TrailingLoneDigitIsIgnoredButPosition3IsAlwaysRead)
{
    const QString cipher = enc(QStringLiteral("secret"));
    // One trailing digit that does not make a full pair is dropped.
    EXPECT_EQ(dec(cipher + u'7'), QStringLiteral("secret"));
    QByteArray three;
    // "4BD" still yields one byte, because the digit at position 3 is read even without a partner.
    EncryptionBytes("4BD", {}, DefaultCipherKey(), false, three);
    EXPECT_EQ(three.size(), 1);
    // Lower-case hex digits decode the same as upper case.
    EXPECT_EQ(dec(cipher.toLower()), QStringLiteral("secret"));
}

TEST(Encryp, NonHexPairRaisesAndKeepsOutput)
{
    QString out = QStringLiteral("kept");
    // A non-hex pair throws EConvertError, and the output keeps its old value. The second call
    // shows that a bad start pair throws too.
    EXPECT_THROW(Encryption(QStringLiteral("4BZZ"), QString(), false, out), EConvertError);
    EXPECT_EQ(out, QStringLiteral("kept"));
    EXPECT_THROW(Encryption(QStringLiteral("G1DD"), QString(), false, out), EConvertError);
}

TEST(Encryp, DefaultKeyIsASetting)
{
    const QString text = QStringLiteral("password");
    const QString withBuiltIn = enc(text);
    // The environment setting replaces the built-in default key. Only its first character, 'Z',
    // takes part when the key argument is empty.
    qputenv("KVR_CIPHER_KEY", "Zed");
    const QString withSetting = enc(text);
    qunsetenv("KVR_CIPHER_KEY");
    EXPECT_EQ(withSetting, enc(text, QStringLiteral("Z")));
    EXPECT_NE(withSetting, withBuiltIn);
    // Once the setting is unset, DefaultCipherKey returns the built-in key again.
    EXPECT_EQ(DefaultCipherKey(), QByteArray("QiRu7"));
    // The other two cipher forms use other default keys.
    QString two, three;
    Encryption2(text, QString(), true, two);
    Encryption3(text, QString(), true, three);
    EXPECT_NE(two, withBuiltIn);
    EXPECT_NE(three, two);
    QString back;
    // Encryption2 decodes its own output with its own default key.
    Encryption2(two, QString(), false, back);
    EXPECT_EQ(back, text);
}

TEST(Encryp, DefaultKeyComesFromTheSettingsFileBesideThePrograms)
{
    kvr::test::TestMachine machine;
    QTemporaryDir programs;
    // The program folder points at an empty temporary folder. No environment key is set at this
    // point.
    qputenv("KVR_PROGRAM_DIR", QFile::encodeName(programs.path()));
    QString out;
    // No settings file: no key is made up.
    EXPECT_THROW(Encryption(QStringLiteral("secret"), QString(), true, out), std::runtime_error);
    {
        QFile f(programs.path() + QStringLiteral("/kvrkeys.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[cipher]\r\ndefault=Zed\r\n");
    }
    // After the settings file is written, its [cipher] default value is used as the default key.
    Encryption(QStringLiteral("secret"), QString(), true, out);
    // The program folder is unset only after the call that needs it.
    qunsetenv("KVR_PROGRAM_DIR");
    EXPECT_EQ(out, enc(QStringLiteral("secret"), QStringLiteral("Z")));
}

TEST(Encryp, KeystreamRoundTripAndLength)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QChar(i % 256);
    // Keys 0 and 0xFFFF test the edges of the 16-bit range. Encrypting keeps the length, and
    // decrypting gives back the text.
    for (quint16 key : {quint16(0), quint16(1), quint16(0xBEEF), quint16(0xFFFF)}) {
        const QString cipher = Encrypt(text, key);
        EXPECT_EQ(cipher.size(), text.size());
        // Even with key 0, whose first character passes unchanged, the whole text must still
        // change.
        EXPECT_NE(cipher, text);
        EXPECT_EQ(Decrypt(cipher, key), text);
        // The first byte meets the register's high byte.
        EXPECT_EQ(cipher.at(0).unicode(), (text.at(0).unicode() ^ (key >> 8)) & 0xFF);
    }
    // Two keys that differ only in their low bit must still give different ciphers.
    EXPECT_NE(Encrypt(text, 1), Encrypt(text, 2));
}

TEST(Encryp, FileFormsDeleteOrKeepTheSource)
{
    test::TestMachine machine;
    // The explicit length 30 keeps the embedded zero byte and everything after it.
    const QByteArray data("file content \x00\x01\xff with bytes", 30);
    machine.writeFile(QStringLiteral("C:\\plain.txt"), data);
    EncryptFile(QStringLiteral("C:\\plain.txt"), QStringLiteral("C:\\cipher.bin"), 0x1234);
    // EncryptFile removes its source once the cipher file is written.
    EXPECT_FALSE(platform::fileExists(QStringLiteral("C:\\plain.txt")));
    ASSERT_TRUE(platform::fileExists(QStringLiteral("C:\\cipher.bin")));
    DecryptFile(QStringLiteral("C:\\cipher.bin"), QStringLiteral("C:\\back.txt"), 0x1234);
    // DecryptFile keeps its source.
    EXPECT_TRUE(platform::fileExists(QStringLiteral("C:\\cipher.bin")));
    QFile back(platform::nativePath(QStringLiteral("C:\\back.txt")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), data);
    // A missing source throws std::runtime_error and creates no target file.
    EXPECT_THROW(DecryptFile(QStringLiteral("C:\\missing.bin"), QStringLiteral("C:\\x.txt"), 1), std::runtime_error);
    EXPECT_FALSE(platform::fileExists(QStringLiteral("C:\\x.txt")));
}

} // namespace
} // namespace kvr
