#pragma once
// What keeps a test program from outliving its tests or hanging: the processes a test started
// and left running are killed when it ends (a child that holds ctest's output open would keep
// ctest waiting after the program exits), and a test still running after its watchdog time
// (KVR_TEST_WATCHDOG_S seconds, 420 unless set, times KVR_TEST_TIMEOUT_SCALE) is reported by
// name with the processes it ran, which are killed, and the program ends in failure.

#include <QStringList>

namespace kvr::test {

// Adds the listener to GoogleTest's; once, after InitGoogleTest.
void installTestGuard();

// Kills every process below this one (children, their children, ...): what each was, as
// "<pid> <command line>".
QStringList killDescendants();

} // namespace kvr::test
