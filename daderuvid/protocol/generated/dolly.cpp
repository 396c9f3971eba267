/*
 * Turns dolly commands into frames and dolly replies into records, with one byte held in each
 * 64-bit cell. A builder writes the count, the code and the arguments, then closes the frame;
 * closing comes last because the count in cell 0 tells how many cells to sum. The parsers look at
 * neither the type in byte 0 nor the checksum, so a reply must be matched to its parser
 * beforehand. The codec's one piece of state is the mask of reply types already logged, which
 * status_parse reaches through by_position and by_value when a byte names no enum member.
 */
#include "daderuvid/protocol/generated/dolly.h"

#include <fmt/format.h>

#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/frame_util.h"

namespace daderuvid {

namespace dolly {

// Isolates the bit, then moves it down to position 0: reg 0x24 with bit 5 gives 0x20 >> 5 = 1. The
// shift is signed, so a set bit 63 would come out as -1; the parsers here pass bits 0..7.
std::int64_t util_check_bit(std::int64_t reg, std::int64_t bit) {
  const std::int64_t masked = reg & shl(1, bit);  // refuses a negative bit
  if (bit >= 64) return 0;                        // shl gave 0; C++ cannot shift that far
  return masked >> bit;
}

// The masks drop everything above bit 31, so a negative value goes out as its 32-bit two's
// complement: -25000 becomes FF FF 9E 58. Each cell ends up in 0..255.
void util_put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  at(ptr, offset) = (val & 0xFF000000) >> 24;
  at(ptr, i64_add(offset, 1)) = (val & 0x00FF0000) >> 16;
  at(ptr, i64_add(offset, 2)) = (val & 0x0000FF00) >> 8;
  at(ptr, i64_add(offset, 3)) = val & 0x000000FF;
}

// Anything above bit 15 is lost without an error: 65537 is written as 00 01. Callers must scale
// their value to fit.
void util_put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  at(ptr, offset) = (val & 0xFF00) >> 8;
  at(ptr, i64_add(offset, 1)) = val & 0xFF;
}

// Expects cells of 0..255. They are combined unmasked, so a larger cell would spill into its
// neighbour's bits. 00 01 86 A0 reads 100000.
std::int64_t util_make_u32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  const std::int64_t b2 = at(ptr, i64_add(base, 2));
  const std::int64_t b3 = at(ptr, i64_add(base, 3));
  return shl(b0, 24) | shl(b1, 16) | shl(b2, 8) | b3;
}

std::int64_t util_make32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  // Not sign-extended: the dolly's 32-bit fields read 0..4294967295.
  return util_make_u32b(ptr, base);
}

std::int64_t util_make_u24b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  const std::int64_t b2 = at(ptr, i64_add(base, 2));
  return shl(b0, 16) | shl(b1, 8) | b2;
}

std::int64_t util_make16b(std::span<const std::int64_t> ptr, std::int64_t base) {
  // Unsigned: 80 00 reads 32768.
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  return shl(b0, 8) | b1;
}

std::int64_t append_checksum(std::span<std::int64_t> ptr, std::int64_t len) {
  return DaderuvidDore::append_checksum(ptr, len);
}

std::int64_t get_bit_value(std::int64_t reg, std::int64_t bit) { return util_check_bit(reg, bit); }

}  // namespace dolly

// The dolly's own helpers, by plain name below.
using namespace dolly;

