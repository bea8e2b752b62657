#pragma once
// How long the tests wait for what they wait for. Every wait is for the event itself (a window,
// a file, a line, a udisks2 object) with a deadline; the deadlines are generous for a loaded
// machine, and KVR_TEST_TIMEOUT_SCALE (a factor, 1 unless set) stretches them all on one slower
// still, so that a test never fails only because the machine was busy.

#include <QString>

#include <functional>

namespace kvr::test {

// KVR_TEST_TIMEOUT_SCALE, at least 1.
double timeoutScale();
// A deadline of `ms` on a quiet machine, as this machine's tests wait it.
int patient(int ms);

// Waits until `ready` holds or the (scaled) time is over, handling the events of the calling
// thread meanwhile; true when it held. `ready` is asked once more at the end.
bool waitUntil(const std::function<bool()>& ready, int ms);

// What a wait that ended in vain says: what was awaited, for how long, and what was seen last.
QString waitedInVain(const QString& what, int ms, const QString& lastSeen = {});

} // namespace kvr::test
