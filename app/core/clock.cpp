/*
 * Supplies the real clock, the default sliced wait for other clocks, and the thread's membership
 * in a stepped clock. The default wait is built from now() and sleep() alone, so a derived clock
 * that overrides those gets a matching wait.
 */
#include "app/core/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/core/clock_member.h"
#include "app/core/errors.h"

namespace pivotta {

namespace {

// The slice of the default wait: short enough that a signal set by another
// thread is seen promptly, long enough not to spin.
constexpr double WAIT_SLICE = 0.01;

class RealClock final : public Clock {
 public:
  double now() const override { return daderuvid::monotonic_now(); }
  double wall() const override {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
  }
  void sleep(double seconds) const override { daderuvid::thread_sleep(seconds); }
  bool wait(const daderuvid::Signal& signal, double seconds) const override {
    // This test comes before the isinf one, which is also true of minus infinity and would wait
    // forever.
    if (std::isnan(seconds) || seconds <= 0.0) return signal.is_set();
    if (std::isinf(seconds)) return signal.wait(std::nullopt);
    return signal.wait(seconds);
  }
};

}  // namespace

bool Clock::wait(const daderuvid::Signal& signal, double seconds) const {
  if (signal.is_set()) return true;
  if (std::isnan(seconds) || seconds <= 0.0) return false;
  const bool forever = std::isinf(seconds);
  // The deadline is fixed once, so oversleeping in one slice shortens the rest: 0.025 s is slept
  // as about 0.01, 0.01 and 0.005.
  const double deadline = forever ? 0.0 : now() + seconds;
  for (;;) {
    const double left = forever ? WAIT_SLICE : deadline - now();
    if (left <= 0.0) return signal.is_set();
    sleep(std::min(WAIT_SLICE, left));
    if (signal.is_set()) return true;
  }
}

daderuvid::TimebaseRef Clock::timebase() const {
  // Both callbacks hold this strong reference, so the time base keeps the clock alive after other
  // holders let go.
  std::shared_ptr<const Clock> self = weak_from_this().lock();
  if (!self) throw RuntimeError("a clock hands out a time base only while a ClockRef holds it");
  return std::make_shared<const daderuvid::Timebase>(daderuvid::Timebase::Options{
      .now = [self] { return self->now(); },
      .sleep = [self](double seconds) { self->sleep(seconds); },
  });
}

ClockRef real_clock() {
  return std::make_shared<RealClock>();
}

namespace {

// The calling thread's part in a stepped clock; released at the thread's end.
thread_local ClockMemberRef t_member;

}  // namespace

ClockMemberRef enlist_thread(const std::string& name) {
  return t_member ? t_member->enlist(name) : nullptr;
}

void adopt_thread(ClockMemberRef member) {
  // The member adopts the thread before t_member takes it and drops the previous one; a null just
  // clears the slot, after which enlist_thread gives null.
  if (member) member->adopt();
  t_member = std::move(member);
}

}  // namespace pivotta
