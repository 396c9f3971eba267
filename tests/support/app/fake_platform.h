#pragma once
// A Platform for tests: an environment the test fills, a Windows answer the test
// chooses, and a record of the shell identity and window transition calls
// (method "set_app_id" [id], "set_window_transitions" [window handle, on]);
// the transitions switch answers `transitions` (true: a system that has it).
// Thread-safe; no time is read.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/services.h"
#include "tests/support/app/call_log.h"

namespace pivotta::testing {

class FakePlatform final : public Platform {
 public:
  const CallLog& log() const { return log_; }
  void set_windows(bool windows) { windows_ = windows; }
  void set_transitions(bool supported) { transitions_ = supported; }
  void set_env(const std::string& name, std::optional<std::string> value);

  bool is_windows() const override { return windows_; }
  std::optional<std::string> environment(std::string_view name) const override;
  void set_app_id(const std::string& id) override;
  bool set_window_transitions(std::uintptr_t window, bool on) override;

 private:
  CallLog log_;
  std::atomic<bool> windows_{false};
  std::atomic<bool> transitions_{true};
  mutable std::mutex mutex_;  // guards env_
  std::map<std::string, std::string, std::less<>> env_;
};

}  // namespace pivotta::testing
