/*
 * Forwards the capture engines' clock calls to the application's clock, which the adapter shares
 * ownership of.
 */
#include "app/core/capture_clock.h"

#include <utility>

#include "app/core/errors.h"

namespace pivotta {
namespace {

class CaptureClock final : public capture::Clock {
 public:
  explicit CaptureClock(ClockRef clock) : clock_(std::move(clock)) {}
  double now() const override { return clock_->now(); }
  double wall() const override { return clock_->wall(); }
  void sleep(double seconds) const override { clock_->sleep(seconds); }

 private:
  ClockRef clock_;
};

}  // namespace

capture::ClockRef capture_clock(ClockRef clock) {
  // Refused here because the adapter's methods use clock_ without a test, and a null would
  // otherwise show only at the first call.
  if (!clock) throw RuntimeError("the camera engines need a clock");
  return std::make_shared<CaptureClock>(std::move(clock));
}

}  // namespace pivotta
