#pragma once
// A virtual clock for tests: now() reads a counter, sleep() only advances it
// (and records the pause), so waits that go through a Timebase finish without
// real pauses and a wait that never succeeds ends as soon as the counter
// reaches its deadline. Thread-safe; the time base it hands out keeps the
// clock's state alive. Between pauses and advances it stands still, whatever
// the machine's speed: code under test that also waits on real time (a
// session's reply waits and pollers) is timed by those waits alone.

#include <functional>
#include <memory>
#include <vector>

#include "daderuvid/timebase.h"

namespace daderuvid::testing {

class VirtualClock {
 public:
  explicit VirtualClock(double start = 1000.0);

  // A time base whose now() and sleep() are this clock's.
  TimebaseRef timebase() const;
  // The same for code that waits on events a real peer delivers (a socket's
  // messages) while its deadlines run on this clock: each wait() gives the
  // event its time in real time, then moves the clock on by `per_event` when
  // the event came and by the whole wait when it did not. A peer that talks
  // often thus runs a long time-out down in a few of its messages.
  TimebaseRef paced_timebase(double per_event) const;
  // The same for a peer known to deliver nothing (a unit that never answers, a
  // module after it was silenced): each wait() looks once whether the event is
  // there, without waiting in real time, and when it is not moves the clock on
  // by the whole wait.
  TimebaseRef unanswered_timebase() const;

  double now() const;
  // Advances by the pause (a negative or nan pause advances nothing), records
  // it, then calls the hook, if any, with the new time.
  void sleep(double seconds) const;
  // Moves the clock on without counting a pause.
  void advance(double seconds) const;

  // Every pause asked for, in order, as given.
  std::vector<double> sleeps() const;
  std::size_t sleep_count() const;
  // How often now() was read.
  std::size_t now_count() const;

  // Called after each pause with the clock's new time, outside the clock's
  // lock: a test can change the world its code under test polls.
  void on_sleep(std::function<void(double now)> hook) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace daderuvid::testing
