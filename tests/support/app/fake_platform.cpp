/*
 * Answers environment lookups from a map under a mutex, and only logs the shell calls.
 */
#include "tests/support/app/fake_platform.h"

namespace pivotta::testing {

void FakePlatform::set_env(const std::string& name, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  // No value removes the name, so environment() finds nothing; an empty string stays as a variable
  // that is set.
  if (value) {
    env_[name] = *value;
  } else {
    env_.erase(name);
  }
}

std::optional<std::string> FakePlatform::environment(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void FakePlatform::set_app_id(const std::string& id) { log_.note("set_app_id", Json::array({id})); }

bool FakePlatform::set_window_transitions(std::uintptr_t window, bool on) {
  log_.note("set_window_transitions", Json::array({static_cast<std::uint64_t>(window), on}));
  return transitions_;
}

}  // namespace pivotta::testing
