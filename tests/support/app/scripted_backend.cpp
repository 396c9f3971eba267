/*
 * Two queues hold the scripted answers and two logs hold the requests, all under one mutex. A scan
 * or connect logs its request, wakes waiting tests, sits out any hold and then takes the front
 * answer of its queue. One condition variable serves both the entry waits and the holds, so it is
 * signalled with notify_all: its waiters test different conditions.
 */
#include "tests/support/app/scripted_backend.h"

#include <chrono>
#include <utility>

#include "app/core/errors.h"

namespace pivotta::testing {

void ScriptedBackend::scan_gives(ScanRows rows) {
  std::lock_guard lock(mutex_);
  scans_script_.push_back({std::move(rows), nullptr});
}

void ScriptedBackend::scan_fails(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  scans_script_.push_back({{}, std::move(error)});
}

void ScriptedBackend::connect_gives(std::shared_ptr<UnitDevice> device) {
  std::lock_guard lock(mutex_);
  connects_script_.push_back({std::move(device), nullptr});
}

// `error` must hold an exception: connect() takes a null one for success and would return the null
// device.
void ScriptedBackend::connect_fails(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  connects_script_.push_back({nullptr, std::move(error)});
}

void ScriptedBackend::hold_connect() {
  std::lock_guard lock(mutex_);
  hold_connect_ = true;
}

void ScriptedBackend::release_connect() {
  {
    std::lock_guard lock(mutex_);
    hold_connect_ = false;
  }
  changed_.notify_all();
}

// `n` counts connects since construction, not since the hold: after one earlier connect, pass 2 to
// wait for the next. False when the time runs out first.
bool ScriptedBackend::wait_connect_entered(std::size_t n, double real_seconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(real_seconds),
                           [&] { return connect_log_.size() >= n; });
}

void ScriptedBackend::hold_scan() {
  std::lock_guard lock(mutex_);
  hold_scan_ = true;
}

void ScriptedBackend::release_scan() {
  {
    std::lock_guard lock(mutex_);
    hold_scan_ = false;
  }
  changed_.notify_all();
}

std::vector<ConnectRequest> ScriptedBackend::connects() const {
  std::lock_guard lock(mutex_);
  return connect_log_;
}

std::vector<double> ScriptedBackend::scans() const {
  std::lock_guard lock(mutex_);
  return scan_log_;
}

ScanRows ScriptedBackend::scan(double seconds) {
  std::unique_lock lock(mutex_);
  scan_log_.push_back(seconds);
  changed_.notify_all();
  changed_.wait(lock, [&] { return !hold_scan_; });
  // The answer is picked after the hold, so one scripted while the scan is held still counts.
  if (scans_script_.empty()) return {};
  ScanAnswer answer = std::move(scans_script_.front());
  scans_script_.pop_front();
  if (answer.error) std::rethrow_exception(answer.error);
  return answer.rows;
}

void ScriptedBackend::on_connect(std::function<void(const ConnectRequest&)> hook) {
  std::lock_guard lock(mutex_);
  on_connect_ = std::move(hook);
}

std::shared_ptr<UnitDevice> ScriptedBackend::connect(const ConnectRequest& request) {
  std::function<void(const ConnectRequest&)> hook;
  {
    std::lock_guard lock(mutex_);
    // Copied out so that the hook runs unlocked and may call back into this backend, even to
    // script this attempt's outcome. The request is logged once the hook has returned.
    hook = on_connect_;
  }
  if (hook) hook(request);
  std::unique_lock lock(mutex_);
  connect_log_.push_back(request);
  changed_.notify_all();
  changed_.wait(lock, [&] { return !hold_connect_; });
  if (connects_script_.empty()) throw RuntimeError("no unit scripted");
  Outcome outcome = std::move(connects_script_.front());
  connects_script_.pop_front();
  if (outcome.error) std::rethrow_exception(outcome.error);
  return outcome.device;
}

}  // namespace pivotta::testing
