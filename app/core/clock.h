// Clock: the application's one source of time. Every wait, time-out and pause of
// the application goes through it: now() for intervals, wall() for stamps,
// sleep() to pause and wait() to wait for a signal with a time limit, so that
// tests run on a virtual clock and the simulator on a time-warped one. The
// device library reads the same clock through timebase().
//
// A clock is shared (ClockRef) and used from every thread at once; every
// implementation is thread-safe. real_clock() is the clock of the running
// program: the process's monotonic clock, the system's time of day and real
// pauses.
#pragma once

#include <memory>

#include "daderuvid/concurrency.h"
#include "daderuvid/timebase.h"

namespace pivotta {

class Clock : public std::enable_shared_from_this<Clock> {
 public:
  virtual ~Clock() = default;

  // Seconds on a monotonic clock with an arbitrary zero; only differences mean
  // anything.
  virtual double now() const = 0;
  // Seconds since the Unix epoch (time of day), for stamps and file times.
  virtual double wall() const = 0;
  // Pauses the calling thread for `seconds`; zero, negative or not a number
  // returns at once.
  virtual void sleep(double seconds) const = 0;
  // Waits until `signal` is set or `seconds` have passed on this clock and says
  // whether it is set. Zero, negative or not a number only looks; +infinity
  // waits without limit. The default waits in slices of `sleep`; clocks that can
  // wake on the signal itself do so.
  virtual bool wait(const daderuvid::Signal& signal, double seconds) const;

  // A library time base reading and pausing through this clock. The clock must
  // be held by a ClockRef (the time base keeps it alive); RuntimeError otherwise.
  daderuvid::TimebaseRef timebase() const;
};

using ClockRef = std::shared_ptr<Clock>;

// The real clock.
ClockRef real_clock();

}  // namespace pivotta
