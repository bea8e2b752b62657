// Test entry point of the tests of libraries without windows: a QCoreApplication (timers, the
// event loop) and no widgets at all, so these libraries are shown to run without a screen.
#include "tests/support/TestGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kvr::test::installTestGuard();
    return RUN_ALL_TESTS();
}
