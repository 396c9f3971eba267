/*
 * Backs the shared real clock with daderuvid's monotonic time and thread sleep and with
 * std::chrono's system clock, and hands that one instance, built on first use, to each holder that
 * brings no clock.
 */
#include "capture/clock.h"

#include <chrono>

#include "daderuvid/timebase.h"

namespace capture {

namespace {

class RealClock final : public Clock {
 public:
  double now() const override { return daderuvid::monotonic_now(); }
  double wall() const override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  void sleep(double seconds) const override { daderuvid::thread_sleep(seconds); }
};

}  // namespace

ClockRef real_clock() {
  static const ClockRef clock = std::make_shared<const RealClock>();
  return clock;
}

ClockRef clock_or_real(ClockRef clock) {
  return clock ? std::move(clock) : real_clock();
}

}  // namespace capture
