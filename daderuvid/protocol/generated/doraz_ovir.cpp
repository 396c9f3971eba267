/*
 * Encodes the focus motor's commands and decodes its replies, one byte per 64-bit cell. Builders
 * put the count of cells before the checksum in cell 0 and the command code in cell 1, add
 * big-endian arguments and finish with close_frame, which needs cell 0 already set. Parsers read
 * fixed offsets from cell 1 on and store each field at once, so an exception leaves the output
 * partly filled. They check neither the type byte nor the checksum; the caller must pick the
 * parser that fits the reply. The codec's methods here keep no state between calls.
 */
#include "daderuvid/protocol/generated/doraz_ovir.h"

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/frame_util.h"

namespace daderuvid {
namespace {

// Scales of the real-valued arguments.
constexpr double SPEED_SCALE = 32000.0;
// Percentages travel in thousandths; numeric_control_parse divides by the same 1000.
constexpr double PERCENT_SCALE = 1000.0;
// Goes through SPEED_SCALE like a speed: 0.9 x 32000 = 28800, sent as 70 80.
constexpr double FIXED_REFLEX = 0.9;

// The builder steps every family shares, closed with the focus motor's checksum.
constexpr auto close_frame = frame_util::close_frame<&LibDorazOvir::append_checksum>;
// A frame without arguments.
constexpr auto bare_frame = frame_util::bare_command<&LibDorazOvir::append_checksum>;

// A 4-bit two's-complement slot index.
std::int64_t nibble_signed(std::int64_t value) { return value > 7 ? i64_sub(value, 16) : value; }

}  // namespace

// --- Packers

std::int64_t LibDorazOvir::check_bit(std::int64_t reg, std::int64_t bit) {
  // ushr keeps bit 63 a 1 instead of smearing the sign over the result.
  return ushr(reg & shl(1, bit), bit);
}

// Keeps the low 32 bits, so negative values go out in two's complement and larger ones lose their
// upper part silently.
void LibDorazOvir::put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t value) {
  at(ptr, offset) = (value & 0xFF000000) >> 24;
  at(ptr, i64_add(offset, 1)) = (value & 0xFF0000) >> 16;
  at(ptr, i64_add(offset, 2)) = (value & 0xFF00) >> 8;
  at(ptr, i64_add(offset, 3)) = value & 0xFF;
}

// Keeps the low 16 bits: -16000 is written as C1 80.
void LibDorazOvir::put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t value) {
  at(ptr, offset) = (value & 0xFF00) >> 8;
  at(ptr, i64_add(offset, 1)) = value & 0xFF;
}

// Unsigned: FF FF FF FF reads 4294967295, not -1. Callers that expect a sign must convert the
// result themselves.
std::int64_t LibDorazOvir::make32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  const std::int64_t b2 = at(ptr, i64_add(base, 2));
  const std::int64_t b3 = at(ptr, i64_add(base, 3));
  return shl(b0, 24) | shl(b1, 16) | shl(b2, 8) | b3;
}

// The signed reader among these helpers. Sums from 8388608 up have bit 23 set and are moved down
// by 2^24: FF FF FE is 16777214 and becomes -2. The range is -8388608..8388607.
std::int64_t LibDorazOvir::make_s24b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  const std::int64_t b2 = at(ptr, i64_add(base, 2));
  const std::int64_t u = i64_add(i64_add(i64_mul(b0, 65536), i64_mul(b1, 256)), b2);
  return u < 8388608 ? u : i64_sub(u, 16777216);
}

std::int64_t LibDorazOvir::make16b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t b0 = at(ptr, base);
  const std::int64_t b1 = at(ptr, i64_add(base, 1));
  return shl(b0, 8) | b1;
}

std::int64_t LibDorazOvir::append_checksum(std::span<std::int64_t> ptr, std::int64_t len) {
  return DaderuvidDore::append_checksum(ptr, len);
}

// --- Builders

std::int64_t LibDorazOvir::configuration_set(Cells& ptr, Cells& len, LibDorazOvirDdvSetup configuration) const {
  at(ptr, 0) = 3;
  at(ptr, 1) = 201;
  // Sends the member's value, while status_parse reads the configuration back by declaration
  // position.
  at(ptr, 2) = configuration.value();
  return close_frame(ptr, len);
}

