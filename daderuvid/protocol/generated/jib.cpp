#include "daderuvid/protocol/generated/jib.h"

#include "daderuvid/protocol/generated/dolly.h"

#include <fmt/format.h>

#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/frame_util.h"

namespace daderuvid {

namespace jib {

// The jib writes and reads its unsigned fields exactly as the dolly does; only its
// 16-bit reader (signed) is its own.
std::int64_t util_check_bit(std::int64_t reg, std::int64_t bit) { return dolly::util_check_bit(reg, bit); }

void util_put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  dolly::util_put32b(ptr, offset, val);
}

void util_put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  dolly::util_put16b(ptr, offset, val);
}

std::int64_t util_make_u32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  return dolly::util_make_u32b(ptr, base);
}

std::int64_t util_make32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  // Not sign-extended: the jib's 32-bit fields read 0..4294967295.
  return dolly::util_make_u32b(ptr, base);
}

std::int64_t util_make_u24b(std::span<const std::int64_t> ptr, std::int64_t base) {
  return dolly::util_make_u24b(ptr, base);
}

std::int64_t util_make16b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  const std::int64_t value = shl(b0, 8) | b1;
  return value > 32767 ? i64_sub(value, 65536) : value;
}

double raw_to_relative_position(std::int64_t raw_position) {
  return dart_div(raw_position, static_cast<double>(lib_jib_max_position));
}

std::int64_t relative_to_raw_speed(double relative_speed) {
  const auto delta_max = static_cast<double>(i64_sub(lib_jib_max_speed, lib_jib_min_speed));
  return to_int(relative_speed * delta_max + static_cast<double>(lib_jib_min_speed));
}

}  // namespace jib

// The jib's own helpers, by plain name below.
using namespace jib;

namespace {

// The builder steps every family shares, closed with the jib's checksum.
constexpr auto close_frame = frame_util::close_frame<&LibJib::append_checksum>;
constexpr auto bare_command = frame_util::bare_command<&LibJib::append_checksum>;
constexpr auto one_byte_command = frame_util::one_byte_command<&LibJib::append_checksum>;

std::int64_t word_command(std::span<std::int64_t> ptr, std::span<std::int64_t> len, std::int64_t code,
                          std::int64_t value) {
  at(ptr, 0) = 6;
  at(ptr, 1) = code;
  util_put32b(ptr, 2, value);
  return close_frame(ptr, len);
}

// A numeric move: one real target x 1000, truncated, 32-bit.
std::int64_t numeric_move(std::span<std::int64_t> ptr, std::span<std::int64_t> len, std::int64_t code,
                          double target) {
  at(ptr, 0) = 6;
  at(ptr, 1) = code;
  util_put32b(ptr, 2, to_int(target * 1000.0));
  return close_frame(ptr, len);
}

}  // namespace

double LibJib::setup_angle_deg_estimation() const noexcept { return m_setup_angle_deg_estimation_.load(); }

bool LibJib::negates() const noexcept { return m_setup_angle_deg_estimation_.load() >= 0.0; }

std::int64_t LibJib::append_checksum(Buffer ptr, std::int64_t len) {
  return DaderuvidDore::append_checksum(ptr, len);
}

