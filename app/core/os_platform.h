#pragma once
// The Platform of the running program: the process environment, the identity
// the desktop shell groups the program's windows by, and the switch of a
// window's system animations, each through platform/. GUI thread for the window
// calls; the environment may be read from any thread. No time is read.

#include "app/core/services.h"

namespace pivotta {

class OsPlatform final : public Platform {
 public:
  bool is_windows() const override;
  std::optional<std::string> environment(std::string_view name) const override;
  void set_app_id(const std::string& id) override;
  bool set_window_transitions(std::uintptr_t window, bool on) override;
};

}  // namespace pivotta
