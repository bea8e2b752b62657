// What the manager tells about a query file as it lies on disk.
#include "querymanager/QueryFileCheck.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

// Each case is written to its own file, and the check then expects either no problem or exactly
// one problem containing the given text.
TEST(QueryFileCheck, NamesWhatIsWrongAndNothingInASoundFile)
{
    test::TestMachine machine;
    struct Case {
        const char* name;
        QByteArray text;
        QString problem;  // a part of the one problem expected; empty: none
    };
    // The first three cases are accepted: a full file with divers, add and exc sections, LF-only
    // line ends, and bytes outside ASCII in values.
    const Case cases[] = {
        {"sound", "[divers]\r\narch=A\r\ndest=C:\\Out\\\r\n[add]\r\n1=C:\\Data\\*.*<>10\r\n2=(app)\\x.txt\r\n[exc]\r\n1=C:\\Data\\*.tmp\r\n", {}},
        {"lf only", "[divers]\narch=A\n[add]\n1=C:\\Data\\*.*<>11\n", {}},
        {"code page", "[divers]\r\narch=Caf\xe9\r\nnote=\xe9t\xe9\r\n", {}},
        {"empty", "", "It is empty"},
        {"blank", "\r\n  \r\n", "It is empty"},
        {"binary", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) + "[divers]\r\n", "binary data"},
        {"cut short", "[divers]\r\narch=A\r\ndest=C:\\Ou", "no line end"},
        {"cut in a section name", "[divers]\r\narch=A\r\n[ad\r\n", "Line 3 is not a section name"},
        {"no sections", "arch=A\r\n", "none of a query file's sections"},
        {"unknown drive", "[divers]\r\narch=A\r\n[add]\r\n1=Q:\\Data\\*.*<>11\r\n", "drive Q:"},
        {"unknown target drive", "[divers]\r\narch=A\r\ndest=R:\\\r\n", "drive R:"},
        {"broken suffix", "[divers]\r\narch=A\r\n[add]\r\n1=C:\\Data\\*.*<>1x\r\n", "broken flag suffix"},
        {"short suffix", "[divers]\r\narch=A\r\n[add]\r\n1=C:\\Data\\*.*<>1\r\n", "broken flag suffix"},
        {"suffix on an exclusion", "[divers]\r\narch=A\r\n[exc]\r\n1=C:\\Data\\*.tmp<>11\r\n", "exclusions do not have"},
    };
    for (const Case& c : cases) {
        // The file is named after its case, so one case's file never overwrites another's.
        const QString path = QStringLiteral("C:\\Kvr\\%1.kvr").arg(QLatin1String(c.name));
        machine.writeFile(path, c.text);
        const QStringList problems = queryFileProblems(path);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << c.name << ": " << problems.join(u'|').toStdString();
        } else {
            // ASSERT, so that first() is never read from an empty or longer list.
            ASSERT_EQ(problems.size(), 1) << c.name << ": " << problems.join(u'|').toStdString();
            EXPECT_TRUE(problems.first().contains(c.problem)) << c.name << ": " << problems.first().toStdString();
        }
    }
    // A file that does not exist gives an empty list: absence is not reported as a problem here.
    EXPECT_TRUE(queryFileProblems(QStringLiteral("C:\\Kvr\\missing.kvr")).isEmpty());
}

} // namespace
} // namespace kvr::querymanager
