/*
 * Builds the commands for unit settings and modes, choosing the codec by the unit's family. Where
 * several families share a codec function name, family_command tries a list of families and gives
 * a result only for a match; where the names differ, a switch spells them out. Families without a
 * setting are refused by name through unsupported, and unknown_family is left for a value that no
 * branch handles. A new family therefore has to be added method by method, either to a list or to
 * a refusal.
 */
#include "daderuvid/session/commands/settings.h"

#include <fmt/format.h>

#include "daderuvid/pyfmt.h"

namespace daderuvid {

using commands_detail::codec_builder;
using commands_detail::data_command;
using commands_detail::family_command;
using commands_detail::unknown_family;

namespace {

// Keeps an absent value apart from a zero in the label: no value reads "None" and 0 reads "0",
// although both are sent as 0.
std::string optional_text(const std::optional<std::int64_t>& value) {
  return value ? fmt::format("{}", *value) : std::string("None");
}

}  // namespace

DaderuvidCommand SettingsCommands::buzzer_muted(bool muted) const {
  using enum DeviceFamily;
  const auto& l = libs();
  // Refused ahead of the family lists, so the error names the setting; otherwise this family would
  // fall through to unknown_family.
  if (l.family() == DORAZ_OVIR) throw unsupported("buzzerMuted");
  const std::int64_t flag = muted ? 1 : 0;
  const std::string word = fmt::format("settingsBuzzerMutedSet({})", pyfmt::boolean(muted));
  // These four codecs take the flag as an integer, so the tripod needs a second call with the
  // bool. An empty result means the unit is in none of the listed families, and control goes on to
  // the next attempt.
  if (auto c = family_command<HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB>(l, word, DDV_CALL(settings_buzzer_muted_set, flag))) {
    return std::move(*c);
  }
  // The tripod's builder takes the truth value itself.
  if (auto c = family_command<TRIPOD>(l, word, DDV_CALL(settings_buzzer_muted_set, muted))) return std::move(*c);
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::trigger_duration_ms(std::int64_t ms) const {
  using enum DeviceFamily;
  const auto& l = libs();
  if (l.family() == DORAZ_OVIR) throw unsupported("triggerDurationMs");
  // All five families take milliseconds under one function name, so a single list is enough. The
  // value is passed on without a range check here.
  if (auto c = family_command<HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB, TRIPOD>(
          l, fmt::format("settingsTriggerDurationSet({})", ms), DDV_CALL(settings_trigger_duration_set, ms))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::auto_power_off(AutoPowerOff time) const {
  using enum DeviceFamily;
  const auto& l = libs();
  if (l.family() == DOLLY || l.family() == DORAZ_OVIR) throw unsupported("autoPowerOff");
  // The two units are not converted into each other. With seconds = 600 a head is sent 600 and
  // labelled 600s, while a tripod given the same argument finds no minutes, is sent 0 and is
  // labelled Nonedk.
  const std::int64_t sec = time.seconds.value_or(0);
  if (auto c = family_command<HEAD_MODULE, SLIDE_MODULE, JIB>(
          l, fmt::format("settingsAutoPowerOffSet({}s)", optional_text(time.seconds)),
          DDV_CALL(settings_auto_power_off_set, sec))) {
    return std::move(*c);
  }
  // The tripod counts in minutes.
  const std::int64_t minute = time.minutes.value_or(0);
  if (auto c = family_command<TRIPOD>(l, fmt::format("settingsAutoPowerOffSet({}dk)", optional_text(time.minutes)),
                                      DDV_CALL(settings_auto_power_off_set, minute))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::trigger_test(std::int64_t duration_ms) const {
  const auto& l = libs();
  const auto& keep = libs();
  // A switch is used because the test has a different codec name on some families and takes an
  // argument on one. With duration_ms = 250 a dolly is sent 250 and its label reads
  // dolly.triggerTest(250); on the other families the number is dropped.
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
  // Reached only if the family value matches no case. Since the switch has no default, a compiler
  // that checks enum switches can point out a family that was added but not handled.
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::high_power_mode(bool enabled) const {
  const std::int64_t flag = enabled ? 1 : 0;
  const auto& l = libs();
  const auto& keep = libs();
  // The parentheses are part of this text, so it can be appended directly to each family's command
  // name below.
  const std::string arg = fmt::format("({})", pyfmt::boolean(enabled));
  // The codec function depends on what the unit drives: pan and tilt on a head, the slide on a
  // slide module or jib, and a general power mode on a dolly. All four take the same 1 or 0.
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
  using enum DeviceFamily;
  const std::int64_t flag = enabled ? 1 : 0;
  const auto& l = libs();
  // The two families refused here are the ones missing from the list below. The two places must
  // stay complementary, or a unit would end in unknown_family.
  if (l.family() == TRIPOD || l.family() == DORAZ_OVIR) throw unsupported("liveMode");
  if (auto c = family_command<HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB>(
          l, fmt::format("settingsLiveModeSet({})", pyfmt::boolean(enabled)), DDV_CALL(settings_live_mode_set, flag))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::ui_state(LibHeadModuleMk2UiState state) const {
  require_head("uiState");
  return data_command(fmt::format("headModule.uiStateChange({})", state.name()),
                      codec_builder(libs(), libs().head_module(), DDV_CALL(ui_state_change, state)));
}

DaderuvidCommand SettingsCommands::configuration(DdvSetup setup) const {
  using enum DeviceFamily;
  const auto& l = libs();
  // Tested on its own because a slide module does have layouts, only of another enum type. The
  // message sends the caller to configuration_slide instead of saying that the setting does not
  // exist.
  if (l.family() == SLIDE_MODULE) {
    throw unsupported("configuration (a SlideModule wants LibSlideModuleDdvSetup; use configuration_slide)");
  }
  if (l.family() == TRIPOD || l.family() == DORAZ_OVIR) throw unsupported("configuration");
  if (auto c = family_command<HEAD_MODULE, DOLLY, JIB>(l, fmt::format("configurationSet({})", setup.name()),
                                                       DDV_CALL(configuration_set, setup))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::configuration_slide(LibSlideModuleDdvSetup setup) const {
  // The mirror of the refusal in configuration(): only a slide module passes, since the enum
  // belongs to its protocol alone.
  if (libs().family() != DeviceFamily::SLIDE_MODULE) throw unsupported("configurationSlide");
  return data_command(fmt::format("slideModule.configurationSet({})", setup.name()),
                      codec_builder(libs(), libs().slide_module(), DDV_CALL(configuration_set, setup)));
}

DaderuvidCommand SettingsCommands::chain_mode_go_location(std::int64_t index) const {
  using enum DeviceFamily;
  const auto& l = libs();
  if (l.family() == TRIPOD || l.family() == DORAZ_OVIR) throw unsupported("chainModeGoLocation");
  // The index goes into the packet as given; whether such a location exists is not checked here.
  if (auto c = family_command<HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB>(l, fmt::format("chainModeGoLocation({})", index),
                                                                     DDV_CALL(chain_mode_go_location, index))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

DaderuvidCommand SettingsCommands::tripod_move(std::int64_t relative_speed) const {
  // No helper like require_head is used for the tripod, so the family is compared directly, and
  // this must come before libs().tripod() is called.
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
