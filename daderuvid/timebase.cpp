#include "daderuvid/timebase.h"

#include <chrono>
#include <thread>
#include <utility>

namespace daderuvid {

namespace {

// About 31 years: longer pauses are cut to this, so that converting the
// duration to the clock's ticks cannot overflow.
constexpr double LONGEST_SLEEP = 1e9;

}  // namespace

double monotonic_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void thread_sleep(double seconds) {
  if (!(seconds > 0.0)) return;  // zero, negative or nan
  if (seconds > LONGEST_SLEEP) seconds = LONGEST_SLEEP;
  std::this_thread::sleep_for(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
}

Timebase::Timebase() : Timebase(Options{}) {}

Timebase::Timebase(Options options)
    : now_(options.now ? std::move(options.now) : NowFn(&monotonic_now)),
      sleep_(options.sleep ? std::move(options.sleep) : SleepFn(&thread_sleep)),
      wait_(std::move(options.wait)) {}

TimebaseRef timebase_or_default(TimebaseRef time) {
  if (time) return time;
  return std::make_shared<const Timebase>();
}

const Timebase& default_timebase() {
  // Never destroyed, so that a thread still waiting at exit can read it.
  static const Timebase* const shared = new Timebase();
  return *shared;
}

}  // namespace daderuvid
