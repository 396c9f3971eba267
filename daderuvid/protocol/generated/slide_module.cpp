/*
 * Builds the command frames sent to a slide module and decodes its replies into plain records. A
 * builder writes the count and the command code into cells 0 and 1, then its arguments, and ends
 * in close_frame, directly or through a helper; the arguments must be in place by then because the
 * checksum covers them. Parsers read fixed indices and do not look at the type byte at index 0, so
 * the caller has to pick the parser that matches the reply. Fields are stored as they are read, so
 * a parse that throws halfway leaves the record partly updated. The one piece of instance state
 * used is logged_reply_types_, which limits lookup's warnings.
 */
#include "daderuvid/protocol/generated/slide_module.h"

#include <fmt/format.h>

#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/frame_util.h"

namespace daderuvid {
namespace {

using U = LibSlideModuleUtil;

// Gives the numeric 0 or 1 that the status record's flag fields hold.
std::int64_t bit(std::int64_t reg, std::int64_t number) { return U::check_bit(reg, number) ? 1 : 0; }

// The builder steps every family shares, closed with the slide module's checksum.
constexpr auto close_frame = frame_util::close_frame<&LibSlideModule::append_checksum>;
constexpr auto bare_command = frame_util::bare_command<&LibSlideModule::append_checksum>;
constexpr auto one_byte_command = frame_util::one_byte_command<&LibSlideModule::append_checksum>;

// A frame of N = 6: the code and one 32-bit field.
std::int64_t word_command(std::span<std::int64_t> ptr, std::span<std::int64_t> len, std::int64_t code,
                          std::int64_t value) {
  // Counts the length cell, the code and four value bytes; the two checksum cells are not
  // included.
  at(ptr, 0) = 6;
  at(ptr, 1) = code;
  U::put32b(ptr, 2, value);
  return close_frame(ptr, len);
}

// The twelve stored-location flags as one number, slot k in bit k, from the
// bytes of the frame that carry them (those it lacks count as 0).
std::int64_t location_mask(std::span<const std::int64_t> ptr) {
  // Used only for tracing, which runs before status_parse has reached bytes 22 and 24, so missing
  // bytes must read as 0 rather than throw. Example: bytes 7, 22 and 24 holding 0x05, 0x02 and
  // 0x01 give 5 | 16 | 2048 = 2069, that is slots 0, 2, 4 and 11.
  auto byte = [&](std::size_t i) -> std::int64_t { return i < ptr.size() ? ptr[i] : 0; };
  return (byte(7) & 0x07) | ((byte(22) & 0xFF) << 3) | ((byte(24) & 0x01) << 11);
}

}  // namespace

// Turns a status byte into its enumerator. An unknown value is logged at most once per instance
// and then makes from_value throw, which abandons the whole status. The flag belongs to the reply
// type, not the field, so after an unknown state a later unknown park mode throws without a
// warning.
template <class E>
E LibSlideModule::lookup(std::int64_t byte, const char* field) const {
  if (const auto member = E::find_value(byte)) return *member;
  const auto type = LibSlideModuleSliderBleResponse::GENERAL_STATUS;
  const std::uint64_t flag = std::uint64_t{1} << type.value();
  // fetch_or sets the flag and returns the previous bits in one atomic step, so of several threads
  // failing at once only one logs.
  if ((logged_reply_types_.fetch_or(flag) & flag) == 0) {
    DaderuvidLog::warning([&] {
      return fmt::format(
          "Slide module {} reply discarded: {} {} is not a known value (further ones from this unit are not "
          "logged)",
          type.name(), field, byte);
    });
  }
  return E::from_value(byte);  // StateError
}

// Not clamped: a raw value beyond the maximum position gives more than 1.0, and a negative one
// gives a negative result.
double LibSlideModule::raw_to_relative_position(std::int64_t raw_position) {
  return dart_div(raw_position, static_cast<double>(lib_slide_module_max_position));
}

std::int64_t LibSlideModule::relative_to_raw_speed(double relative_speed) {
  const auto delta_max = static_cast<double>(i64_sub(lib_slide_module_max_speed, lib_slide_module_min_speed));
  // Maps 0.0 to the minimum speed and 1.0 to the maximum, dropping the fraction. Inputs outside
  // that range are not clamped, so callers must limit them.
  return to_int(relative_speed * delta_max + static_cast<double>(lib_slide_module_min_speed));
}

std::int64_t LibSlideModule::append_checksum(Buffer ptr, std::int64_t len) {
  return DaderuvidDore::append_checksum(ptr, len);
}

std::int64_t LibSlideModule::status_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 15); }

