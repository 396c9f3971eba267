#include "app/core/job_future.h"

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

  // Claims the one settle; false when another settle came first.
  bool claim() {
    if (taken) return false;
    taken = true;
    return true;
  }
};

JobFuture::JobFuture(ClockRef clock) {
  if (!clock) throw ValueError("a job future needs a clock");
  state_ = std::make_shared<State>(std::move(clock));
}

bool JobFuture::set_result(Json value) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->claim()) return false;
    state_->value = std::move(value);
  }
  state_->settled.set();
  return true;
}

bool JobFuture::set_exception(std::exception_ptr error) const {
  if (!error) error = std::make_exception_ptr(RuntimeError("the job failed without an error"));
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->claim()) return false;
    state_->error = std::move(error);
  }
  state_->settled.set();
  return true;
}

bool JobFuture::refuse(std::exception_ptr error) const {
  if (!error) error = std::make_exception_ptr(RuntimeError("the job was turned away"));
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->claim()) return false;
    state_->error = std::move(error);
    state_->refused = true;
  }
  state_->settled.set();
  return true;
}

bool JobFuture::done() const { return state_->settled.is_set(); }

Json JobFuture::get() const {
  wait();
  std::lock_guard lock(state_->mutex);
  if (state_->error) std::rethrow_exception(state_->error);
  return *state_->value;
}

void JobFuture::wait() const { state_->settled.wait(std::nullopt); }

bool JobFuture::wait_for(double seconds) const { return state_->clock->wait(state_->settled, seconds); }

bool JobFuture::refused() const {
  std::lock_guard lock(state_->mutex);
  return state_->refused;
}

}  // namespace pivotta
