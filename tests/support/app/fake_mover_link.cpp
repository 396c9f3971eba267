/*
 * Records what a mover reports and keeps one unwrap record per device axis. The order of readings
 * matters, since each is unwrapped against the record the previous one left. STOP is an atomic
 * apart from the mutex, so asking for it never waits on the other calls.
 */
#include "tests/support/app/fake_mover_link.h"

#include <utility>

#include "app/core/constants.h"

namespace pivotta::testing {

void FakeMoverLink::request_stop(bool requested) {
  stop_.store(requested);
}

std::vector<CarryCall> FakeMoverLink::carries() const {
  std::lock_guard lock(mutex_);
  return carries_;
}

std::vector<PushCall> FakeMoverLink::pushes() const {
  std::lock_guard lock(mutex_);
  return pushes_;
}

std::size_t FakeMoverLink::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

void FakeMoverLink::on_learn_carry(std::function<void(const CarryCall&, Model&)> learn) {
  std::lock_guard lock(mutex_);
  learn_ = std::move(learn);
}

std::optional<double> FakeMoverLink::last_unwrapped(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto it = unwrap_.find(sdk);
  if (it == unwrap_.end()) return std::nullopt;
  return it->second.value;
}

std::optional<double> FakeMoverLink::unwrapped(const std::string& sdk, std::optional<double> raw) {
  std::lock_guard lock(mutex_);
  const auto it = unwrap_.find(sdk);
  // A missing reading repeats the last position, or gives none before the first, and leaves the
  // record as it was.
  if (!raw) {
    if (it == unwrap_.end()) return std::nullopt;
    return it->second.value;
  }
  // The name is tested first, so sdk_axis is not asked about an unknown axis; that one counts as
  // not angular.
  const bool angular = is_sdk_axis(sdk) && sdk_axis(sdk).angular;
  const auto last = it == unwrap_.end() ? std::nullopt : std::optional<UnwrapRecord>(it->second);
  const UnwrapRecord next = unwrap_step(last, *raw, angular);
  unwrap_.insert_or_assign(sdk, next);
  return next.value;
}

bool FakeMoverLink::stop_requested() const {
  return stop_.load();
}

void FakeMoverLink::report_maybe(UnitDevice&) {
  std::lock_guard lock(mutex_);
  ++reports_;
}

void FakeMoverLink::learn_carry(const std::string& sdk, double side, double speed, std::optional<double> carried,
                                Model& model) {
  CarryCall call{sdk, side, speed, carried};
  std::function<void(const CarryCall&, Model&)> learn;
  {
    std::lock_guard lock(mutex_);
    carries_.push_back(call);
    learn = learn_;
  }
  // Called on a copy after the lock is released, because the mutex is not recursive: the function
  // may call carries(), which already holds this call, without deadlock.
  if (learn) learn(call, model);
}

void FakeMoverLink::note_push(const std::string& sdk, double moved) {
  std::lock_guard lock(mutex_);
  pushes_.push_back({sdk, moved});
}

}  // namespace pivotta::testing