std::int64_t LibDorazOvir::status_get(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 17); }

// Seven cells before the checksum: count, code, slot and four id bytes. The id is cut to 32 bits;
// the slot is written unmasked and must fit a byte.
std::int64_t LibDorazOvir::keypose_store(Cells& ptr, Cells& len, std::int64_t slot_index,
                                         std::int64_t unique_id) const {
  at(ptr, 0) = 7;
  at(ptr, 1) = 14;
  at(ptr, 2) = slot_index;
  put32b(ptr, 3, unique_id);
  return close_frame(ptr, len);
}

std::int64_t LibDorazOvir::keypose_delete(Cells& ptr, Cells& len, std::int64_t slot_index) const {
  at(ptr, 0) = 3;
  at(ptr, 1) = 15;
  at(ptr, 2) = slot_index;
  return close_frame(ptr, len);
}

std::int64_t LibDorazOvir::motion_abort(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 4); }

std::int64_t LibDorazOvir::brushless_calibration(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 9); }

std::int64_t LibDorazOvir::manual_slide_fixed_reflex(Cells& ptr, Cells& len, double x_spd) const {
  return manual_slide(ptr, len, x_spd, FIXED_REFLEX);
}

std::int64_t LibDorazOvir::manual_slide(Cells& ptr, Cells& len, double x_spd, double y_kf) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 18;
  put16b(ptr, 2, to_int(x_spd * SPEED_SCALE));
  put16b(ptr, 4, to_int(y_kf * SPEED_SCALE));
  return close_frame(ptr, len);
}

std::int64_t LibDorazOvir::version_info_get(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 19); }

std::int64_t LibDorazOvir::settings_auto_power_off_set(Cells& ptr, Cells& len,
                                                       std::int64_t auto_power_off_sec) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 20;
  // The same four-byte width and unit that settings_parse reads back, without scaling: 300 is sent
  // as 00 00 01 2C.
  put32b(ptr, 2, auto_power_off_sec);
  return close_frame(ptr, len);
}

std::int64_t LibDorazOvir::settings_read(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 21); }

std::int64_t LibDorazOvir::numeric_control_read(Cells& ptr, Cells& len, std::int64_t ind) const {
  at(ptr, 0) = 3;
  at(ptr, 1) = 22;
  at(ptr, 2) = ind;
  return close_frame(ptr, len);
}

// 33.5 percent becomes 33500, sent as 00 00 82 DC. The value is not limited to 0..100 here.
std::int64_t LibDorazOvir::numeric_control_move_percentage(Cells& ptr, Cells& len, double focus_setp_percent) const {
  at(ptr, 0) = 6;
  at(ptr, 1) = 46;
  put32b(ptr, 2, to_int(focus_setp_percent * PERCENT_SCALE));
  return close_frame(ptr, len);
}

std::int64_t LibDorazOvir::lens_learn_status_get(Cells& ptr, Cells& len) const { return bare_frame(ptr, len, 32); }

// --- Parsers

std::int64_t LibDorazOvir::status_parse(std::span<const std::int64_t> ptr, LibDorazOvirStatus& arg) const {
  // Needs 13 cells. State, configuration and lens learning state are chosen by declaration
  // position, so the order of those enums' members is part of the wire format.
  arg.state = LibDorazOvirState::at_position(at(ptr, 1));
  arg.battery_level = static_cast<double>(at(ptr, 2));
  arg.move_percentage = dart_div(at(ptr, 3), 100.0);
  // Hundredths in four bytes: 00 00 05 DC is 1500 and gives 15.0.
  arg.move_duration_sec = dart_div(make32b(ptr, 4), 100.0);
  const std::int64_t flags = at(ptr, 8);
  // Six flags share this byte, each reduced to 0 or 1. With 0x15, bits 0, 2 and 4 are set: simple
  // focus calibration, lens calibration and brushless calibration are done, the other three fields
  // are 0.
  arg.is_simple_focus_calibration_done = check_bit(flags & shl(1, 0), 0);
  arg.is_loop_enabled = check_bit(flags & shl(1, 1), 1);
  arg.is_lens_calibrated = check_bit(flags & shl(1, 2), 2);
  arg.focus_direction_calibration_done = check_bit(flags & shl(1, 3), 3);
  arg.is_brushless_calibrated = check_bit(flags & shl(1, 4), 4);
  arg.is_work_as_zoom = check_bit(flags & shl(1, 5), 5);
  const std::int64_t valid = at(ptr, 9);
  // Six slots, lowest bit first; bits 6 and 7 are ignored. 0x21 marks slots 0 and 5.
  for (std::int64_t i = 0; i < 6; i = i64_add(i, 1)) {
    at(arg.keypose_valid, idx(i)) = (valid & shl(1, i)) != 0 ? 1 : 0;
  }
  const std::int64_t slots = at(ptr, 10);
  // Two signed nibbles in one byte, the aim in the low half and the start in the high half. 0x2F
  // gives aim 15 - 16 = -1 and start 2, so users of these indices must be ready for negative ones.
  arg.keypose_current_aim_index = nibble_signed(slots & 15);
  arg.keypose_current_start_index = nibble_signed((slots & 240) >> 4);
  arg.configuration = LibDorazOvirDdvSetup::at_position(at(ptr, 11));
  arg.lens_learning_state = LibDorazOvirLensLearningState::at_position(at(ptr, 12));
  return 0;
}

