/*
 * Both clocks derive now() and wall() from one time source, so the two readings stay a constant
 * apart. In VirtualClock, sleep(), advance() and wait() all go through move_on(), the one place
 * where the counter changes and the hook runs, so a hook can set the signal between two steps of a
 * wait(). WarpClock keeps no changing state: it multiplies the real time since construction by its
 * factor and divides requested pauses by it.
 */
#include "tests/support/app/app_virtual_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/core/errors.h"

namespace pivotta::testing {

// ---------------------------------------------------------------- VirtualClock

VirtualClock::VirtualClock(double start, double wall_start) : now_(start), wall_offset_(wall_start - start) {}

double VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

double VirtualClock::wall() const {
  std::lock_guard lock(mutex_);
  return now_ + wall_offset_;
}

void VirtualClock::move_on(double seconds) const {
  std::shared_ptr<const std::function<void(double)>> hook;
  double now = 0.0;
  {
    std::lock_guard lock(mutex_);
    if (seconds > 0.0) now_ += seconds;
    now = now_;
    hook = hook_;
  }
  // The mutex is not recursive, so a hook that calls now() or advance() would deadlock if it ran
  // under the lock. The shared pointer copied above keeps the function alive even if the hook
  // replaces itself through on_advance().
  if (hook && *hook) (*hook)(now);
}

void VirtualClock::sleep(double seconds) const {
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(seconds);
  }
  move_on(std::isnan(seconds) ? 0.0 : seconds);
}

void VirtualClock::advance(double seconds) const {
  move_on(std::isnan(seconds) ? 0.0 : seconds);
}

bool VirtualClock::wait(const daderuvid::Signal& signal, double seconds) const {
  {
    std::lock_guard lock(mutex_);
    waits_.push_back(seconds);
  }
  if (signal.is_set()) return true;
  if (std::isnan(seconds) || seconds <= 0.0) return false;
  // Nothing in virtual time can be counted on to set it: wait for the signal.
  if (std::isinf(seconds)) return signal.wait(std::nullopt);
  // The deadline is fixed once, so time moved by the hook or another thread counts too. With a
  // step of 0.01, a wait of 0.025 moves by 0.01, 0.01 and about 0.005: the last step is cut so as
  // not to overshoot.
  const double deadline = now() + seconds;
  for (;;) {
    const double left = deadline - now();
    if (left <= 0.0) return signal.is_set();
    move_on(std::min(wait_step(), left));
    if (signal.is_set()) return true;
  }
}

void VirtualClock::on_advance(std::function<void(double now)> hook) const {
  auto shared = std::make_shared<const std::function<void(double)>>(std::move(hook));
  std::lock_guard lock(mutex_);
  hook_ = std::move(shared);
}

void VirtualClock::set_wait_step(double seconds) const {
  // The negated comparison also rejects nan. A step of zero would keep wait() looping without
  // progress.
  if (!(seconds > 0.0) || !std::isfinite(seconds)) throw ValueError("the wait step must be a positive time");
  std::lock_guard lock(mutex_);
  step_ = seconds;
}

double VirtualClock::wait_step() const {
  std::lock_guard lock(mutex_);
  return step_;
}

std::vector<double> VirtualClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::vector<double> VirtualClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

// ---------------------------------------------------------------- WarpClock

namespace {

double real_wall() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

WarpClock::WarpClock(double factor, double start)
    : factor_(factor), start_(start), real_start_(daderuvid::monotonic_now()), wall_start_(real_wall()) {
  if (!(factor > 0.0) || !std::isfinite(factor)) throw ValueError("a warp factor must be a positive number");
}

double WarpClock::now() const {
  // With factor 10 and start 1000, half a real second after construction reads 1005.
  return start_ + (daderuvid::monotonic_now() - real_start_) * factor_;
}

double WarpClock::wall() const {
  return wall_start_ + (daderuvid::monotonic_now() - real_start_) * factor_;
}

void WarpClock::sleep(double seconds) const {
  if (std::isnan(seconds) || seconds <= 0.0) return;
  daderuvid::thread_sleep(seconds / factor_);
}

bool WarpClock::wait(const daderuvid::Signal& signal, double seconds) const {
  if (std::isnan(seconds) || seconds <= 0.0) return signal.is_set();
  if (std::isinf(seconds)) return signal.wait(std::nullopt);
  return signal.wait(seconds / factor_);
}

}  // namespace pivotta::testing