std::int64_t LibJib::status_parse(Frame ptr, LibJibStatus& arg) {
  const std::int64_t state_byte = at(ptr, 1);
  if (const auto state = LibJibState::find_value(state_byte)) {
    arg.state = *state;
  } else {
    const auto type = LibJibBleResponse::GENERAL_STATUS;
    const std::uint64_t flag = std::uint64_t{1} << type.value();
    if ((logged_reply_types_.fetch_or(flag) & flag) == 0) {
      DaderuvidLog::warning([&] {
        return fmt::format(
            "Jib {} reply discarded: state {} is not a known value (further ones from this unit are not logged)",
            type.name(), state_byte);
      });
    }
    arg.state = LibJibState::from_value(state_byte);  // StateError
  }
  arg.battery_level = at(ptr, 2);
  arg.remote_module_connected = at(ptr, 3);
  arg.temp_sense_value = static_cast<double>(at(ptr, 5));
  arg.move_percentage = dart_div(at(ptr, 6), 100.0);
  const std::int64_t b7 = at(ptr, 7);
  arg.locations_valid[0] = util_check_bit(b7, 0);
  arg.locations_valid[1] = util_check_bit(b7, 1);
  arg.locations_valid[2] = util_check_bit(b7, 2);
  arg.is_calibrated = util_check_bit(b7, 3);
  arg.is_loop_enabled = util_check_bit(b7, 4);
  arg.is_locating = util_check_bit(b7, 5);
  arg.is_timelapse_running = util_check_bit(b7, 6);
  arg.high_power_slide_enabled = util_check_bit(b7, 7);
  arg.poisiton_relative = raw_to_relative_position(util_make16b(ptr, 8));
  arg.slide_start_index = at(ptr, 10);
  arg.slider_end_index = at(ptr, 11);
  arg.move_duration_sec = dart_div(util_make16b(ptr, 12), 10.0);
  arg.configuration = DdvSetup::from_value(at(ptr, 14));
  const std::int64_t b15 = at(ptr, 15);
  arg.stopmotion_busy = util_check_bit(b15, 0);
  arg.is_stopmotion_running = util_check_bit(b15, 1);
  arg.is_pan_module_connected = util_check_bit(b15, 2);
  arg.motor_slip_detected_pan_module = util_check_bit(b15, 3);
  arg.pan_module_is_broken_fw = util_check_bit(b15, 4);
  arg.locations_valid[3] = util_check_bit(b15, 5);
  arg.locations_valid[4] = util_check_bit(b15, 6);
  arg.locations_valid[5] = util_check_bit(b15, 7);
  arg.motor_slip_detected = at(ptr, 16);
  arg.setup_angle_deg = dart_div(util_make16b(ptr, 17), 10.0);
  arg.setup_angle_deg_estimation = dart_div(util_make16b(ptr, 19), 10.0);
  arg.battery_level_remote_pan_module = at(ptr, 21);
  const std::int64_t b22 = at(ptr, 22);
  arg.hard_limit_is_valid = util_check_bit(b22, 7);
  arg.a0_ind = b22 & 127;
  arg.chain_motion_percentage_completed = dart_div(at(ptr, 23), 100.0);
  const std::int64_t b24 = at(ptr, 24);
  for (std::int64_t k = 0; k < 6; ++k) arg.locations_valid[static_cast<std::size_t>(6 + k)] = util_check_bit(b24, k);
  // Taken only now, so that a frame which fails changes nothing the next
  // command of this unit depends on.
  m_setup_angle_deg_estimation_.store(arg.setup_angle_deg_estimation);
  return 0;
}

std::int64_t LibJib::status_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 15); }

std::int64_t LibJib::configuration_set(Buffer ptr, Buffer len, DdvSetup configuration) const {
  return one_byte_command(ptr, len, 201, configuration.value());
}

std::int64_t LibJib::store_location(Buffer ptr, Buffer len, std::int64_t slot_index, std::int64_t unique_id) const {
  at(ptr, 0) = 7;
  at(ptr, 1) = 7;
  at(ptr, 2) = slot_index;
  util_put32b(ptr, 3, unique_id);
  return close_frame(ptr, len);
}

std::int64_t LibJib::delete_location(Buffer ptr, Buffer len, std::int64_t slot_index) const {
  return one_byte_command(ptr, len, 29, slot_index);
}

std::int64_t LibJib::slide(Buffer ptr, Buffer len, const LibJibSlide& arg) const {
  const std::int64_t raw_top_speed = relative_to_raw_speed(arg.top_speed_relative);
  at(ptr, 0) = 13;
  at(ptr, 1) = 11;
  at(ptr, 2) = arg.is_loop_enabled;
  util_put32b(ptr, 3, raw_top_speed);
  util_put16b(ptr, 7, to_int(arg.accel_ratio_at_start * 32000.0));
  util_put16b(ptr, 9, to_int(arg.accel_ratio_at_end * 32000.0));
  at(ptr, 11) = arg.start_index & 255;
  at(ptr, 12) = arg.end_index & 255;
  return close_frame(ptr, len);
}

std::int64_t LibJib::abort_motion(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 12); }

std::int64_t LibJib::manual_slide_fixed_reflex(Buffer ptr, Buffer len, double x_spd) const {
  return manual_slide(ptr, len, x_spd, 0.9);
}

