#pragma once
// What the tests of real unit links on the threaded simulator share: the slot
// routines the program hands its links (checked stores, stored-pose moves that
// step off first, the unit's held slots), and a bounded poll on the stepped
// clock for a state that another thread brings about (virtual time passes
// while the test looks).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "app/link/link_factory.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {

inline SlotRoutines job_routines() {
  return {
      .store = [](ILink& l, UnitDevice& d, std::int64_t slot) { return store_checked(l, d, slot); },
      .go = [](ILink& l, UnitDevice& d, std::int64_t slot,
               const daderuvid::MoveStyle& style) { return keypose_move(l, d, slot, style, {.step_off = true}); },
      .stored_slots =
          [](UnitDevice& d) {
            const SlotSet held = stored_slots(d);
            return std::vector<std::int64_t>(held.begin(), held.end());
          },
  };
}

// Looks at `done` every 0.01 s of the stepped clock for up to `seconds` of it.
template <class F>
bool within(const SteppedClock& clock, double seconds, F&& done) {
  return clock.until(std::forward<F>(done), seconds);
}

// Whether the bridge has heard `signal` at least `n` times within `seconds` of
// the stepped clock; the waiting thread wakes at the call.
inline bool heard(const SteppedClock& clock, const RecordingBridge& bridge, const std::string& signal, std::size_t n,
                  double seconds = 60.0) {
  return bridge.wait_on(clock, signal, n, seconds);
}

}  // namespace pivotta::testing
