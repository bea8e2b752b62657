#pragma once
// What the dialog service was asked during the running test (the test runner forgets it after
// each test).

#include "platform/gui/Dialogs.h"

#include <QStringList>

namespace kvr::test {

// The texts of the questions asked, in order: every kind, or the message boxes only.
inline QStringList askedTexts()
{
    QStringList texts;
    for (const platform::AskedQuestion& q : platform::Dialogs::askedQuestions())
        texts << q.text;
    return texts;
}

inline QList<platform::AskedQuestion> askedMessageBoxes()
{
    QList<platform::AskedQuestion> boxes;
    for (const platform::AskedQuestion& q : platform::Dialogs::askedQuestions())
        if (q.kind == platform::AskedQuestion::Kind::MessageBox)
            boxes << q;
    return boxes;
}

inline QStringList askedMessageTexts()
{
    QStringList texts;
    for (const platform::AskedQuestion& q : askedMessageBoxes())
        texts << q.text;
    return texts;
}

} // namespace kvr::test
