#pragma once
// The words of a command line as a tokenizer reads them, one character at a time. Each tokenizer
// keeps its own quoting rules; a word ends at a blank outside quotes, and quotes alone ("")
// still make a word, an empty one. The Windows command line's tokenizer is here; the desktop
// entry's Exec line has its own (DesktopEntry.h).

#include <QString>
#include <QStringList>

namespace kvr::platform {

class CommandWords {
public:
    void append(QChar c)
    {
        m_current += c;
        m_inWord = true;
    }
    // A quote opens or closes: the word exists even when nothing stands between the quotes.
    void quote() { m_inWord = true; }
    void endWord()
    {
        if (m_inWord)
            m_words << m_current;
        m_current.clear();
        m_inWord = false;
    }
    QStringList finish()
    {
        endWord();
        return m_words;
    }

private:
    QStringList m_words;
    QString m_current;
    bool m_inWord = false;
};

// Splits a Windows-style command line into program and arguments (double quotes group, two
// double quotes inside a quoted part stand for one, a backslash is an ordinary character as in
// Windows paths).
QStringList splitCommandLine(const QString& commandLine);

} // namespace kvr::platform
