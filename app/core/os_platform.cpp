/*
 * Forwards each Platform call to the process environment reader or to platform/ and keeps no state
 * of its own; only the Windows answer is settled here, by the preprocessor at build time.
 */
#include "app/core/os_platform.h"

#include "app/core/paths.h"
#include "platform/process_info.h"
#include "platform/window_transitions.h"

namespace pivotta {

bool OsPlatform::is_windows() const {
#if defined(_WIN32)
  return true;
#else
  return false;
#endif
}

std::optional<std::string> OsPlatform::environment(std::string_view name) const { return process_env(name); }

void OsPlatform::set_app_id(const std::string& id) { platform::set_app_user_model_id(id); }

bool OsPlatform::set_window_transitions(std::uintptr_t window, bool on) {
  return platform::set_window_transitions(window, on);
}

}  // namespace pivotta
