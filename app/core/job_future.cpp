/*
 * Carries the outcome of one job from the thread that finishes it to the threads that wait for it.
 * Three settling calls funnel into State::settle, where the first caller wins and stores the value
 * or the error under the mutex before raising the signal. Readers block on that signal through the
 * clock, then take the mutex to read what was stored.
 */
#include "app/core/job_future.h"

#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include "app/core/errors.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

struct JobFuture::State {
  explicit State(ClockRef c) : clock(std::move(c)) {}

  const ClockRef clock;
  daderuvid::Signal settled;
  std::mutex mutex;  // guards what follows
  bool taken = false;
  std::optional<Json> value;
  std::exception_ptr error;
  bool refused = false;

  // The one settle; false when another came first.
  bool settle(std::optional<Json> result, std::exception_ptr failure, bool turned_away) {
    {
      std::lock_guard lock(mutex);
      // A second settle returns here with the stored outcome untouched and the signal not raised
      // again.
      if (taken) return false;
      taken = true;
      value = std::move(result);
      error = std::move(failure);
      refused = turned_away;
    }
    // Raised last, so a reader that sees the signal finds the outcome in place, and outside the
    // lock, so a woken reader need not wait for this thread to release it.
    settled.set();
    return true;
  }
};

JobFuture::JobFuture(ClockRef clock) {
  if (!clock) throw ValueError("a job future needs a clock");
  state_ = std::make_shared<State>(std::move(clock));
}

bool JobFuture::set_result(Json value) const {
  return state_->settle(std::move(value), nullptr, false);
}

bool JobFuture::set_exception(std::exception_ptr error) const {
  // get() recognises a failure by a non-null error; a null one stored here would send it on to
  // dereference an empty value.
  if (!error) error = std::make_exception_ptr(RuntimeError("the job failed without an error"));
  return state_->settle(std::nullopt, std::move(error), false);
}

bool JobFuture::refuse(std::exception_ptr error) const {
  if (!error) error = std::make_exception_ptr(RuntimeError("the job was turned away"));
  return state_->settle(std::nullopt, std::move(error), true);
}

bool JobFuture::done() const {
  return state_->settled.is_set();
}

Json JobFuture::get() const {
  wait();
  std::lock_guard lock(state_->mutex);
  if (state_->error) std::rethrow_exception(state_->error);
  // Returns a copy, so get() can be called again and from other copies of the future.
  return *state_->value;
}

void JobFuture::wait() const {
  // Through the clock like every wait, so a clock that steps with its threads
  // sees this one blocked.
  state_->clock->wait(state_->settled, std::numeric_limits<double>::infinity());
}

bool JobFuture::wait_for(double seconds) const {
  return state_->clock->wait(state_->settled, seconds);
}

bool JobFuture::refused() const {
  std::lock_guard lock(state_->mutex);
  return state_->refused;
}

std::string JobFuture::refusal() const {
  // refused() has released the mutex by the time get() locks it; holding it across both would
  // deadlock.
  if (!refused()) return {};
  try {
    (void)get();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "the unit disconnected";
}

}  // namespace pivotta
