#pragma once
// The query-file manager's window with its picker and options dialog, created as its program
// creates them, for the tests that drive it.

#include "package/config/CfgSFXUnit.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"

#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kvr::querymanager::test {

struct Window {
    // The program's start-up after the window: its arguments, unless the administrator refused.
    explicit Window(const QStringList& arguments = {}) : form(std::make_unique<TKvrProForm1>(&sfx, &picker))
    {
        if (!form->forbidden())
            form->openArgument(arguments);
    }
    template <typename T>
    T* get(const char* name) const
    {
        T* found = form->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString text(const char* name) const { return get<QLineEdit>(name)->text(); }
    static QStringList list(const QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // Drives the shown window with the answers until it closes.
    int run(const QStringList& answers)
    {
        platform::Dialogs::pushAnswers(answers);
        return platform::Dialogs::execModal(form.get());
    }

    TAddForm picker;
    config::TCfgSFX sfx;
    std::unique_ptr<TKvrProForm1> form;
};

} // namespace kvr::querymanager::test
