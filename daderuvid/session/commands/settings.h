#pragma once
// Unit settings and modes: buzzer, camera-trigger signal length and test, auto
// power-off, motor power, live mode, the head's UI state, the rig layout, the
// chain-mode location, and the tripod's drive and levelling. None awaits a
// reply; callers read the unit's settings or status back.

#include <cstdint>
#include <optional>

#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/session/commands/family.h"

namespace daderuvid {

// The keyword arguments of auto_power_off: seconds for the head, slide module
// and jib, minutes for the tripod; an absent or zero value sends 0.
struct AutoPowerOff {
  std::optional<std::int64_t> seconds = std::nullopt;
  std::optional<std::int64_t> minutes = std::nullopt;
};

class SettingsCommands : public FamilyCommands {
 public:
  using FamilyCommands::FamilyCommands;

  DaderuvidCommand buzzer_muted(bool muted) const;
  DaderuvidCommand trigger_duration_ms(std::int64_t ms) const;
  DaderuvidCommand auto_power_off(AutoPowerOff time = {}) const;
  // Only the dolly's test carries the duration.
  DaderuvidCommand trigger_test(std::int64_t duration_ms = 100) const;
  DaderuvidCommand high_power_mode(bool enabled) const;
  DaderuvidCommand live_mode(bool enabled) const;
  DaderuvidCommand ui_state(LibHeadModuleMk2UiState state) const;
  // Head, dolly and jib; a slide module takes its own layouts (configuration_slide).
  DaderuvidCommand configuration(DdvSetup setup) const;
  DaderuvidCommand configuration_slide(LibSlideModuleDdvSetup setup) const;
  DaderuvidCommand chain_mode_go_location(std::int64_t index) const;
  // A signed relative speed, sent as given; 0 stops the tripod.
  DaderuvidCommand tripod_move(std::int64_t relative_speed) const;
  DaderuvidCommand tripod_auto_level() const;
};

}  // namespace daderuvid
