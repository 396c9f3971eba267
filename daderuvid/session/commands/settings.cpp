#include "daderuvid/session/commands/settings.h"

#include <fmt/format.h>

#include "daderuvid/pyfmt.h"

namespace daderuvid {

using commands_detail::codec_builder;
using commands_detail::data_command;
using commands_detail::unknown_family;

namespace {

std::string optional_text(const std::optional<std::int64_t>& value) {
  return value ? fmt::format("{}", *value) : std::string("None");
}

}  // namespace

DaderuvidCommand SettingsCommands::buzzer_muted(bool muted) const {
  const auto& l = libs();
  const auto& keep = libs();
  const std::int64_t flag = muted ? 1 : 0;
  const std::string arg = fmt::format("({})", pyfmt::boolean(muted));
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.settingsBuzzerMutedSet" + arg,
                          codec_builder(keep, l.head_module(), DDV_CALL(settings_buzzer_muted_set, flag)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.settingsBuzzerMutedSet" + arg,
                          codec_builder(keep, l.slide_module(), DDV_CALL(settings_buzzer_muted_set, flag)));
    case DeviceFamily::DOLLY:
      return data_command("dolly.settingsBuzzerMutedSet" + arg,
                          codec_builder(keep, l.dolly(), DDV_CALL(settings_buzzer_muted_set, flag)));
    case DeviceFamily::JIB:
      return data_command("jib.settingsBuzzerMutedSet" + arg,
                          codec_builder(keep, l.jib(), DDV_CALL(settings_buzzer_muted_set, flag)));
    case DeviceFamily::TRIPOD:
      return data_command("tripod.settingsBuzzerMutedSet" + arg,
                          codec_builder(keep, l.tripod(), DDV_CALL(settings_buzzer_muted_set, muted)));
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("buzzerMuted");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::trigger_duration_ms(std::int64_t ms) const {
  const auto& l = libs();
  const auto& keep = libs();
  const std::string arg = fmt::format("({})", ms);
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.settingsTriggerDurationSet" + arg,
                          codec_builder(keep, l.head_module(), DDV_CALL(settings_trigger_duration_set, ms)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.settingsTriggerDurationSet" + arg,
                          codec_builder(keep, l.slide_module(), DDV_CALL(settings_trigger_duration_set, ms)));
    case DeviceFamily::DOLLY:
      return data_command("dolly.settingsTriggerDurationSet" + arg,
                          codec_builder(keep, l.dolly(), DDV_CALL(settings_trigger_duration_set, ms)));
    case DeviceFamily::JIB:
      return data_command("jib.settingsTriggerDurationSet" + arg,
                          codec_builder(keep, l.jib(), DDV_CALL(settings_trigger_duration_set, ms)));
    case DeviceFamily::TRIPOD:
      return data_command("tripod.settingsTriggerDurationSet" + arg,
                          codec_builder(keep, l.tripod(), DDV_CALL(settings_trigger_duration_set, ms)));
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("triggerDurationMs");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::auto_power_off(AutoPowerOff time) const {
  const auto& l = libs();
  const auto& keep = libs();
  const std::int64_t sec = time.seconds.value_or(0);
  const std::string seconds = fmt::format("({}s)", optional_text(time.seconds));
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.settingsAutoPowerOffSet" + seconds,
                          codec_builder(keep, l.head_module(), DDV_CALL(settings_auto_power_off_set, sec)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.settingsAutoPowerOffSet" + seconds,
                          codec_builder(keep, l.slide_module(), DDV_CALL(settings_auto_power_off_set, sec)));
    case DeviceFamily::JIB:
      return data_command("jib.settingsAutoPowerOffSet" + seconds,
                          codec_builder(keep, l.jib(), DDV_CALL(settings_auto_power_off_set, sec)));
    case DeviceFamily::TRIPOD: {
      const std::int64_t minute = time.minutes.value_or(0);
      return data_command(fmt::format("tripod.settingsAutoPowerOffSet({}dk)", optional_text(time.minutes)),
                          codec_builder(keep, l.tripod(), DDV_CALL(settings_auto_power_off_set, minute)));
    }
    case DeviceFamily::DOLLY:
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("autoPowerOff");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::trigger_test(std::int64_t duration_ms) const {
  const auto& l = libs();
  const auto& keep = libs();
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.triggerPhotoTest", codec_builder(keep, l.head_module(), DDV_CALL(trigger_photo_test)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.triggerTest", codec_builder(keep, l.slide_module(), DDV_CALL(trigger_test)));
    case DeviceFamily::DOLLY:
      return data_command(fmt::format("dolly.triggerTest({})", duration_ms),
                          codec_builder(keep, l.dolly(), DDV_CALL(trigger_test, duration_ms)));
    case DeviceFamily::JIB:
      return data_command("jib.triggerTest", codec_builder(keep, l.jib(), DDV_CALL(trigger_test)));
    case DeviceFamily::TRIPOD:
      return data_command("tripod.triggerDurationTest", codec_builder(keep, l.tripod(), DDV_CALL(trigger_duration_test)));
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("triggerTest");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::high_power_mode(bool enabled) const {
  const std::int64_t flag = enabled ? 1 : 0;
  const auto& l = libs();
  const auto& keep = libs();
  const std::string arg = fmt::format("({})", pyfmt::boolean(enabled));
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.highPowerModePanTiltEnable" + arg,
                          codec_builder(keep, l.head_module(), DDV_CALL(high_power_mode_pan_tilt_enable, flag)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.highPowerSlideEnable" + arg,
                          codec_builder(keep, l.slide_module(), DDV_CALL(high_power_slide_enable, flag)));
    case DeviceFamily::JIB:
      return data_command("jib.highPowerSlideEnable" + arg,
                          codec_builder(keep, l.jib(), DDV_CALL(high_power_slide_enable, flag)));
    case DeviceFamily::DOLLY:
      return data_command("dolly.powerModeEnable" + arg, codec_builder(keep, l.dolly(), DDV_CALL(power_mode_enable, flag)));
    case DeviceFamily::TRIPOD:
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("highPowerMode");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::live_mode(bool enabled) const {
  const std::int64_t flag = enabled ? 1 : 0;
  const auto& l = libs();
  const auto& keep = libs();
  const std::string arg = fmt::format("({})", pyfmt::boolean(enabled));
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.settingsLiveModeSet" + arg,
                          codec_builder(keep, l.head_module(), DDV_CALL(settings_live_mode_set, flag)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.settingsLiveModeSet" + arg,
                          codec_builder(keep, l.slide_module(), DDV_CALL(settings_live_mode_set, flag)));
    case DeviceFamily::DOLLY:
      return data_command("dolly.settingsLiveModeSet" + arg,
                          codec_builder(keep, l.dolly(), DDV_CALL(settings_live_mode_set, flag)));
    case DeviceFamily::JIB:
      return data_command("jib.settingsLiveModeSet" + arg,
                          codec_builder(keep, l.jib(), DDV_CALL(settings_live_mode_set, flag)));
    case DeviceFamily::TRIPOD:
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("liveMode");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::ui_state(LibHeadModuleMk2UiState state) const {
  require_head("uiState");
  return data_command(fmt::format("headModule.uiStateChange({})", state.name()),
                      codec_builder(libs(), libs().head_module(), DDV_CALL(ui_state_change, state)));
}

DaderuvidCommand SettingsCommands::configuration(DdvSetup setup) const {
  const auto& l = libs();
  const auto& keep = libs();
  const std::string arg = fmt::format("({})", setup.name());
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.configurationSet" + arg,
                          codec_builder(keep, l.head_module(), DDV_CALL(configuration_set, setup)));
    case DeviceFamily::DOLLY:
      return data_command("dolly.configurationSet" + arg, codec_builder(keep, l.dolly(), DDV_CALL(configuration_set, setup)));
    case DeviceFamily::JIB:
      return data_command("jib.configurationSet" + arg, codec_builder(keep, l.jib(), DDV_CALL(configuration_set, setup)));
    case DeviceFamily::SLIDE_MODULE:
      throw unsupported("configuration (a SlideModule wants LibSlideModuleDdvSetup; use configuration_slide)");
    case DeviceFamily::TRIPOD:
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("configuration");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::configuration_slide(LibSlideModuleDdvSetup setup) const {
  if (libs().family() != DeviceFamily::SLIDE_MODULE) throw unsupported("configurationSlide");
  return data_command(fmt::format("slideModule.configurationSet({})", setup.name()),
                      codec_builder(libs(), libs().slide_module(), DDV_CALL(configuration_set, setup)));
}

DaderuvidCommand SettingsCommands::chain_mode_go_location(std::int64_t index) const {
  const auto& l = libs();
  const auto& keep = libs();
  const std::string arg = fmt::format("({})", index);
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.chainModeGoLocation" + arg,
                          codec_builder(keep, l.head_module(), DDV_CALL(chain_mode_go_location, index)));
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.chainModeGoLocation" + arg,
                          codec_builder(keep, l.slide_module(), DDV_CALL(chain_mode_go_location, index)));
    case DeviceFamily::DOLLY:
      return data_command("dolly.chainModeGoLocation" + arg,
                          codec_builder(keep, l.dolly(), DDV_CALL(chain_mode_go_location, index)));
    case DeviceFamily::JIB:
      return data_command("jib.chainModeGoLocation" + arg,
                          codec_builder(keep, l.jib(), DDV_CALL(chain_mode_go_location, index)));
    case DeviceFamily::TRIPOD:
    case DeviceFamily::DORAZ_OVIR:
      throw unsupported("chainModeGoLocation");
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::tripod_move(std::int64_t relative_speed) const {
  if (libs().family() != DeviceFamily::TRIPOD) throw unsupported("tripodMove");
  return data_command(fmt::format("tripod.move({})", relative_speed),
                      codec_builder(libs(), libs().tripod(), DDV_CALL(tripod_move, relative_speed)));
}

DaderuvidCommand SettingsCommands::tripod_auto_level() const {
  if (libs().family() != DeviceFamily::TRIPOD) throw unsupported("tripodAutoLevel");
  return data_command("tripod.autoLevelStart", codec_builder(libs(), libs().tripod(), DDV_CALL(auto_level_start)));
}

#undef DDV_CALL

}  // namespace daderuvid