namespace {

// The builder steps every family shares, closed with the dolly's checksum.
constexpr auto close_frame = frame_util::close_frame<&dolly::append_checksum>;
constexpr auto bare_command = frame_util::bare_command<&dolly::append_checksum>;
constexpr auto one_byte_command = frame_util::one_byte_command<&dolly::append_checksum>;

// Frame of a command with one 32-bit argument. The 6 counts the count cell, the code and four
// value bytes. Code 25 with 300 gives 06 19 00 00 01 2C, sum 76, so 00 4C follows and the length
// is 8.
std::int64_t word_command(std::span<std::int64_t> ptr, std::span<std::int64_t> len, std::int64_t code,
                          std::int64_t value) {
  at(ptr, 0) = 6;
  at(ptr, 1) = code;
  util_put32b(ptr, 2, value);
  return close_frame(ptr, len);
}

// Command 8, the path creation procedure: one operation number in byte 2.
constexpr std::int64_t PATH_CREATE = 8;
constexpr std::int64_t PATH_STEP_CURVE_FINALISE = 4;
constexpr std::int64_t PATH_STEP_INITIAL_ROTATION_OK = 5;
constexpr std::int64_t PATH_STEP_ABORT = 6;
constexpr std::int64_t PATH_STEP_HEAD_DOLLY_ORIENTATION_OK = 7;

}  // namespace

// Logs the first bad status byte and stays silent afterwards. The five enum fields of the status
// share one bit, so an unknown state also silences a later unknown path type.
void LibDolly::note_unknown(const char* field, std::int64_t byte) const {
  const auto type = LibDollyDollyBleResponse::GENERAL_STATUS;
  const std::uint64_t flag = std::uint64_t{1} << type.value();
  // fetch_or sets the bit and returns the old mask in one atomic step, so of several threads
  // failing at once just one sees the bit clear and logs.
  if ((logged_reply_types_.fetch_or(flag) & flag) != 0) return;
  DaderuvidLog::warning([&] {
    return fmt::format(
        "Dolly {} reply discarded: {} {} is not a known value (further ones from this unit are not logged)",
        type.name(), field, byte);
  });
}

// Treats the byte as an index into the declaration order. The range is tested first so that the
// warning is logged before at_position throws: LibDollyDollyState has five members, so byte 5 is
// logged and then raises RangeError. Reordering such an enum changes what replies mean.
template <class E>
E LibDolly::by_position(std::int64_t byte, const char* field) const {
  if (byte >= 0 && static_cast<std::uint64_t>(byte) < E::size()) return E::at_position(byte);
  note_unknown(field, byte);
  return E::at_position(byte);  // RangeError
}

// Needed for enums whose values have gaps. LibDollyPathCreateState has no 3, so byte 3 is logged
// and raises StateError; a lookup by position would have turned it into
// CURVE_MOVING_TO_SECOND_POSE, whose value is 4.
template <class E>
E LibDolly::by_value(std::int64_t byte, const char* field) const {
  if (const auto member = E::find_value(byte)) return *member;
  note_unknown(field, byte);
  return E::from_value(byte);  // StateError
}

std::int64_t LibDolly::configuration_set(Buffer ptr, Buffer len, DdvSetup configuration) const {
  return one_byte_command(ptr, len, 201, configuration.value());
}

std::int64_t LibDolly::status_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 21); }