std::int64_t LibJib::manual_slide(Buffer ptr, Buffer len, double x_spd, double y_kf) const {
  x_spd = x_spd * -1.0;  // the jib's slide runs the other way round
  at(ptr, 0) = 6;
  at(ptr, 1) = 13;
  util_put16b(ptr, 2, to_int(x_spd * 32000.0));
  util_put16b(ptr, 4, to_int(y_kf * 32000.0));
  return close_frame(ptr, len);
}

std::int64_t LibJib::version_info_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 14); }

std::int64_t LibJib::settings_buzzer_muted_set(Buffer ptr, Buffer len, std::int64_t is_buzzer_muted) const {
  return one_byte_command(ptr, len, 24, is_buzzer_muted);
}

std::int64_t LibJib::settings_trigger_duration_set(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const {
  return word_command(ptr, len, 32, trigger_duration_ms);
}

std::int64_t LibJib::settings_read(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 25); }

std::int64_t LibJib::settings_auto_power_off_set(Buffer ptr, Buffer len, std::int64_t auto_power_off_sec) const {
  return word_command(ptr, len, 70, auto_power_off_sec);
}

std::int64_t LibJib::trigger_test(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 31); }

std::int64_t LibJib::high_power_slide_enable(Buffer ptr, Buffer len, std::int64_t is_enabled) const {
  return one_byte_command(ptr, len, 33, is_enabled);
}

std::int64_t LibJib::numeric_control_read(Buffer ptr, Buffer len, std::int64_t ind) const {
  return one_byte_command(ptr, len, 45, ind);
}

std::int64_t LibJib::numeric_control_slider_move(Buffer ptr, Buffer len, double slider_setp_cm) const {
  if (negates()) slider_setp_cm = slider_setp_cm * -1.0;
  return numeric_move(ptr, len, 42, slider_setp_cm);
}

std::int64_t LibJib::numeric_control_jib_daruvuz_pan_move(Buffer ptr, Buffer len, double jib_daruvuz_pan_deg) const {
  return numeric_move(ptr, len, 60, jib_daruvuz_pan_deg);
}

std::int64_t LibJib::numeric_control_jib_daruvuz_tilt_move(Buffer ptr, Buffer len,
                                                          double jib_daruvuz_tilt_deg) const {
  if (negates()) jib_daruvuz_tilt_deg = jib_daruvuz_tilt_deg * -1.0;
  return numeric_move(ptr, len, 61, jib_daruvuz_tilt_deg);
}

std::int64_t LibJib::add_pan_module_to_vev_ada(Buffer ptr, Buffer len,
                                               std::span<const std::int64_t> pan_module_mac_address,
                                               std::int64_t group_id) const {
  at(ptr, 0) = 10;
  at(ptr, 1) = 53;
  for (std::int64_t i = 0; i < 6; ++i) at(ptr, i64_add(2, i)) = at(pan_module_mac_address, i);
  util_put16b(ptr, 8, group_id);
  return close_frame(ptr, len);
}

std::int64_t LibJib::remote_version_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 65); }

std::int64_t LibJib::manual_jib_pan_tilt(Buffer ptr, Buffer len, double jib_pan_speed_relative,
                                         double jib_tilt_speed_relative) const {
  if (negates()) jib_tilt_speed_relative = jib_tilt_speed_relative * -1.0;
  at(ptr, 0) = 6;
  at(ptr, 1) = 66;
  util_put16b(ptr, 2, to_int(jib_pan_speed_relative * 32000.0));
  util_put16b(ptr, 4, to_int(jib_tilt_speed_relative * 32000.0));
  return close_frame(ptr, len);
}

std::int64_t LibJib::chain_mode_go_location(Buffer ptr, Buffer len, std::int64_t ind) const {
  return one_byte_command(ptr, len, 76, ind);
}

std::int64_t LibJib::settings_live_mode_set(Buffer ptr, Buffer len, std::int64_t live_mode_enabled) const {
  at(ptr, 0) = 4;
  at(ptr, 1) = 78;
  at(ptr, 2) = 0;
  at(ptr, 3) = live_mode_enabled;
  return close_frame(ptr, len);
}

