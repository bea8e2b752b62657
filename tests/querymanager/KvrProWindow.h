#pragma once
// The query-file manager's window with its picker and options dialog, created as its program
// creates them, for the tests that drive it; and the program folder those tests start from.

#include "package/config/CfgSFXUnit.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FormTest.h"
#include "tests/support/WindowDriver.h"

#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kvr::querymanager::test {

struct Window : kvr::test::WindowDriver<Window> {
    // The program's start-up after the window: its arguments, unless the administrator refused.
    explicit Window(const QStringList& arguments = {}) : form(std::make_unique<TKvrProForm1>(&sfx, &picker))
    {
        if (!form->forbidden())
            form->openArgument(arguments);
    }
    static QStringList list(const QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }

    TAddForm picker;
    config::TCfgSFX sfx;
    std::unique_ptr<TKvrProForm1> form;
};

// A source file, a destination folder and a product INI that keeps no shortcut folders; query
// files go to the program folder's Kvr folder.
class KvrProTest : public kvr::test::FormTest {
protected:
    KvrProTest()
    {
        machine.writeFile(QStringLiteral("C:\\Data\\a.txt"), "a");
        machine.writeFile(QStringLiteral("C:\\Out\\keep"), "");
        writeIni("[general]\r\nbstartsav=0\r\n");
    }
    static QString kvr(const QString& name) { return programDosFolder() + QStringLiteral("Kvr\\") + name; }
    QString native(const QString& name) const { return programFolder() + QStringLiteral("/Kvr/") + name; }
    void writeKvr(const QString& name, const QByteArray& text) { machine.writeFile(kvr(name), text); }
    QByteArray readKvr(const QString& name) const { return kvr::test::readAll(native(name)); }
};

} // namespace kvr::querymanager::test