std::int64_t LibSlideModule::configuration_set(Buffer ptr, Buffer len, LibSlideModuleDdvSetup configuration) const {
  // Sends the enumerator's index, not its value, so reordering the enumerators would change the
  // byte on the wire.
  return one_byte_command(ptr, len, 201, configuration.index());
}

// Needs 25 bytes, indices 0 to 24. The twelve location flags are spread over three bytes: slots 0
// to 2 in byte 7, 3 to 10 in byte 22 and 11 in byte 24.
std::int64_t LibSlideModule::status_parse(Frame ptr, LibSlideModuleStatus& arg) const {
  arg.state = lookup<LibSlideModuleSliderState>(at(ptr, 1), "state");
  arg.battery_level = at(ptr, 2);
  arg.remote_module_connected = at(ptr, 3);
  arg.placement_type = lookup<LibSlideModulePlacementType>(at(ptr, 4), "placement type");
  arg.temp_sense_value = static_cast<double>(at(ptr, 5));
  // The byte is a signed percentage: 50 gives 0.5, while 156 is read as -100 and gives -1.0.
  arg.move_percentage = dart_div(to_signed(at(ptr, 6), 8), 100.0);
  const std::int64_t b7 = at(ptr, 7);
  arg.locations_valid[0] = bit(b7, 0);
  arg.locations_valid[1] = bit(b7, 1);
  arg.locations_valid[2] = bit(b7, 2);
  arg.is_calibrated = bit(b7, 3);
  arg.is_loop_enabled = bit(b7, 4);
  arg.is_locating = bit(b7, 5);
  arg.is_timelapse_running = bit(b7, 6);
  arg.high_power_slide_enabled = bit(b7, 7);
  arg.position_relative = raw_to_relative_position(U::make16b(ptr, 8));
  arg.slide_start_index = at(ptr, 10);
  arg.slider_end_index = at(ptr, 11);
  arg.move_duration_sec = dart_div(U::make16b(ptr, 12), 10.0);
  arg.configuration = DdvSetup::from_value(at(ptr, 14));
  const std::int64_t b15 = at(ptr, 15);
  arg.stopmotion_busy = bit(b15, 0);
  arg.is_stopmotion_running = bit(b15, 1);
  arg.incline_warning = bit(b15, 2);
  arg.vertical_module_warning = bit(b15, 3);
  // The mode is the top two bits, so a byte of 0x80 gives 2; the low four bits are the separate
  // flags read above.
  arg.vertical_module_mode = lookup<LibSlideModuleVerticalModuleMode>(b15 >> 6, "vertical module mode");
  arg.motor_slip_detected = at(ptr, 16);
  const std::int64_t b17 = at(ptr, 17);
  // Two modes share this byte, park in the high half and incline in the low half: 0x21 gives park
  // mode 2 and incline mode 1.
  arg.park_mode = lookup<LibSlideModuleParkMode>((b17 >> 4) & 15, "park mode");
  arg.incline_mode = lookup<LibSlideModuleInclineMode>(b17 & 15, "incline mode");
  arg.incline_tilt_deg = dart_div(U::make32b(ptr, 18), 1000.0);
  DaderuvidLog::trace([&] { return fmt::format("Locations valid: {}", location_mask(ptr)); });
  const std::int64_t b22 = at(ptr, 22);
  for (std::int64_t k = 0; k < 8; ++k) arg.locations_valid[static_cast<std::size_t>(3 + k)] = bit(b22, k);
  arg.chain_motion_percentage_completed = dart_div(at(ptr, 23), 100.0);
  arg.locations_valid[11] = bit(at(ptr, 24), 0);
  return 0;
}

std::int64_t LibSlideModule::store_location(Buffer ptr, Buffer len, std::int64_t slot_index,
                                            std::int64_t unique_id) const {
  // The first 7 is the cell count (length, code, slot, four id bytes) and the second is the
  // command code.
  at(ptr, 0) = 7;
  at(ptr, 1) = 7;
  at(ptr, 2) = slot_index;
  U::put32b(ptr, 3, unique_id);
  return close_frame(ptr, len);
}

std::int64_t LibSlideModule::delete_location(Buffer ptr, Buffer len, std::int64_t slot_index) const {
  return one_byte_command(ptr, len, 29, slot_index);
}