std::int64_t LibJib::version_info_parse(Frame ptr, LibJibVersionData& arg) const {
  const std::int64_t b1 = at(ptr, 1);
  arg.hardware_version_minor = b1 & 15;
  arg.hardware_version_major = (b1 & 240) >> 4;
  const std::int64_t firmware = util_make16b(ptr, 2);
  arg.firmware_version_minor = firmware & 255;
  arg.firmware_version_major = (firmware & 65280) >> 8;
  arg.unique_id_low = util_make32b(ptr, 4);
  arg.unique_id_mid = util_make32b(ptr, 8);
  arg.unique_id_high = util_make32b(ptr, 12);
  return 0;
}

std::int64_t LibJib::timelapse_status_parse(Frame ptr, LibJibTimelapseStatus& arg) const {
  arg.shot_counter_until = util_make_u24b(ptr, 1);
  arg.how_long_are_we_here_for_sec = util_make_u32b(ptr, 4);
  arg.shot_counter_total_planned = util_make_u24b(ptr, 8);
  arg.start_time_epoch = util_make_u32b(ptr, 11);
  arg.postpone_time_sec = util_make_u24b(ptr, 15);
  arg.pause_flag = at(ptr, 18);
  arg.total_pause_sec = util_make_u32b(ptr, 19);
  arg.remaining_time_sec = util_make_u32b(ptr, 23);
  return 0;
}

std::int64_t LibJib::timelapse_fps_parse(Frame ptr, std::span<double> fps) const {
  at(fps, 0) = dart_div(util_make_u32b(ptr, 1), 1000.0);
  return 0;
}

std::int64_t LibJib::stopmotion_status_parse(Frame ptr, LibJibStopmotionStatus& arg) const {
  arg.shot_counter_until = util_make_u24b(ptr, 1);
  arg.shot_counter_total_planned = util_make_u24b(ptr, 4);
  arg.current_frame = util_make_u24b(ptr, 7);
  return 0;
}

std::int64_t LibJib::settings_parse(Frame ptr, LibJibSettings& arg, bool has_live_mode) const {
  arg.is_buzzer_muted = at(ptr, 1);
  arg.trigger_duration_ms = util_make_u32b(ptr, 2);
  arg.auto_power_off_sec = util_make_u32b(ptr, 6);
  arg.live_mode_enabled = has_live_mode ? at(ptr, 14) : 0;
  return 0;
}

std::int64_t LibJib::unique_id_parse(Frame ptr, std::span<std::int64_t> unique_id_buff) const {
  at(unique_id_buff, 0) = util_make_u32b(ptr, 1);
  at(unique_id_buff, 1) = util_make_u32b(ptr, 5);
  at(unique_id_buff, 2) = util_make_u32b(ptr, 9);
  return 0;
}

std::int64_t LibJib::numeric_control_parse(Frame ptr, std::span<std::int64_t> ind, std::span<double> slider_setp_cm,
                                           std::span<double> jib_daruvuz_pan_deg,
                                           std::span<double> jib_daruvuz_tilt_deg) const {
  at(ind, 0) = at(ptr, 1);
  at(slider_setp_cm, 0) = dart_div(util_make32b(ptr, 2), 1000.0);
  at(jib_daruvuz_pan_deg, 0) = dart_div(util_make32b(ptr, 6), 1000.0);
  at(jib_daruvuz_tilt_deg, 0) = dart_div(util_make32b(ptr, 10), 1000.0);
  if (negates()) {
    at(slider_setp_cm, 0) = at(slider_setp_cm, 0) * -1.0;
    at(jib_daruvuz_tilt_deg, 0) = at(jib_daruvuz_tilt_deg, 0) * -1.0;
  }
  return 0;
}

std::int64_t LibJib::remote_version_parse(Frame ptr, LibJibRemoteVersion& readout) const {
  readout.ready_flag = at(ptr, 1);
  readout.remote_device0_type = at(ptr, 2);
  const std::int64_t hardware = util_make16b(ptr, 3);
  readout.remote_device0_hw_ver_minor = hardware & 15;
  readout.remote_device0_hw_ver_major = (hardware & 240) >> 4;
  const std::int64_t firmware = util_make16b(ptr, 5);
  readout.remote_device0_fw_ver_minor = firmware & 255;
  readout.remote_device0_fw_ver_major = (firmware & 65280) >> 8;
  readout.remote_device0_unique_id_low = util_make32b(ptr, 7);
  readout.remote_device0_unique_id_mid = util_make32b(ptr, 11);
  readout.remote_device0_unique_id_high = util_make32b(ptr, 15);
  return 0;
}

}  // namespace daderuvid
