#include "daderuvid/protocol/generated/tripod.h"

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/frame_util.h"

namespace daderuvid {
namespace {

// Settings sub-commands of code 14.
constexpr std::int64_t SETTINGS = 14;
constexpr std::int64_t SETTINGS_GET = 0;
constexpr std::int64_t SETTINGS_BUZZER_MUTED = 1;
constexpr std::int64_t SETTINGS_TRIGGER_DURATION = 2;
constexpr std::int64_t SETTINGS_AUTO_POWER_OFF = 3;

// The builder steps every family shares, closed with the tripod's checksum.
constexpr auto close_frame = frame_util::close_frame<&LibTripod::lib_tripod_append_checksum>;
// A frame without arguments.
constexpr auto bare_frame = frame_util::bare_command<&LibTripod::lib_tripod_append_checksum>;

}  // namespace

// The packers are the focus motor codec's: the two families share the frame.

void LibTripod::lib_tripod_put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  LibDorazOvir::put16b(ptr, offset, val);
}

void LibTripod::lib_tripod_put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  LibDorazOvir::put32b(ptr, offset, val);
}

std::int64_t LibTripod::lib_tripod_make32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  return LibDorazOvir::make32b(ptr, base);
}

std::int64_t LibTripod::lib_tripod_make16b(std::span<const std::int64_t> ptr, std::int64_t base) {
  return LibDorazOvir::make16b(ptr, base);
}

std::int64_t LibTripod::lib_tripod_append_checksum(std::span<std::int64_t> ptr, std::int64_t len) {
  return LibDorazOvir::append_checksum(ptr, len);
}

// --- Builders

std::int64_t LibTripod::status_get(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 0); }

std::int64_t LibTripod::motion_abort(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 1); }

std::int64_t LibTripod::auto_level_start(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 5); }

std::int64_t LibTripod::tripod_move(Cells& ptr, Cells& len, std::int64_t relative_speed) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 6;
  lib_tripod_put32b(ptr, 2, relative_speed);
  return close_frame(ptr, len);
}

std::int64_t LibTripod::version_get(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 13); }

std::int64_t LibTripod::settings_get(Cells& ptr, Cells& len) const {
  at(ptr, 0) = 3;
  at(ptr, 1) = SETTINGS;
  at(ptr, 2) = SETTINGS_GET;
  return close_frame(ptr, len);
}

std::int64_t LibTripod::settings_buzzer_muted_set(Cells& ptr, Cells& len, bool is_buzzer_muted) const {
  at(ptr, 0) = 4;
  at(ptr, 1) = SETTINGS;
  at(ptr, 2) = SETTINGS_BUZZER_MUTED;
  at(ptr, 3) = is_buzzer_muted ? 1 : 0;
  return close_frame(ptr, len);
}

std::int64_t LibTripod::settings_trigger_duration_set(Cells& ptr, Cells& len, std::int64_t trigger_duration_ms) const {
  at(ptr, 0) = 5;
  at(ptr, 1) = SETTINGS;
  at(ptr, 2) = SETTINGS_TRIGGER_DURATION;
  lib_tripod_put16b(ptr, 3, trigger_duration_ms);
  return close_frame(ptr, len);
}

std::int64_t LibTripod::settings_auto_power_off_set(Cells& ptr, Cells& len, std::int64_t auto_power_off_min) const {
  at(ptr, 0) = 5;
  at(ptr, 1) = SETTINGS;
  at(ptr, 2) = SETTINGS_AUTO_POWER_OFF;
  lib_tripod_put16b(ptr, 3, auto_power_off_min);
  return close_frame(ptr, len);
}

std::int64_t LibTripod::trigger_duration_test(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 15); }

// --- Parsers

std::int64_t LibTripod::status_parse(std::span<const std::int64_t> ptr, LibTripodStatus& arg) const {
  arg.state = LibTripodTripodState::from_value(at(ptr, 1));
  arg.battery_level = dart_round(dart_div(lib_tripod_make16b(ptr, 2), 100.0));
  arg.tripod_height_perc = at(ptr, 4);
  return 0;
}

std::int64_t LibTripod::version_parse(std::span<const std::int64_t> ptr, LibTripodVersionData& arg) const {
  const std::int64_t hardware_version = at(ptr, 1);
  arg.hardware_version_minor = hardware_version & 15;
  arg.hardware_version_major = (hardware_version & 240) >> 4;
  const std::int64_t firmware_version = lib_tripod_make16b(ptr, 2);
  arg.firmware_version_minor = firmware_version & 255;
  arg.firmware_version_major = (firmware_version & 65280) >> 8;
  arg.unique_id_low = lib_tripod_make32b(ptr, 4);
  arg.unique_id_mid = lib_tripod_make32b(ptr, 8);
  arg.unique_id_high = lib_tripod_make32b(ptr, 12);
  return 0;
}

std::int64_t LibTripod::settings_parse(std::span<const std::int64_t> ptr, LibTripodSettings& arg) const {
  arg.is_buzzer_muted = at(ptr, 1) != 0;
  arg.auto_power_off_min = lib_tripod_make16b(ptr, 2);
  arg.trigger_duration_ms = lib_tripod_make16b(ptr, 4);
  return 0;
}

}  // namespace daderuvid