std::int64_t LibSlideModule::slide(Buffer ptr, Buffer len, const LibSlideModuleSlide& arg) const {
  // Converted before any cell is written, so a speed that to_int rejects leaves the buffer
  // untouched.
  const std::int64_t raw_top_speed = relative_to_raw_speed(arg.top_speed_relative);
  at(ptr, 0) = 13;
  at(ptr, 1) = 11;
  at(ptr, 2) = arg.is_loop_enabled;
  U::put32b(ptr, 3, raw_top_speed);
  // Ratios travel as fractions of 32000, so 0.5 is sent as 16000.
  U::put16b(ptr, 7, to_int(arg.accel_ratio_at_start * 32000.0));
  U::put16b(ptr, 9, to_int(arg.accel_ratio_at_end * 32000.0));
  // Cutting to 8 bits turns a start index of -1 into 255. Start goes before end, the reverse of
  // what the cell numbers might suggest to someone reading the record.
  at(ptr, 11) = arg.start_index & 255;
  at(ptr, 12) = arg.end_index & 255;
  return close_frame(ptr, len);
}

std::int64_t LibSlideModule::abort_motion(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 12); }

std::int64_t LibSlideModule::manual_slide_fixed_reflex(Buffer ptr, Buffer len, double x_spd) const {
  return manual_slide(ptr, len, x_spd, 0.9);
}

std::int64_t LibSlideModule::manual_slide(Buffer ptr, Buffer len, double x_spd, double y_kf) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 13;
  // The speed keeps the sign it is given, unlike the jib's command of the same name. Both values
  // are scaled by 32000 and truncated, so the fixed reflex of 0.9 is sent as 28800.
  U::put16b(ptr, 2, to_int(x_spd * 32000.0));
  U::put16b(ptr, 4, to_int(y_kf * 32000.0));
  return close_frame(ptr, len);
}

std::int64_t LibSlideModule::version_info_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 14); }

std::int64_t LibSlideModule::version_info_parse(Frame ptr, LibSlideModuleSliderVersionData& arg) const {
  const std::int64_t b1 = at(ptr, 1);
  arg.hardware_version_minor = b1 & 15;
  arg.hardware_version_major = (b1 & 240) >> 4;
  // The masks below keep only the low 16 bits, so the result does not depend on whether the reader
  // extends the sign. A reading of 0x0305 gives major 3 and minor 5.
  const std::int64_t firmware = U::make16b(ptr, 2);
  arg.firmware_version_minor = firmware & 255;
  arg.firmware_version_major = (firmware & 65280) >> 8;
  arg.unique_id_low = U::make32b(ptr, 4);
  arg.unique_id_mid = U::make32b(ptr, 8);
  arg.unique_id_high = U::make32b(ptr, 12);
  return 0;
}

// Mixes 24-bit counters with 32-bit times, so the offsets advance by 3 or 4; the last field ends
// at index 26 and the reply needs 27 bytes.
std::int64_t LibSlideModule::timelapse_status_parse(Frame ptr, LibSlideModuleTimelapseStatus& arg) const {
  arg.shot_counter_until = U::make_u24b(ptr, 1);
  arg.how_long_are_we_here_for_sec = U::make_u32b(ptr, 4);
  arg.shot_counter_total_planned = U::make_u24b(ptr, 8);
  arg.start_time_epoch = U::make_u32b(ptr, 11);
  arg.postpone_time_sec = U::make_u24b(ptr, 15);
  arg.pause_flag = at(ptr, 18);
  arg.total_pause_sec = U::make_u32b(ptr, 19);
  arg.remaining_time_sec = U::make_u32b(ptr, 23);
  return 0;
}

std::int64_t LibSlideModule::timelapse_fps_parse(Frame ptr, std::span<double> fps) const {
  // The wire carries thousandths of a frame per second: 23976 gives 23.976.
  at(fps, 0) = dart_div(U::make_u32b(ptr, 1), 1000.0);
  return 0;
}

// Three adjacent 24-bit numbers, so the reply needs 10 bytes.
std::int64_t LibSlideModule::stopmotion_status_parse(Frame ptr, LibSlideModuleStopmotionStatus& arg) const {
  arg.shot_counter_until = U::make_u24b(ptr, 1);
  arg.shot_counter_total_planned = U::make_u24b(ptr, 4);
  arg.current_frame = U::make_u24b(ptr, 7);
  return 0;
}

