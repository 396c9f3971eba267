/*
 * Keeps a simulated time behind one mutex in a shared State and builds time bases whose functions
 * hold copies of the clock. Copies share the State, so a test and the code it times read and move
 * the same time.
 */
#include "tests/support/virtual_clock.h"

#include <mutex>
#include <utility>

namespace daderuvid::testing {

struct VirtualClock::State {
  mutable std::mutex mutex;
  double now = 0.0;
  std::vector<double> sleeps;
  std::size_t now_reads = 0;
  std::function<void(double)> hook;
};

VirtualClock::VirtualClock(double start) : state_(std::make_shared<State>()) { state_->now = start; }

TimebaseRef VirtualClock::timebase() const {
  // The operations hold the state, not this object, so the time base may
  // outlive the VirtualClock that made it.
  VirtualClock copy = *this;
  return std::make_shared<const Timebase>(Timebase::Options{
      .now = [copy] { return copy.now(); },
      .sleep = [copy](double seconds) { copy.sleep(seconds); },
  });
}

TimebaseRef VirtualClock::paced_timebase(double per_event) const {
  VirtualClock copy = *this;
  return std::make_shared<const Timebase>(Timebase::Options{
      .now = [copy] { return copy.now(); },
      .sleep = [copy](double seconds) { copy.sleep(seconds); },
      .wait =
          [copy, per_event](double seconds, const BlockFn& block) {
            // The clock moves after the wait has returned: with per_event 0.1 and a wait of 5
            // seconds, an event adds 0.1 and a miss adds 5.
            const bool came = block(seconds);
            copy.advance(came ? per_event : seconds);
            return came;
          },
  });
}

TimebaseRef VirtualClock::unanswered_timebase() const {
  VirtualClock copy = *this;
  return std::make_shared<const Timebase>(Timebase::Options{
      .now = [copy] { return copy.now(); },
      .sleep = [copy](double seconds) { copy.sleep(seconds); },
      .wait =
          [copy](double seconds, const BlockFn& block) {
            // An event already there costs no virtual time; a miss alone brings a deadline nearer.
            const bool came = block(0.0);
            if (!came) copy.advance(seconds);
            return came;
          },
  });
}

double VirtualClock::now() const {
  std::lock_guard lock(state_->mutex);
  // A const method can count here because the State sits behind a pointer.
  ++state_->now_reads;
  return state_->now;
}

void VirtualClock::sleep(double seconds) const {
  std::function<void(double)> hook;
  double now = 0.0;
  {
    std::lock_guard lock(state_->mutex);
    state_->sleeps.push_back(seconds);
    // The comparison is false for nan as well, so time never runs backward.
    if (seconds > 0.0) state_->now += seconds;
    now = state_->now;
    hook = state_->hook;
  }
  // Called without the lock, since a hook that reads or advances this clock would otherwise lock
  // the same std::mutex twice.
  if (hook) hook(now);
}

void VirtualClock::advance(double seconds) const {
  std::lock_guard lock(state_->mutex);
  if (seconds > 0.0) state_->now += seconds;
}

std::vector<double> VirtualClock::sleeps() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeps;
}

std::size_t VirtualClock::sleep_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeps.size();
}

std::size_t VirtualClock::now_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->now_reads;
}

void VirtualClock::on_sleep(std::function<void(double now)> hook) const {
  std::lock_guard lock(state_->mutex);
  state_->hook = std::move(hook);
}

}  // namespace daderuvid::testing