// Fields are stored while reading, so an exception from a short frame or an unknown enum byte
// leaves arg half updated: a bad byte 8 comes after the battery, state and flags have already
// changed. Callers should not use arg after a throw.
std::int64_t LibDolly::status_parse(Frame ptr, LibDollyStatus& arg) const {
  arg.battery_level = at(ptr, 1);
  arg.state = by_position<LibDollyDollyState>(at(ptr, 2), "state");
  // The result is a fraction despite the field's name: byte 57 gives 0.57.
  arg.move_percentage = dart_div(at(ptr, 3), 100.0);
  arg.keypose_aim_index = at(ptr, 4);
  arg.keypose_start_index = at(ptr, 5);
  const std::int64_t b6 = at(ptr, 6);
  arg.slip_detected = get_bit_value(b6, 0);
  arg.path_disturbed = get_bit_value(b6, 1);
  arg.have_valid_path = get_bit_value(b6, 2);
  arg.path_creation_is_running = get_bit_value(b6, 3);
  arg.path_recovery_is_running = get_bit_value(b6, 4);
  arg.is_power_mode_enabled = get_bit_value(b6, 5);
  arg.is_timelapse_running = get_bit_value(b6, 6);
  arg.is_stopmotion_running = get_bit_value(b6, 7);
  // Read by position, whereas configuration_set sends the value of the same enum. The two
  // directions use different numbers for any member whose value differs from its position.
  arg.ddv_setup = by_position<DdvSetup>(at(ptr, 7), "rig layout");
  arg.path_create_state = by_value<LibDollyPathCreateState>(at(ptr, 8), "path creation state");
  const std::int64_t b9 = at(ptr, 9);
  // The twelve pose flags are split over two bytes: slots 0..7 come from byte 9, slots 8..11 from
  // the low four bits of byte 16. With 0x81 here and 0x02 there, slots 0, 7 and 9 are set.
  for (std::int64_t k = 0; k < 8; ++k) arg.keypose_valid[static_cast<std::size_t>(k)] = get_bit_value(b9, k);
  // Whole seconds, at most 65535; 01 2C gives 300.0.
  arg.move_duration_sec = static_cast<double>(util_make16b(ptr, 10));
  arg.path_type = by_position<LibDollyStandardCircleType>(at(ptr, 12), "path type");
  const std::int64_t b13 = at(ptr, 13);
  arg.is_locating = get_bit_value(b13, 0);
  arg.stopmotion_busy = get_bit_value(b13, 1);
  arg.numeric_move_is_running = get_bit_value(b13, 2);
  arg.mode360_busy = get_bit_value(b13, 3);
  arg.mode360_running = get_bit_value(b13, 4);
  arg.current_calibration_mode = by_value<LibDollyCalibrationMode>(at(ptr, 14), "calibration mode");
  arg.chain_motion_percentage_completed = dart_div(at(ptr, 15), 100.0);
  const std::int64_t b16 = at(ptr, 16);
  for (std::int64_t k = 0; k < 4; ++k) arg.keypose_valid[static_cast<std::size_t>(8 + k)] = get_bit_value(b16, k);
  return 0;
}

// The id is cut to its low 32 bits, the width keypose_unique_id_parse reads back, so an id outside
// 0..4294967295 would not compare equal afterwards.
std::int64_t LibDolly::store_location(Buffer ptr, Buffer len, std::int64_t slot_index, std::int64_t unique_id) const {
  at(ptr, 0) = 7;
  at(ptr, 1) = 13;
  at(ptr, 2) = slot_index;
  util_put32b(ptr, 3, unique_id);
  return close_frame(ptr, len);
}

std::int64_t LibDolly::delete_location(Buffer ptr, Buffer len, std::int64_t slot_index) const {
  return one_byte_command(ptr, len, 14, slot_index);
}

// Needs 13 cells in the reply and three entries in the buffer. Entries filled before a failing
// read keep their new values.
std::int64_t LibDolly::keypose_unique_id_parse(Frame ptr, std::span<std::int64_t> unique_id_buff) const {
  at(unique_id_buff, 0) = util_make32b(ptr, 1);
  at(unique_id_buff, 1) = util_make32b(ptr, 5);
  at(unique_id_buff, 2) = util_make32b(ptr, 9);
  return 0;
}

// Eleven cells before the checksum, 13 in all. A speed of 0.5 becomes 500000, sent as 00 07 A1 20,
// and an acceleration ratio of 0.25 becomes 8000, sent as 1F 40. The ratio has only 16 bits, so it
// must stay below 2.048 or it wraps. The loop flag goes out unmasked and must already fit a byte.
std::int64_t LibDolly::slide(Buffer ptr, Buffer len, const LibDollySlide& arg) const {
  at(ptr, 0) = 11;
  at(ptr, 1) = 22;
  at(ptr, 2) = arg.start_index & 255;
  at(ptr, 3) = arg.aim_index & 255;
  util_put32b(ptr, 4, to_int(arg.relative_speed * 1000000.0));
  util_put16b(ptr, 8, to_int(arg.accel_ratio * 32000.0));
  at(ptr, 10) = arg.is_loop_enabled;
  return close_frame(ptr, len);
}

