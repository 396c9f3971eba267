#pragma once
// The GUI thread of a test whose work runs on threads of their own, on a
// virtual clock that does not wait for the GUI: it takes the events posted so
// far and then sleeps until the next one is posted (a worker's report, a
// queued call), so it wakes when there is something to take, never on a timer
// of its own. The real-time bound is a watchdog that only ends a test whose
// work never ends. GUI thread only.

#include <functional>

namespace pivotta::testing {

// Turns the event loop until `done` holds; false if `seconds` of real time
// passed first.
bool turn_until(const std::function<bool()>& done, double seconds = 120.0);

}  // namespace pivotta::testing
