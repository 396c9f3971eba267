#pragma once
// SteppedClock: the application's Clock for tests whose code runs on several
// threads (links, runs, the simulator's units, the window's GUI thread), as a
// discrete-event scheduler. Threads take part in it: the test's own thread with
// take_part(), and every thread a taking-part thread starts through the
// application's thread starters (enlist_thread / adopt_thread). Time stands
// still while any of them runs; when every one of them waits on the clock
// (sleep, wait with a limit, a JobFuture) it jumps to the earliest deadline and
// wakes that one waiter. A 20 s move thus costs the CPU time of its work, and
// the instants at which things happen are the same on every run.
//
// Waking, one at a time:
// - a waiter whose signal is set wakes at the current instant, first in the
//   order the waits began;
// - otherwise time jumps to the earliest deadline (ties: the earlier wait).
// A waiter whose signal another thread sets while some thread still runs wakes
// at once as well (within a millisecond), so a thread that blocks outside the
// clock on one it woke (a join) cannot hang them both.
// A thread that does not take part may use the clock too: its waits end when
// the others bring time there, and it never holds time back.
//
// The advance hook (on_advance) is called with the new time every time it
// jumps on, before the waiter it jumped to wakes, on the thread that made the
// jump and with every taking-part thread still waiting: a simulator stepped
// by it (SimDrive::Stepped) is brought up to the instant before anyone looks.
//
// A watchdog: when threads take part and nothing has moved for `stall_limit`
// seconds of real time (a taking-part thread blocked outside the clock, or every
// one of them waiting without a limit), it prints who waits on what and aborts
// the test program, instead of letting it hang.
//
// close() ends the stepping: from then on the clock runs at real speed from the
// time it stood at, so threads a test left behind finish on their own. Made
// with SteppedClock::make (a ClockRef holds it).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/clock_member.h"

namespace pivotta::testing {

class SteppedClock final : public Clock {
 public:
  struct Options {
    double start = 1000.0;
    double wall_start = 1.7e9;
    // Real seconds without any move before the watchdog aborts.
    double stall_limit = 20.0;
  };
  static std::shared_ptr<SteppedClock> make(Options options);
  static std::shared_ptr<SteppedClock> make() { return make(Options{}); }
  ~SteppedClock() override;
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  double now() const override;
  double wall() const override;
  void sleep(double seconds) const override;
  bool wait(const daderuvid::Signal& signal, double seconds) const override;

  // The calling thread takes part under `name` until it calls leave(), the clock
  // is closed, or the thread ends.
  void take_part(const std::string& name) const;
  void leave() const;
  // Lets `seconds` pass on the calling thread (a sleep), while every other
  // thread runs; for the test's own thread.
  void advance(double seconds) const { sleep(seconds); }
  // Waits on the clock in steps of `step` until `done` holds or `seconds` have
  // passed; whether it holds.
  bool until(const std::function<bool()>& done, double seconds, double step = 0.01) const;

  // Called with the new time after every jump (see above); empty: none.
  void on_advance(std::function<void(double now)> hook) const;

  // Stops stepping (see above); the calling thread leaves.
  void close() const;

  // The names of the threads taking part now, in the order they joined.
  std::vector<std::string> members() const;
  // How many times time has jumped on.
  std::uint64_t jumps() const;

  struct Core;

 private:
  explicit SteppedClock(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace pivotta::testing
