#pragma once
// The one real-time wait of the tests: for what changes on a thread of its own
// (a pump, a worker, a socket's reader) and signals nothing a test could wait
// on. It returns as soon as the condition holds, so an outcome never depends on
// the machine's speed; the bound only ends a test that fails. Where a clock of
// the tests drives the work, wait on that clock instead (SteppedClock::until,
// the virtual clocks' advance).

#include <functional>

namespace testsupport {

// Looks at `done` every millisecond of real time; false when `seconds` passed
// and it still does not hold.
bool eventually(const std::function<bool()>& done, double seconds = 5.0);

}  // namespace testsupport