std::int64_t LibDolly::abort_motion(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 2); }

std::int64_t LibDolly::manual_slide_fixed_reflex(Buffer ptr, Buffer len, double x_spd) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 11;
  util_put32b(ptr, 2, to_int(x_spd * 100000.0));
  return close_frame(ptr, len);
}

std::int64_t LibDolly::version_info_get(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 23); }

// Needs 16 cells. The hardware version packs two nibbles, so 0x21 is major 2, minor 1; the
// firmware version uses a whole byte for each part, so 03 07 is major 3, minor 7.
std::int64_t LibDolly::version_info_parse(Frame ptr, LibDollyDollyVersionData& arg) const {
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

// The fields lie back to back over cells 1..26 with mixed widths: shot counters and the postpone
// time take three bytes, the other times four, the pause flag one. Changing one width shifts every
// offset after it.
std::int64_t LibDolly::timelapse_status_parse(Frame ptr, LibDollyTimelapseStatus& arg) const {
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

std::int64_t LibDolly::stopmotion_status_parse(Frame ptr, LibDollyStopmotionStatus& arg) const {
  arg.shot_counter_until = util_make_u24b(ptr, 1);
  arg.shot_counter_total_planned = util_make_u24b(ptr, 4);
  arg.current_frame = util_make_u24b(ptr, 7);
  return 0;
}

std::int64_t LibDolly::stopmotion_shot_list_parse(Frame ptr, std::span<std::int64_t> shot_list) const {
  const std::int64_t total_shot_count = util_make16b(ptr, 1);
  // 175 bytes of eight flags, lowest bit first, give at most 1400 shots.
  for (std::int64_t i = 0; i < 175; ++i) {
    for (std::int64_t j = 0; j < 8; ++j) {
      const std::int64_t shot_index = i64_add(i64_mul(8, i), j);
      // The comparison includes the count itself, so shot_list needs one entry more than the
      // count, up to 1400. A count of 10 fills entries 0..10, the last from bit 2 of byte 4. Bytes
      // past that are not read, so a shorter frame is accepted, and later entries keep their old
      // content.
      if (shot_index <= total_shot_count) {
        at(shot_list, shot_index) = util_check_bit(at(ptr, i64_add(3, i)), j) != 0 ? 1 : 0;
      }
    }
  }
  return 0;
}

// Both counters are four bytes wide here, against three in the timelapse and stop-motion replies.
std::int64_t LibDolly::mode360_parse_status(Frame ptr, LibDollyMode360Status& arg) const {
  arg.shot_counter_until = util_make_u32b(ptr, 1);
  arg.shot_counter_total_planned = util_make_u32b(ptr, 5);
  arg.is_automatic = at(ptr, 9);
  return 0;
}

std::int64_t LibDolly::settings_buzzer_muted_set(Buffer ptr, Buffer len, std::int64_t is_buzzer_muted) const {
  return one_byte_command(ptr, len, 24, is_buzzer_muted);
}

std::int64_t LibDolly::settings_trigger_duration_set(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const {
  return word_command(ptr, len, 25, trigger_duration_ms);
}

std::int64_t LibDolly::settings_read(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 26); }

std::int64_t LibDolly::settings_parse(Frame ptr, LibDollySettings& arg, bool has_live_mode) const {
  arg.is_buzzer_muted = at(ptr, 1);
  arg.trigger_duration_ms = util_make32b(ptr, 2);
  arg.power_led_brightness = util_make32b(ptr, 6);
  // The test comes before the read because a reply without this byte ends at cell 9, where an
  // unconditional read would raise RangeError.
  arg.live_mode_enabled = has_live_mode ? at(ptr, 10) : 0;
  return 0;
}

std::int64_t LibDolly::trigger_test(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const {
  return word_command(ptr, len, 28, trigger_duration_ms);
}

std::int64_t LibDolly::power_mode_enable(Buffer ptr, Buffer len, std::int64_t is_power_mode_enabled) const {
  return one_byte_command(ptr, len, 29, is_power_mode_enabled);
}

std::int64_t LibDolly::free_move(Buffer ptr, Buffer len, double angular_speed, double linear_speed) const {
  at(ptr, 0) = 10;
  at(ptr, 1) = 10;
  util_put32b(ptr, 2, to_int(linear_speed * 100000.0));
  util_put32b(ptr, 6, to_int(angular_speed * 100000.0));
  return close_frame(ptr, len);
}

std::int64_t LibDolly::path_create_start_procedure(Buffer ptr, Buffer len, LibDollyDollyPathCreateType type_) const {
  at(ptr, 0) = 3;
  at(ptr, 1) = PATH_CREATE;
  // The enum's values are not the wire codes: CURVE is 2 but goes out as 3, THREE_SIXTY is 3 but
  // goes out as 2. Each member needs a table entry, since without a match byte 2 would keep what
  // the buffer held before.
  for (const PathCreateTypeCode& entry : PATH_CREATE_TYPE_CODES) {
    if (entry.type == type_) {
      at(ptr, 2) = entry.code;
      break;
    }
  }
  return close_frame(ptr, len);
}

std::int64_t LibDolly::path_create_head_dolly_orientation_ok(Buffer ptr, Buffer len) const {
  return one_byte_command(ptr, len, PATH_CREATE, PATH_STEP_HEAD_DOLLY_ORIENTATION_OK);
}

std::int64_t LibDolly::path_create_initial_rotation_ok(Buffer ptr, Buffer len) const {
  return one_byte_command(ptr, len, PATH_CREATE, PATH_STEP_INITIAL_ROTATION_OK);
}

std::int64_t LibDolly::path_create_curve_finalise(Buffer ptr, Buffer len) const {
  return one_byte_command(ptr, len, PATH_CREATE, PATH_STEP_CURVE_FINALISE);
}

std::int64_t LibDolly::path_create_abort(Buffer ptr, Buffer len) const {
  return one_byte_command(ptr, len, PATH_CREATE, PATH_STEP_ABORT);
}

std::int64_t LibDolly::path_recover(Buffer ptr, Buffer len) const { return bare_command(ptr, len, 12); }

// Sends tenths, while numeric_control_parse divides by 1000: 12.5 goes out as 125 but comes back
// as 12500. Finer digits are cut off, so 12.39 is sent as 123.
std::int64_t LibDolly::numeric_control_slider_move(Buffer ptr, Buffer len, double setp_cm) const {
  at(ptr, 0) = 7;
  at(ptr, 1) = 40;
  at(ptr, 2) = 0;
  util_put32b(ptr, 3, to_int(setp_cm * 10.0));
  return close_frame(ptr, len);
}

std::int64_t LibDolly::numeric_control_read(Buffer ptr, Buffer len, std::int64_t ind) const {
  return one_byte_command(ptr, len, 42, ind);
}

// The quotient is built from the unsigned reading, so -5000 on the wire (FF FF EC 78) yields
// 4294962.296 here and not -5.0.
std::int64_t LibDolly::numeric_control_parse(Frame ptr, std::span<std::int64_t> ind, std::span<double> setp_cm) const {
  at(ind, 0) = at(ptr, 1);
  at(setp_cm, 0) = dart_div(util_make32b(ptr, 2), 1000.0);
  return 0;
}

std::int64_t LibDolly::chain_mode_go_location(Buffer ptr, Buffer len, std::int64_t ind) const {
  return one_byte_command(ptr, len, 59, ind);
}

std::int64_t LibDolly::settings_live_mode_set(Buffer ptr, Buffer len, std::int64_t live_mode_enabled) const {
  at(ptr, 0) = 4;
  at(ptr, 1) = 102;
  at(ptr, 2) = 0;
  at(ptr, 3) = live_mode_enabled;
  return close_frame(ptr, len);
}

}  // namespace daderuvid
