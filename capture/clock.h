#pragma once
// Clock: where the camera engines read time and pause. now() is a monotonic
// reading for intervals and deadlines, wall() the time of day in seconds since
// the Unix epoch (the scale of file modification times), sleep() a pause of the
// calling thread. The engines take a shared clock so that tests run them on a
// virtual one and the application hands them its own; this folder sees nothing
// of the application, so its clock is its own small interface.
//
// Every implementation must be safe to call from several threads at once; an
// engine itself calls its clock from the one thread that uses it.

#include <memory>

namespace capture {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic clock with an arbitrary zero; only differences mean anything.
  virtual double now() const = 0;
  // Seconds since the Unix epoch.
  virtual double wall() const = 0;
  // Pauses the calling thread; zero, negative or not a number returns at once.
  virtual void sleep(double seconds) const = 0;
};

using ClockRef = std::shared_ptr<const Clock>;

// The process's monotonic clock, the system's time of day and real pauses; one
// instance shared by every caller.
ClockRef real_clock();

// `clock`, or the real clock when it is empty: what a holder built without one uses.
ClockRef clock_or_real(ClockRef clock);

}  // namespace capture
