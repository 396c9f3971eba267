#pragma once
// A Scheduler for tests that runs nothing by itself: calls wait in a list until
// the test runs those that are due or moves its clock on (a VirtualClock, or a
// SteppedClock on which the calling thread then sleeps while the other threads
// run), which runs each call at its own due time, in order of due time and then of queueing (so the
// zero-delay calls of one turn run in the order they were queued). A repeating
// ticker (ticks at least 1 ms apart) is queued again after each tick until it
// is stopped or destroyed.
// The test and the code under test call it from the GUI thread; a mutex keeps
// it sound if a worker queues. Calls run outside the lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/services.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {

class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(std::shared_ptr<VirtualClock> clock);
  explicit ManualScheduler(std::shared_ptr<SteppedClock> clock);

  void after(double seconds, std::function<void()> fn) override;
  std::unique_ptr<Ticker> every(double seconds, std::function<void()> tick) override;

  // Runs every call due now, those a call queues meanwhile included; how many ran.
  std::size_t run_due();
  // Moves the clock on by `seconds`, stopping at each due call to run it; how many ran.
  std::size_t advance(double seconds);

  // Calls waiting (stopped tickers not counted), and their delays from now in
  // the order they will run.
  std::size_t pending() const;
  std::vector<double> pending_delays() const;
  // The delay from now of the next call, if any.
  std::optional<double> next_delay() const;

 private:
  struct TickerState;
  struct Entry {
    double due = 0.0;
    std::uint64_t seq = 0;
    std::function<void()> fn;
    std::shared_ptr<TickerState> ticker;  // null for a single call
  };
  void queue(double due, std::function<void()> fn, std::shared_ptr<TickerState> ticker);
  // Takes the first entry due by `until` out of the list; false when there is none.
  bool take_due(double until, Entry& out);
  void run(Entry& entry);

  // Moves the clock on by `seconds`.
  void move_on(double seconds) const;

  ClockRef clock_;
  std::shared_ptr<VirtualClock> virtual_;  // null on a stepped clock
  mutable std::mutex mutex_;  // guards what follows
  std::vector<Entry> entries_;
  std::uint64_t next_seq_ = 0;
};

}  // namespace pivotta::testing
