#pragma once
// What a test driving a window by its component names needs, for a fixture struct that holds
// the window as `form` (with the dialogs it was handed, created before it).

#include "platform/gui/Dialogs.h"

#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

namespace kvr::test {

template <typename Fixture>
struct WindowDriver {
    // The component of that name; a missing one fails the test.
    template <typename T>
    T* get(const char* name) const
    {
        T* found = fixture().form->template findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString text(const char* name) const { return get<QLineEdit>(name)->text(); }
    // Drives the shown window with the answers until it closes.
    int run(const QStringList& answers)
    {
        platform::Dialogs::pushAnswers(answers);
        return platform::Dialogs::execModal(fixture().form.get());
    }

private:
    const Fixture& fixture() const { return static_cast<const Fixture&>(*this); }
};

} // namespace kvr::test
