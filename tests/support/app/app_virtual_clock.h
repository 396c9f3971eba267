#pragma once
// The application's Clock for tests, in two kinds.
//
// VirtualClock: time is a counter. sleep() and advance() move it on, wait()
// moves it on in steps until its signal is set or the time is up, and after
// every move the advance hook (if any) is called with the new time, outside the
// clock's lock, so a test can change the world its code polls at the moment it
// chooses. Nothing waits for real, except a wait without limit (+infinity), which
// waits for the signal itself. Thread-safe.
//
// WarpClock: real time run faster by a factor: now() and wall() advance `factor`
// seconds per real second, sleep() and wait() take 1/factor of the real time.
// For code whose other threads live on real time (the simulator's units).
//
// Both are made with std::make_shared, as a ClockRef holds them.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/clock.h"

namespace pivotta::testing {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double start = 1000.0, double wall_start = 1.7e9);

  double now() const override;
  double wall() const override;
  // Moves on by the pause (nothing for zero, negative or nan), records it, then
  // calls the hook.
  void sleep(double seconds) const override;
  // Looks at the signal, then moves on in steps of wait_step() (calling the hook
  // after each) until it is set or `seconds` have passed.
  bool wait(const daderuvid::Signal& signal, double seconds) const override;

  // Moves on without counting a pause, then calls the hook.
  void advance(double seconds) const;
  // Called after every move of the clock with its new time.
  void on_advance(std::function<void(double now)> hook) const;
  void set_wait_step(double seconds) const;
  double wait_step() const;

  // Every pause asked of sleep(), in order.
  std::vector<double> sleeps() const;
  // The time limits wait() was given, in order.
  std::vector<double> waits() const;

 private:
  void move_on(double seconds) const;

  mutable std::mutex mutex_;  // guards what follows
  mutable double now_;
  const double wall_offset_;
  mutable double step_ = 0.01;
  mutable std::vector<double> sleeps_;
  mutable std::vector<double> waits_;
  mutable std::shared_ptr<const std::function<void(double)>> hook_;
};

class WarpClock final : public Clock {
 public:
  // `factor` virtual seconds per real second (ValueError unless positive and finite).
  explicit WarpClock(double factor, double start = 1000.0);

  double now() const override;
  double wall() const override;
  void sleep(double seconds) const override;
  bool wait(const daderuvid::Signal& signal, double seconds) const override;
  double factor() const { return factor_; }

 private:
  const double factor_;
  const double start_;
  const double real_start_;
  const double wall_start_;
};

}  // namespace pivotta::testing
