#pragma once
// What the tests of real unit links on the threaded simulator share: the slot
// routines the program hands its links (checked stores, stored-pose moves that
// step off first, the unit's held slots), and a bounded real-time poll for a
// state that another thread brings about.

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "app/link/link_factory.h"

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

// Looks at `done` every 2 ms of real time for up to `real_seconds`.
template <class F>
bool within(double real_seconds, F&& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace pivotta::testing
