#pragma once
// The component on a throw-away machine with its events recorded, adding to C:\Work\arch.zip: the
// bench of the tests of one behaviour of the add, new or updating an archive that exists.

#include "platform/Drives.h"
#include "tests/support/TestMachine.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/ZipMaster.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace kvr::test {

class AddBench {
protected:
    AddBench()
    {
        rec.attach(z);
        z.Unattended = true;
        QDir().mkpath(QFileInfo(archive()).path());
        z.SetFileName(QStringLiteral("C:\\Work\\arch.zip"));
    }

    static QString archive() { return platform::nativePath(QStringLiteral("C:\\Work\\arch.zip")); }

    // The archive made first, holding first.txt alone, so that the add under test updates it
    // (written by libzip); its events are forgotten. The add's result.
    int makeArchiveToUpdate()
    {
        m.writeFile(QStringLiteral("C:\\First\\first.txt"), "first");
        z.FSpecArgs = {QStringLiteral("C:\\First\\first.txt")};
        const int result = z.Add();
        rec.events.clear();
        return result;
    }

    TestMachine m;
    zip::TZipMaster z;
    Recorder rec;
};

} // namespace kvr::test