std::int64_t LibDorazOvir::unique_id_parse(std::span<const std::int64_t> ptr,
                                           std::span<std::int64_t> unique_id_buff) const {
  // Ids start at cells 1, 5, 9, 13, 17 and 21, so the reply needs 25 cells and the buffer six
  // entries.
  for (std::int64_t k = 0; k < 6; ++k) at(unique_id_buff, k) = make32b(ptr, 1 + 4 * k);
  return 0;
}

std::int64_t LibDorazOvir::version_info_parse(std::span<const std::int64_t> ptr, LibDorazOvirVersionData& arg) const {
  // High nibble major, low nibble minor: 0x21 is 2 and 1. The firmware version below has a full
  // byte for each part. The ids end at cell 15, so 16 cells are needed.
  const std::int64_t hardware_version = at(ptr, 1);
  arg.hardware_version_minor = (hardware_version & 15) >> 0;
  arg.hardware_version_major = (hardware_version & 240) >> 4;
  const std::int64_t firmware_version = make16b(ptr, 2);
  arg.firmware_version_minor = (firmware_version & 255) >> 0;
  arg.firmware_version_major = (firmware_version & 65280) >> 8;
  arg.unique_id_low = make32b(ptr, 4);
  arg.unique_id_mid = make32b(ptr, 8);
  arg.unique_id_high = make32b(ptr, 12);
  return 0;
}

std::int64_t LibDorazOvir::settings_parse(std::span<const std::int64_t> ptr, LibDorazOvirSettings& arg) const {
  arg.auto_power_off_sec = make32b(ptr, 1);
  return 0;
}

std::int64_t LibDorazOvir::numeric_control_parse(std::span<const std::int64_t> ptr, std::int64_t& ind,
                                                 double& focus_setp_cm, double& focus_setp_percent) const {
  ind = at(ptr, 1);
  // Both setpoints are read unsigned and in thousandths; a negative one would appear as a value
  // above 2147483 and is not converted here.
  focus_setp_cm = dart_div(make32b(ptr, 2), 1000.0);
  focus_setp_percent = dart_div(make32b(ptr, 6), 1000.0);
  return 0;
}

std::int64_t LibDorazOvir::lens_learn_status_parse(std::span<const std::int64_t> ptr,
                                                   LibDorazOvirLensLearningStatus& arg) const {
  arg.ind = at(ptr, 1);
  // The two encoder fields are signed 24-bit numbers; the three distances are unsigned 16-bit
  // tenths, so 00 7D gives 12.5.
  arg.pos_enc = make_s24b(ptr, 2);
  arg.dist_cm = dart_div(make16b(ptr, 5), 10.0);
  arg.min_dist_cm = dart_div(make16b(ptr, 7), 10.0);
  arg.max_dist_cm = dart_div(make16b(ptr, 9), 10.0);
  arg.travel_distance_enc = make_s24b(ptr, 11);
  // Looked up by value, unlike the enums in status_parse. It is read last, so if the byte matches
  // no member the other fields have already been stored.
  arg.last_insert_result = LibDorazOvirLensModelDataInsertResult::from_value(at(ptr, 14));
  return 0;
}

}  // namespace daderuvid