std::int64_t LibSlideModule::stopmotion_shot_list_parse(Frame ptr, std::span<std::int64_t> shot_list) const {
  const std::int64_t count = U::make16b(ptr, 1);
  for (std::int64_t i = 0; i < 175; ++i) {
    for (std::int64_t j = 0; j < 8; ++j) {
      // Flags are packed lowest bit first from byte 3 on: shot 10 has i = 1 and j = 2, so it is
      // bit 2 of byte 4.
      const std::int64_t shot = i64_add(i64_mul(i, 8), j);
      // The comparison comes before both accesses, so bytes that hold only later shots are not
      // read and their list entries keep their old contents.
      if (shot <= count) at(shot_list, shot) = (at(ptr, i64_add(i, 3)) & shl(1, j)) != 0 ? 1 : 0;
    }
  }
  return 0;
}

std::int64_t LibSlideModule::settings_buzzer_muted_set(Buffer ptr, Buffer len, std::int64_t is_buzzer_muted) const {
  return one_byte_command(ptr, len, 24, is_buzzer_muted);
}

std::int64_t LibSlideModule::settings_trigger_duration_set(Buffer ptr, Buffer len,
                                                           std::int64_t trigger_duration_ms) const {
  return word_command(ptr, len, 32, trigger_duration_ms);
}

std::int64_t LibSlideModule::settings_auto_power_off_set(Buffer ptr, Buffer len,
                                                         std::int64_t auto_power_off_sec) const {
  return word_command(ptr, len, 51, auto_power_off_sec);
}

std::int64_t LibSlideModule::settings_read(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 25); }

std::int64_t LibSlideModule::settings_parse(Frame ptr, LibSlideModuleSettings& arg, bool has_live_mode) const {
  arg.is_buzzer_muted = at(ptr, 1);
  arg.trigger_duration_ms = U::make32b(ptr, 2);
  arg.auto_power_off_sec = U::make32b(ptr, 6);
  // Byte 10 is touched only when the caller says it is present, so a 10-byte reply can be parsed
  // with false; the field is then reset to 0 instead of keeping an older value.
  arg.live_mode_enabled = has_live_mode ? at(ptr, 10) : 0;
  return 0;
}

std::int64_t LibSlideModule::unique_id_parse(Frame ptr, std::span<std::int64_t> unique_id_buff) const {
  // The buffer needs at least three cells, filled in wire order.
  at(unique_id_buff, 0) = U::make32b(ptr, 1);
  at(unique_id_buff, 1) = U::make32b(ptr, 5);
  at(unique_id_buff, 2) = U::make32b(ptr, 9);
  return 0;
}

std::int64_t LibSlideModule::trigger_test(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 31); }

std::int64_t LibSlideModule::high_power_slide_enable(Buffer ptr, Buffer len, std::int64_t is_enabled) const {
  return one_byte_command(ptr, len, 33, is_enabled);
}

std::int64_t LibSlideModule::numeric_control_read(Buffer ptr, Buffer len, std::int64_t ind) const {
  return one_byte_command(ptr, len, 45, ind);
}

std::int64_t LibSlideModule::numeric_control_parse(Frame ptr, std::span<std::int64_t> ind,
                                                   std::span<double> slider_setp_cm) const {
  at(ind, 0) = at(ptr, 1);
  // Thousandths of a centimetre on the wire: 12500 gives 12.5, the same scale
  // numeric_control_slider_move sends.
  at(slider_setp_cm, 0) = dart_div(U::make32b(ptr, 2), 1000.0);
  return 0;
}

std::int64_t LibSlideModule::numeric_control_slider_move(Buffer ptr, Buffer len, double slider_setp_cm) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 42;
  // Truncated, not rounded: 12.3456 cm is sent as 12345.
  U::put32b(ptr, 2, to_int(slider_setp_cm * 1000.0));
  return close_frame(ptr, len);
}

std::int64_t LibSlideModule::chain_mode_go_location(Buffer ptr, Buffer len, std::int64_t ind) const {
  return one_byte_command(ptr, len, 57, ind);
}

std::int64_t LibSlideModule::settings_live_mode_set(Buffer ptr, Buffer len, std::int64_t live_mode_enabled) const {
  at(ptr, 0) = 4;
  at(ptr, 1) = 140;
  // A fixed zero cell comes before the flag, which is why one_byte_command does not fit here.
  at(ptr, 2) = 0;
  at(ptr, 3) = live_mode_enabled;
  return close_frame(ptr, len);
}

}  // namespace daderuvid
