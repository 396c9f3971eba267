/*
 * Turns each hub call into one entry of a shared list and wakes whoever waits for it. The signal
 * methods pack their arguments into a JSON array and pass it to record, which appends under
 * mutex_, sets the watches whose count is reached, notifies changed_ and last runs the hook.
 * Readers get copies made under the same mutex, so a result stays valid while other threads go on
 * recording.
 */
#include "tests/support/app/recording_bridge.h"

#include <chrono>
#include <utility>

namespace pivotta::testing {

namespace {

// A null handle becomes JSON null, so a call without a picture differs from one with empty bytes.
Json photo(const Bytes& jpeg) {
  return jpeg ? Json(*jpeg) : Json(nullptr);
}

Json rows_json(const ScanRows& rows) {
  Json out = Json::array();
  for (const ScanRow& row : rows) out.push_back(row.to_json());
  return out;
}

}  // namespace

void RecordingBridge::record(std::string signal, Json args, Bytes bytes) {
  std::function<void(const BridgeCall&)> hook;
  BridgeCall call{std::move(signal), std::move(args), std::move(bytes)};
  {
    std::lock_guard lock(mutex_);
    // Appended before the watches are tested, so the count includes this call: with one earlier
    // entry, a watch for n = 2 is set here.
    calls_.push_back(call);
    for (Watch* w : watches_) {
      // Set under mutex_, which wait_on needs to remove its watch, so the pointer still leads to a
      // live Watch on the waiting thread's stack.
      if (w->signal == call.signal && count_locked(w->signal) >= w->n) w->reached.set();
    }
    // Copied under the lock but called after it, so the hook can itself read, clear or replace the
    // hook without locking mutex_ twice.
    hook = hook_;
  }
  changed_.notify_all();
  if (hook) hook(call);
}

// An empty function turns the hook off. A call that has already copied the old hook may still run
// it after this returns, so what it captures must live on.
void RecordingBridge::on_record(std::function<void(const BridgeCall&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<BridgeCall> RecordingBridge::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<BridgeCall> RecordingBridge::calls(const std::string& signal) const {
  std::lock_guard lock(mutex_);
  std::vector<BridgeCall> out;
  for (const BridgeCall& call : calls_) {
    if (call.signal == signal) out.push_back(call);
  }
  return out;
}

std::size_t RecordingBridge::count(const std::string& signal) const {
  std::lock_guard lock(mutex_);
  return count_locked(signal);
}

// The caller must hold mutex_, which is not recursive.
std::size_t RecordingBridge::count_locked(const std::string& signal) const {
  std::size_t seen = 0;
  for (const BridgeCall& call : calls_) seen += call.signal == signal ? 1 : 0;
  return seen;
}

bool RecordingBridge::wait_on(const Clock& clock, const std::string& signal, std::size_t n, double seconds) const {
  Watch watch{signal, n, {}};
  {
    std::lock_guard lock(mutex_);
    // Test and registration share one lock; a call recorded between them would otherwise set no
    // watch, and the wait would miss it.
    if (count_locked(signal) >= n) return true;
    watches_.push_back(&watch);
  }
  clock.wait(watch.reached, seconds);
  std::lock_guard lock(mutex_);
  std::erase(watches_, &watch);
  // Counted afresh, so a call that arrives right at the time limit still gives true, while a clear
  // in between can give false.
  return count_locked(signal) >= n;
}

std::vector<std::string> RecordingBridge::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const BridgeCall& call : calls_) out.push_back(call.signal);
  return out;
}

bool RecordingBridge::wait_for(const std::string& signal, std::size_t n, double real_seconds) const {
  std::unique_lock lock(mutex_);
  // The count is tested before the first wait and at each wake, so earlier calls count and other
  // signals do not end the wait.
  return changed_.wait_for(lock, std::chrono::duration<double>(real_seconds),
                           [&] { return count_locked(signal) >= n; });
}

// Hook and watches stay. A waiter for 3 calls that had seen 2 needs 3 new ones after this.
void RecordingBridge::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void RecordingBridge::scan_done(const ScanRows& rows, const std::string& error) {
  record("scan_done", Json::array({rows_json(rows), error}));
}
void RecordingBridge::linked(const std::string& mac, const Json& info) {
  record("linked", Json::array({mac, info}));
}
void RecordingBridge::link_failed(const std::string& mac, const std::string& error) {
  record("link_failed", Json::array({mac, error}));
}
void RecordingBridge::unlinked(const std::string& mac, const std::string& reason) {
  record("unlinked", Json::array({mac, reason}));
}
void RecordingBridge::status(const std::string& mac, const Json& status) {
  record("status", Json::array({mac, status}));
}
void RecordingBridge::log(const std::string& line, const std::string& colour) {
  record("log", Json::array({line, colour}));
}
void RecordingBridge::stored(const std::string& mac, std::int64_t slot, bool ok) {
  record("stored", Json::array({mac, slot, ok}));
}
void RecordingBridge::move_done(const std::string& mac, std::int64_t slot, const std::string& error) {
  record("move_done", Json::array({mac, slot, error}));
}
void RecordingBridge::job_done(const std::string& mac, const std::string& name, const Json& result) {
  record("job_done", Json::array({mac, name, result}));
}
void RecordingBridge::tune_step(const std::string& mac, const std::string& text) {
  record("tune_step", Json::array({mac, text}));
}
void RecordingBridge::run_progress(const Json& progress) {
  record("run_progress", Json::array({progress}));
}
// The picture is kept twice, as text in args and as the given handle in bytes; without one the
// arguments are [path, null].
void RecordingBridge::run_photo(const std::string& path, const Bytes& jpeg) {
  record("run_photo", Json::array({path, photo(jpeg)}), jpeg);
}
void RecordingBridge::run_done(const std::string& reason) {
  record("run_done", Json::array({reason}));
}
void RecordingBridge::run_pause(const std::string& text) {
  record("run_pause", Json::array({text}));
}
void RecordingBridge::export_progress(std::int64_t done, std::int64_t total, const std::string& step) {
  record("export_progress", Json::array({done, total, step}));
}
void RecordingBridge::export_done(const std::string& error, const Json& report) {
  record("export_done", Json::array({error, report}));
}
void RecordingBridge::pano_progress(const Json& progress) {
  record("pano_progress", Json::array({progress}));
}
void RecordingBridge::pano_photo(const std::string& path, const Bytes& jpeg) {
  record("pano_photo", Json::array({path, photo(jpeg)}), jpeg);
}
void RecordingBridge::pano_done(const std::string& reason) {
  record("pano_done", Json::array({reason}));
}
void RecordingBridge::stack_progress(const Json& progress) {
  record("stack_progress", Json::array({progress}));
}
void RecordingBridge::stack_photo(const std::string& path, const Bytes& jpeg) {
  record("stack_photo", Json::array({path, photo(jpeg)}), jpeg);
}
void RecordingBridge::stack_done(const std::string& reason) {
  record("stack_done", Json::array({reason}));
}
void RecordingBridge::update_result(const Json& result, bool asked) {
  record("update_result", Json::array({result, asked}));
}
void RecordingBridge::motion_pos(const Json& positions) {
  record("motion_pos", Json::array({positions}));
}
void RecordingBridge::motion_progress(const Json& progress) {
  record("motion_progress", Json::array({progress}));
}
void RecordingBridge::motion_photo(const std::string& path, const Bytes& jpeg) {
  record("motion_photo", Json::array({path, photo(jpeg)}), jpeg);
}
void RecordingBridge::motion_done(const std::string& reason) {
  record("motion_done", Json::array({reason}));
}
void RecordingBridge::motion_pause(const std::string& text) {
  record("motion_pause", Json::array({text}));
}
void RecordingBridge::engine_status(const std::string& kind, bool ok, const std::string& text) {
  record("engine_status", Json::array({kind, ok, text}));
}
void RecordingBridge::card_import(const Json& result) {
  record("card_import", Json::array({result}));
}

}  // namespace pivotta::testing
